/*
 * Reads the file with the reader alone, without a producer or meshes, and sums the model from
 * element counts, so spare capacity and allocator overhead stay out. A file that cannot be read
 * gives 0.
 */
#include "tests/bounds/ModelFootprint.h"

#include "objects/OBJLibraryTable.h"
#include "objects/OBJPart.h"
#include "reader/OBJFileReader.h"

namespace Ovrin {

std::uint64_t ModelFootprint(const UTF16String& objPath, OBJProducerOptions::HierarchyTypeEnum hierarchy) {
  OBJLibraryTable libraries;
  OBJFileReader reader(ReadScopeFor(hierarchy), &libraries);
  if (!reader.Read(objPath)) return 0;
  const OBJModelData& model = *reader.ModelData();
  std::uint64_t bytes = 24 * (model.positions.size() + model.normals.size() + model.textureVertices.size());
  // With 4 positions, 1 normal and one quadrilateral the sum so far is 24 x 5 + 12 x 4 + 4 = 172.
  bytes += 12 * model.faces.CornerCount() + 4 * model.faces.size();
  for (const OBJGroup& group : model.groups) {
    bytes += sizeof(OBJGroup) + group.key.size() + 4 * group.faceIndices.size();
  }
  for (const OBJObject& object : model.objects) {
    bytes += sizeof(OBJObject) + object.key.size() + 4 * object.faceIndices.size() + 8 * object.groupIndices.size();
  }
  for (const std::string& name : model.faceMaterials.Names()) bytes += sizeof(std::string) + name.size();
  if (const MTLMaterialTable* materials = libraries.MaterialsOf(reader)) {
    for (const auto& [name, material] : *materials) {
      bytes += sizeof(MTLMaterial) + name.size() + material.diffuseMap.size();
    }
  }
  return bytes;
}

}  // namespace Ovrin

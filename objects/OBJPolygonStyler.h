#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/IdSet.h"
#include "framework/IdSetSet.h"
#include "framework/UTF16String.h"
#include "materials/MTLMaterial.h"
#include "objects/OBJMeshContent.h"
#include "objects/OBJTreeIds.h"
#include "producer/OBJProducerImpl.h"
#include "reader/OBJModelData.h"

namespace Ovrin {

// Gives each polygon of the mesh underway the style entry of its face's
// material, creating the material's texture and style in the run on their
// first use. The calls made per face are defined here, so that the loops
// that make polygons keep them inline.
class OBJPolygonStyler {
 public:
  // materialTable is null when the file names no library that could be
  // read; texture images are named relative to folder; a material named like
  // one of treeIds, when given, gets a style of another identifier.
  OBJPolygonStyler(OBJProducerImpl& importRun, const OBJModelData& modelData, const MTLMaterialTable* materialTable,
                   UTF16String folder, const OBJTreeIds* treeIds)
      : run(importRun), model(modelData), materials(materialTable), modelFolder(std::move(folder)), tree(treeIds) {}

  // False when no face can have a style.
  bool HasMaterials() const noexcept { return materials != nullptr; }

  // The polygons to come belong to mesh; entries of the previous mesh are
  // forgotten.
  void StartMesh(OBJMeshContent& mesh) {
    content = &mesh;
    cache = EntryCache();
  }

  // Polygon polygonIndex of the mesh underway, the newest, was made of face
  // faceIndex.
  void AssignPolygonStyle(std::uint32_t faceIndex, std::uint32_t polygonIndex) {
    if (materials == nullptr) return;
    // Faces of one material come in runs: one lookup per run, not per face.
    if (faceIndex < cache.runFirst || faceIndex >= cache.runEnd) {
      cache.runName = model.faceMaterials.NameIndex(faceIndex, cache.runFirst, cache.runEnd, runHint);
    }
    const std::uint32_t nameIndex = cache.runName;
    if (nameIndex == OBJFaceMaterials::kNoName) return;
    RecordStyleEntry(polygonIndex, EntryOf(nameIndex));
  }

  // The style entry of a material name in the mesh underway, its style made
  // on first use.
  std::uint32_t EntryOf(std::uint32_t nameIndex) {
    if (nameIndex == cache.lastNameIndex) return cache.lastEntry;
    return EntryOfAnotherName(nameIndex);
  }

  // Gives the memory back; the styles made stay in the run.
  void Release() noexcept;

 private:
  // The style entry already worked out for each interned material name of
  // the model, in the mesh underway: a million faces of one material cost one
  // table lookup, not a million, and a mesh of one material none at all.
  struct EntryCache {
    static constexpr std::uint32_t kNoName = 0xFFFFFFFFu;
    // Faces [runFirst, runEnd) share the name runName (kNoName included).
    std::uint32_t runFirst = 0;
    std::uint32_t runEnd = 0;
    std::uint32_t runName = kNoName;
    std::uint32_t lastNameIndex = kNoName;
    std::uint32_t lastEntry = OBJMeshContent::kNoStyle;
    // Every name met before the last one; empty while the mesh has met one.
    std::unordered_map<std::uint32_t, std::uint32_t> entries;
  };

  // The style of a material name, worked out once for all the meshes: its
  // style set, shared by the meshes that start with it.
  struct NameStyle {
    bool known = false;
    bool defined = false;  // a library defines the material
    IdSet set;             // the material's style
    IdSetSet single;       // set alone
  };

  // The entry of polygonIndex, in the list once entries differ.
  void RecordStyleEntry(std::uint32_t polygonIndex, std::uint32_t entry) {
    OBJMeshContent& mesh = *content;
    std::vector<std::uint32_t>& entries = mesh.polygonStyleIndices;
    if (entries.empty()) {
      // Polygons [0, polygonIndex) all have the entry so far: still one.
      if (mesh.uniformStyleCount == polygonIndex && (polygonIndex == 0 || mesh.uniformStyle == entry)) {
        mesh.uniformStyle = entry;
        mesh.uniformStyleCount = polygonIndex + 1;
        return;
      }
      StartEntryList();
    }
    if (entries.size() < polygonIndex) entries.resize(polygonIndex, OBJMeshContent::kNoStyle);
    entries.push_back(entry);
  }
  // Once any polygon has an entry of its own, entry i belongs to polygon i.
  void StartEntryList();
  std::uint32_t EntryOfAnotherName(std::uint32_t nameIndex);
  std::uint32_t StyleEntry(std::uint32_t nameIndex);
  const NameStyle& StyleOfName(std::uint32_t nameIndex);

  OBJProducerImpl& run;
  const OBJModelData& model;
  const MTLMaterialTable* materials;
  UTF16String modelFolder;
  const OBJTreeIds* tree;

  OBJMeshContent* content = nullptr;
  EntryCache cache;
  // The material run of the last lookup, kept from mesh to mesh: meshes made
  // in file order meet the runs in order.
  std::size_t runHint = 0;
  std::vector<NameStyle> nameStyles;  // by interned material name
};

}  // namespace Ovrin

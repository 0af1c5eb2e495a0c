#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "framework/UTF8String.h"
#include "materials/MTLMaterial.h"
#include "reader/OBJModelData.h"

namespace Ovrin {

// The identifiers the file, the part and the part's meshes take. A material
// named like one of them has its style, and the style's texture, registered
// under another identifier, so that the host finds both the tree object and
// the material's looks.
class OBJTreeIds {
 public:
  enum class Meshes { kPerGroup, kPerObject, kOne };

  // The part's meshes: one per group that has faces, one per object, or one
  // of the identifier oneMeshId. The model's keys must outlive this, and the
  // groups still hold their faces.
  OBJTreeIds(std::string fileId, const OBJModelData& model, Meshes meshes, std::string oneMeshId,
             const MTLMaterialTable* materials);

  bool Holds(std::string_view id) const;
  // The material's name; where a tree object holds it, the name with the
  // first suffix "#2", "#3", ... that neither a tree object nor a material
  // name holds.
  UTF8String StyleId(const std::string& materialName) const;

 private:
  std::string file;
  std::string part;
  std::string oneMesh;
  // The keys after "Mesh." of the meshes made per group or object; gathered
  // only when some material name could be one.
  std::unordered_set<std::string_view> meshKeys;
  const MTLMaterialTable* materials;
};

}  // namespace Ovrin

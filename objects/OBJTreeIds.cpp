/*
 * Settles which identifiers belong to tree objects and renames the styles of materials that clash
 * with them. The constructor fixes the taken identifiers once; StyleId asks Holds about the
 * material's name, then about each suffixed candidate, until one is free.
 */
#include "objects/OBJTreeIds.h"

#include <algorithm>
#include <utility>

namespace Ovrin {

namespace {

constexpr std::string_view kMeshPrefix = "Mesh.";

}  // namespace

// file is declared before part, so it is already filled when part is built from it.
OBJTreeIds::OBJTreeIds(std::string fileId, const OBJModelData& model, Meshes meshes, std::string oneMeshId,
                       const MTLMaterialTable* materialTable)
    : file(std::move(fileId)), part("Part." + file), materials(materialTable) {
  if (meshes == Meshes::kOne) {
    oneMesh = std::move(oneMeshId);
    return;
  }
  // Files rarely name a material like a mesh: the keys of thousands of
  // groups are gathered only when one might.
  const bool mayCollide = materials != nullptr && std::any_of(materials->begin(), materials->end(), [](const auto& m) {
                            return m.first.starts_with(kMeshPrefix);
                          });
  if (!mayCollide) return;
  if (meshes == Meshes::kPerGroup) {
    for (const OBJGroup& group : model.groups) {
      if (!group.faceIndices.empty()) meshKeys.insert(group.key);
    }
  } else {
    for (const OBJObject& object : model.objects) meshKeys.insert(object.key);
  }
}

bool OBJTreeIds::Holds(std::string_view id) const {
  // An empty oneMesh means there is no single mesh, so it must not match an empty name.
  if (id == file || id == part || (!oneMesh.empty() && id == oneMesh)) return true;
  return id.starts_with(kMeshPrefix) && meshKeys.count(id.substr(kMeshPrefix.size())) != 0;
}

UTF8String OBJTreeIds::StyleId(const std::string& materialName) const {
  if (!Holds(materialName)) return UTF8String(materialName);
  // With a mesh key "a" and materials "Mesh.a" and "Mesh.a#2", the style of "Mesh.a" becomes
  // "Mesh.a#3".
  for (std::size_t suffix = 2;; ++suffix) {
    std::string candidate = materialName + "#" + std::to_string(suffix);
    if (!Holds(candidate) && (materials == nullptr || materials->count(candidate) == 0)) {
      return UTF8String(std::move(candidate));
    }
  }
}

}  // namespace Ovrin

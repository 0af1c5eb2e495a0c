#pragma once

#include <cstdint>
#include <span>

namespace Ovrin {

// The model elements a mesh made from groups or objects uses, as model
// indices in the mesh's own order: its coordinates are copied from the model
// after every mesh has its polygons.
struct OBJMeshSources {
  std::span<const std::int32_t> positions;
  std::span<const std::int32_t> normals;
  std::span<const std::int32_t> textureVertices;
};

}  // namespace Ovrin

#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/EditablePolygon.h"
#include "framework/Export.h"

namespace Ovrin {

// Creates polygons. Small polygons are carved from slabs shared by many
// polygons, so a mesh of millions of polygons costs little more than its
// indices; a slab is freed when its last polygon is destroyed, from any
// thread.
class OVRIN_API PolygonFactory {
 public:
  // A polygon of cornerCount corners (at least 1) with room for vertex,
  // normal and texture-vertex indices.
  static EditablePolygon* Create(std::uint32_t cornerCount);
  // The same with room only for the kinds of index the caller will set.
  static EditablePolygon* Create(std::uint32_t cornerCount, bool withNormals, bool withTextureVertices);
  // A polygon made with its indices, cornerCount of each: vertex indices, and
  // normal and texture-vertex indices (of the one set) where not null. As
  // Create and the setters, in one step.
  static EditablePolygon* CreateWithIndices(std::uint32_t cornerCount, const std::uint32_t* vertices,
                                            const std::uint32_t* normals, const std::uint32_t* textureVertices);

 private:
  static EditablePolygon* New(std::uint32_t cornerCount, std::uint32_t flags, std::size_t arrays);
};

}  // namespace Ovrin

#pragma once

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
};

}  // namespace Ovrin

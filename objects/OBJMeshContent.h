#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/EditablePolygon.h"
#include "framework/Enums.h"
#include "framework/FaceSegmentInfo.h"
#include "framework/IdSetSet.h"
#include "framework/Normal.h"
#include "framework/PolygonVertex.h"
#include "framework/TextureVertexSet2D.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// The content of one mesh while it is assembled; an OBJPolygonMesh takes it
// over whole.
struct OBJMeshContent {
  // Entry of polygonStyleIndices for a polygon without a style.
  static constexpr std::uint32_t kNoStyle = 0xFFFFFFFFu;

  UTF8String id;
  UTF16String name;
  UnitTypeEnum unit = kUnitUnknown;
  std::uint32_t allTriangles = 0;  // 1 when no polygon has more than three corners
  std::vector<PolygonVertex> positions;
  std::vector<Normal> normals;
  std::vector<std::unique_ptr<TextureVertexSet2D>> textureVertexSets;  // none or one
  std::vector<std::unique_ptr<EditablePolygon, PolygonDestroyer>> polygons;
  std::vector<std::uint32_t> polygonStyleIndices;  // index into styleSets, or kNoStyle
  std::vector<FaceSegmentInfo> faceSegments;
  IdSetSet styleSets;

  // Assembly only, never taken over by the mesh: the style entry already
  // worked out for each interned material name of the model, so that a
  // million faces of one material cost one table lookup, not a million.
  struct StyleCache {
    static constexpr std::uint32_t kNoName = 0xFFFFFFFFu;
    // Faces [runFirst, runEnd) share the name runName (kNoName included).
    std::uint32_t runFirst = 0;
    std::uint32_t runEnd = 0;
    std::uint32_t runName = kNoName;
    std::uint32_t lastNameIndex = kNoName;
    std::uint32_t lastEntry = kNoStyle;
    std::unordered_map<std::uint32_t, std::uint32_t> entries;
  };
  StyleCache styleCache;
};

}  // namespace Ovrin

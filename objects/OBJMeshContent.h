#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/CarvedBlock.h"
#include "framework/EditablePolygon.h"
#include "framework/Enums.h"
#include "framework/FaceSegmentInfo.h"
#include "framework/IdSetSet.h"
#include "framework/Normal.h"
#include "framework/PolygonVertex.h"
#include "framework/TextureVertexSet2D.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"
#include "framework/UninitializedAllocator.h"
#include "reader/OBJCoordinates.h"

namespace Ovrin {

// The content of one mesh while it is assembled; an OBJPolygonMesh takes it
// over whole.
struct OBJMeshContent {
  // Entry of polygonStyleIndices for a polygon without a style.
  static constexpr std::uint32_t kNoStyle = 0xFFFFFFFFu;
  // Meshes made at once may share one block for these lists.
  using Polygons = std::vector<std::unique_ptr<EditablePolygon, PolygonDestroyer>,
                               CarvingAllocator<std::unique_ptr<EditablePolygon, PolygonDestroyer>>>;
  // Sized unwritten: threads write the entries of a large mesh in parts.
  using StyleEntries =
      std::vector<std::uint32_t, CarvingAllocator<std::uint32_t, UninitializedAllocator<std::uint32_t>>>;

  UTF8String id;
  UTF16String name;
  // Set instead of name where OBJPolygonMesh::IsIdTail(id, the name) holds:
  // the mesh rebuilds the name when asked, and no UTF-16 copy is made.
  bool nameIsIdTail = false;
  UnitTypeEnum unit = kUnitUnknown;
  std::uint32_t allTriangles = 0;  // 1 when no polygon has more than three corners
  OBJCoordinates<PolygonVertex> positions;
  OBJCoordinates<Normal> normals;
  std::vector<std::unique_ptr<TextureVertexSet2D>> textureVertexSets;  // none or one
  Polygons polygons;
  StyleEntries polygonStyleIndices;  // index into styleSets, or kNoStyle
  // While polygonStyleIndices is empty, polygons [0, uniformStyleCount) have
  // the entry uniformStyle: a mesh of one material needs no list.
  std::uint32_t uniformStyle = kNoStyle;
  std::uint32_t uniformStyleCount = 0;
  std::vector<FaceSegmentInfo> faceSegments;
  IdSetSet styleSets;
};

}  // namespace Ovrin

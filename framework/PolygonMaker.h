#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "framework/EditablePolygon.h"
#include "framework/Export.h"
#include "framework/PolygonMemory.h"

namespace Ovrin {

// Makes polygons one after another on the thread that made it, for a loader
// making millions: room for a face's corners is taken, the caller writes the
// indices of the corners it keeps straight into it, and the polygon is then
// cut to those. Each polygon is as PolygonFactory::CreateWithIndices makes
// it. Not part of the public API.
class OVRIN_API PolygonMaker {
 public:
  PolygonMaker() noexcept : cursor(&PolygonMemory::ThreadCursor()) {}
  PolygonMaker(const PolygonMaker&) = delete;
  PolygonMaker& operator=(const PolygonMaker&) = delete;

  // Room for up to cornerCount corners, each with a vertex, a normal and a
  // texture-vertex index, written through the arrays below until Finish or
  // Abandon. No other polygon may be made on this thread meanwhile.
  void Start(std::uint32_t cornerCount) {
    room = cornerCount;
    startBytes = BlockBytes(cornerCount, 3);
    if (startBytes <= PolygonMemory::kLargestSlabBlock) {
      block = static_cast<unsigned char*>(PolygonMemory::Carve(*cursor, startBytes));
      indices = reinterpret_cast<std::uint32_t*>(block + sizeof(EditablePolygon));
    } else {
      block = nullptr;
      large.resize(std::size_t{cornerCount} * 3);
      indices = large.data();
    }
  }
  std::uint32_t* Vertices() const noexcept { return indices; }
  std::uint32_t* Normals() const noexcept { return indices + room; }
  std::uint32_t* TextureVertices() const noexcept { return indices + 2 * std::size_t{room}; }

  // The polygon of the first kept corners written (1 up to the room), with
  // their normal and texture-vertex indices where asked.
  EditablePolygon* Finish(std::uint32_t kept, bool withNormals, bool withTextureVertices) {
    if (block != nullptr && kept == room) {
      if (withNormals && withTextureVertices) return Made(kAllSet);
      // Only vertex indices: the room's end goes back, nothing moves.
      if (!withNormals && !withTextureVertices) {
        PolygonMemory::ShortenLast(*cursor, startBytes, BlockBytes(kept, 1));
        return Made(0);
      }
    }
    return FinishCut(kept, withNormals, withTextureVertices);
  }
  // Gives the room back: no polygon is made.
  void Abandon() noexcept {
    if (block != nullptr) PolygonMemory::ShortenLast(*cursor, startBytes, 0);
    block = nullptr;
  }

 private:
  static constexpr std::uint32_t kAllSet = EditablePolygon::kRoomForNormals | EditablePolygon::kNormalsSet |
                                           EditablePolygon::kRoomForTextureVertices |
                                           EditablePolygon::kTextureVerticesSet;
  // The room of a slab holds no more corners than the header's count does.
  EditablePolygon* Made(std::uint32_t flags) noexcept {
    unsigned char* const made = block;
    block = nullptr;
    return new (made) EditablePolygon(room | flags);
  }
  static std::size_t BlockBytes(std::uint32_t corners, std::size_t arrays) noexcept {
    return sizeof(EditablePolygon) + arrays * std::size_t{corners} * sizeof(std::uint32_t);
  }
  EditablePolygon* FinishCut(std::uint32_t kept, bool withNormals, bool withTextureVertices);

  PolygonMemory::SlabCursor* cursor;
  unsigned char* block = nullptr;  // null for room off the slab
  std::uint32_t* indices = nullptr;
  std::uint32_t room = 0;
  std::size_t startBytes = 0;
  std::vector<std::uint32_t> large;  // the room of a polygon too large for a slab
};

}  // namespace Ovrin

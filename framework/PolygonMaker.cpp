/*
 * Finishes a polygon that keeps fewer corners than its room, or only some of its arrays, by
 * closing the gaps in place, or by copying when the room is off the slab.
 */
#include "framework/PolygonMaker.h"

#include <cstring>

#include "framework/GeneralException.h"
#include "framework/PolygonFactory.h"

namespace Ovrin {

EditablePolygon* PolygonMaker::FinishCut(std::uint32_t kept, bool withNormals, bool withTextureVertices) {
  if (kept == 0 || kept > room) {
    Abandon();
    throw GeneralException(kept == 0 ? "A polygon needs at least one corner."
                                     : "A polygon cannot keep more corners than it has room for.");
  }
  if (block == nullptr) {
    return PolygonFactory::CreateWithIndices(kept, Vertices(), withNormals ? Normals() : nullptr,
                                             withTextureVertices ? TextureVertices() : nullptr);
  }
  // The arrays kept move down behind the vertex indices, and the room after
  // them goes back to the slab.
  const std::size_t bytes = std::size_t{kept} * sizeof(std::uint32_t);
  // Normals must move first. With room 5 and kept 3 they go from offset 5 to 3, and texture
  // vertices from 10 to 6, over the old normals.
  std::uint32_t* next = indices + kept;
  std::uint32_t flags = 0;
  std::size_t arrays = 1;
  if (withNormals) {
    std::memmove(next, Normals(), bytes);
    next += kept;
    flags |= EditablePolygon::kRoomForNormals | EditablePolygon::kNormalsSet;
    ++arrays;
  }
  if (withTextureVertices) {
    std::memmove(next, TextureVertices(), bytes);
    flags |= EditablePolygon::kRoomForTextureVertices | EditablePolygon::kTextureVerticesSet;
    ++arrays;
  }
  PolygonMemory::ShortenLast(*cursor, startBytes, BlockBytes(kept, arrays));
  // Set only after the moves, since Normals() and TextureVertices() offset by room; Made then
  // writes it as the count.
  room = kept;
  return Made(flags);
}

}  // namespace Ovrin

#include "framework/PolygonFactory.h"

#include <cstring>
#include <new>

#include "framework/GeneralException.h"
#include "framework/PolygonMemory.h"

namespace Ovrin {

static_assert(sizeof(EditablePolygon) == 8, "the index arrays follow an 8-byte header");

EditablePolygon* PolygonFactory::Create(std::uint32_t cornerCount) { return Create(cornerCount, true, true); }

EditablePolygon* PolygonFactory::Create(std::uint32_t cornerCount, bool withNormals, bool withTextureVertices) {
  if (cornerCount == 0) throw GeneralException("A polygon needs at least one corner.");
  std::uint8_t flags = 0;
  std::size_t arrays = 1;
  if (withNormals) {
    flags |= PolygonMemory::kRoomForNormals;
    ++arrays;
  }
  if (withTextureVertices) {
    flags |= PolygonMemory::kRoomForTextureVertices;
    ++arrays;
  }
  const std::size_t indexBytes = std::size_t{cornerCount} * sizeof(std::uint32_t);
  bool standalone = false;
  void* block = PolygonMemory::Allocate(sizeof(EditablePolygon) + arrays * indexBytes, standalone);
  if (standalone) flags |= PolygonMemory::kStandalone;
  auto* polygon = new (block) EditablePolygon(cornerCount, flags);
  // Vertex indices read as 0 until set; the other arrays are read only once set.
  std::memset(static_cast<unsigned char*>(block) + sizeof(EditablePolygon), 0, indexBytes);
  return polygon;
}

}  // namespace Ovrin

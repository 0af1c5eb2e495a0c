#include "framework/PolygonFactory.h"

#include <cstring>
#include <new>

#include "framework/GeneralException.h"
#include "framework/PolygonMemory.h"

namespace Ovrin {

static_assert(sizeof(EditablePolygon) == 8, "the index arrays follow an 8-byte header");

EditablePolygon* PolygonFactory::Create(std::uint32_t cornerCount) { return Create(cornerCount, true, true); }

// Room for the header and the arrays, the header made.
EditablePolygon* PolygonFactory::New(std::uint32_t cornerCount, std::uint8_t flags, std::size_t arrays) {
  if (cornerCount == 0) throw GeneralException("A polygon needs at least one corner.");
  bool standalone = false;
  void* block =
      PolygonMemory::Allocate(sizeof(EditablePolygon) + arrays * cornerCount * sizeof(std::uint32_t), standalone);
  if (standalone) flags |= PolygonMemory::kStandalone;
  return new (block) EditablePolygon(cornerCount, flags);
}

EditablePolygon* PolygonFactory::Create(std::uint32_t cornerCount, bool withNormals, bool withTextureVertices) {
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
  EditablePolygon* polygon = New(cornerCount, flags, arrays);
  // Vertex indices read as 0 until set; the other arrays are read only once set.
  std::memset(reinterpret_cast<unsigned char*>(polygon) + sizeof(EditablePolygon), 0,
              std::size_t{cornerCount} * sizeof(std::uint32_t));
  return polygon;
}

EditablePolygon* PolygonFactory::CreateWithIndices(std::uint32_t cornerCount, const std::uint32_t* vertices,
                                                   const std::uint32_t* normals, const std::uint32_t* textureVertices) {
  if (vertices == nullptr) throw GeneralException("Cannot set vertex indices from a null array.");
  std::uint8_t flags = 0;
  std::size_t arrays = 1;
  if (normals != nullptr) {
    flags |= PolygonMemory::kRoomForNormals | PolygonMemory::kNormalsSet;
    ++arrays;
  }
  if (textureVertices != nullptr) {
    flags |= PolygonMemory::kRoomForTextureVertices | PolygonMemory::kTextureVerticesSet;
    ++arrays;
  }
  EditablePolygon* polygon = New(cornerCount, flags, arrays);
  auto* indices = reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(polygon) + sizeof(EditablePolygon));
  const std::size_t bytes = std::size_t{cornerCount} * sizeof(std::uint32_t);
  std::memcpy(indices, vertices, bytes);
  std::uint32_t* next = indices + cornerCount;
  if (normals != nullptr) {
    std::memcpy(next, normals, bytes);
    next += cornerCount;
  }
  if (textureVertices != nullptr) std::memcpy(next, textureVertices, bytes);
  return polygon;
}

}  // namespace Ovrin

/*
 * Builds each polygon as one block: a one-word header, then vertex indices, then normal and
 * texture-vertex indices where there is room for them. Both ways of creating one work out the
 * flags and the number of arrays, let New allocate the block and write the header, and then fill
 * the arrays. An absent array takes no space, so the flags also decide where a later one lies.
 */
#include "framework/PolygonFactory.h"

#include <cstring>
#include <new>

#include "framework/GeneralException.h"
#include "framework/PolygonMemory.h"

namespace Ovrin {

static_assert(sizeof(EditablePolygon) == 4, "the index arrays follow a one-word header");

EditablePolygon* PolygonFactory::Create(std::uint32_t cornerCount) { return Create(cornerCount, true, true); }

// Room for the header and the arrays, the header made.
EditablePolygon* PolygonFactory::New(std::uint32_t cornerCount, std::uint32_t flags, std::size_t arrays) {
  // A polygon in a slab has its count in the header.
  static_assert((PolygonMemory::kLargestSlabBlock - sizeof(EditablePolygon)) / sizeof(std::uint32_t) <
                EditablePolygon::kCountMask);
  // Checked before anything is allocated, so this throw leaves no block behind.
  if (cornerCount == 0) throw GeneralException("A polygon needs at least one corner.");
  // The count is widened before multiplying, so the product is not computed in 32 bits. Four
  // corners with three arrays take 4 + 3 * 4 * 4 = 52 bytes.
  const std::size_t bytes = sizeof(EditablePolygon) + arrays * std::size_t{cornerCount} * sizeof(std::uint32_t);
  bool standalone = false;
  if (bytes <= PolygonMemory::kLargestSlabBlock) {
    // With three arrays, 341 corners make exactly 4096 bytes and still fit a slab; 342 need 4108
    // and go on their own.
    return new (PolygonMemory::Allocate(bytes, standalone)) EditablePolygon(cornerCount | flags);
  }
  // On its own: the count, too large for the header, goes just before it.
  auto* const block =
      static_cast<unsigned char*>(PolygonMemory::Allocate(EditablePolygon::kCountPrefixBytes + bytes, standalone));
  std::memcpy(block, &cornerCount, sizeof cornerCount);
  // All count bits set is a value no slab polygon can have, by the assertion above. The pointer
  // returned is the header's, not the start of the allocation.
  return new (block + EditablePolygon::kCountPrefixBytes) EditablePolygon(EditablePolygon::kCountMask | flags);
}

EditablePolygon* PolygonFactory::Create(std::uint32_t cornerCount, bool withNormals, bool withTextureVertices) {
  std::uint32_t flags = 0;
  std::size_t arrays = 1;
  if (withNormals) {
    flags |= EditablePolygon::kRoomForNormals;
    ++arrays;
  }
  if (withTextureVertices) {
    flags |= EditablePolygon::kRoomForTextureVertices;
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
  std::uint32_t flags = 0;
  std::size_t arrays = 1;
  if (normals != nullptr) {
    flags |= EditablePolygon::kRoomForNormals | EditablePolygon::kNormalsSet;
    ++arrays;
  }
  if (textureVertices != nullptr) {
    flags |= EditablePolygon::kRoomForTextureVertices | EditablePolygon::kTextureVerticesSet;
    ++arrays;
  }
  EditablePolygon* polygon = New(cornerCount, flags, arrays);
  auto* indices = reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(polygon) + sizeof(EditablePolygon));
  const std::size_t bytes = std::size_t{cornerCount} * sizeof(std::uint32_t);
  std::memcpy(indices, vertices, bytes);
  // With null normals, next stays here and texture vertices directly follow the vertices.
  std::uint32_t* next = indices + cornerCount;
  if (normals != nullptr) {
    std::memcpy(next, normals, bytes);
    next += cornerCount;
  }
  if (textureVertices != nullptr) std::memcpy(next, textureVertices, bytes);
  return polygon;
}

}  // namespace Ovrin

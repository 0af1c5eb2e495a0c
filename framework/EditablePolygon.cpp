/*
 * Reads and fills the index arrays that lie directly behind a polygon's one-word header. The room
 * bits in that word fix which arrays exist and where they start, while the set bits tell whether
 * normals and texture indices have been filled in. Setters check everything before they copy, so a
 * throw leaves the polygon unchanged. Destroy ends the object and hands its block back to
 * PolygonMemory.
 */
#include "framework/EditablePolygon.h"

#include <algorithm>
#include <string>

#include "framework/GeneralException.h"
#include "framework/PolygonMemory.h"

namespace Ovrin {

namespace {

// The arrays follow the header in the order vertex, normal, texture, each
// present only when the polygon has room for it.
std::uint32_t* ArrayAt(const EditablePolygon* polygon, std::size_t slot) noexcept {
  // Each slot is VertexCount() words long. For a quad with room for all three arrays, vertices
  // take words 0 to 3 after the header, normals 4 to 7 and texture indices 8 to 11.
  auto* base = reinterpret_cast<unsigned char*>(const_cast<EditablePolygon*>(polygon)) + sizeof(EditablePolygon);
  return reinterpret_cast<std::uint32_t*>(base) + slot * polygon->VertexCount();
}

[[noreturn]] void ThrowCountMismatch(const char* what, std::uint32_t count, std::uint32_t corners) {
  throw GeneralException(UTF8String(std::string("Cannot set ") + what + ": " + std::to_string(count) +
                                    " indices given for a polygon of " + std::to_string(corners) + " corners."));
}

}  // namespace

const std::uint32_t* EditablePolygon::VertexIndices() const noexcept { return ArrayAt(this, 0); }

bool EditablePolygon::HasNormals() const noexcept { return (header & kNormalsSet) != 0; }

const std::uint32_t* EditablePolygon::NormalIndices() const noexcept {
  return HasNormals() ? ArrayAt(this, 1) : nullptr;
}

bool EditablePolygon::HasTextureVertices() const noexcept { return (header & kTextureVerticesSet) != 0; }

const std::uint32_t* EditablePolygon::TextureVertexIndices() const noexcept {
  if (!HasTextureVertices()) return nullptr;
  // The slot depends on room for normals, not on normals being set: the space stays reserved even
  // while HasNormals() is false.
  return ArrayAt(this, (header & kRoomForNormals) ? 2 : 1);
}

void EditablePolygon::SetVertexIndices(std::uint32_t count, const std::uint32_t* indices) {
  if (count != VertexCount()) ThrowCountMismatch("vertex indices", count, VertexCount());
  if (!indices) throw GeneralException("Cannot set vertex indices from a null array.");
  std::copy_n(indices, count, ArrayAt(this, 0));
}

void EditablePolygon::SetNormalIndices(std::uint32_t count, const std::uint32_t* indices) {
  if (!(header & kRoomForNormals))
    throw GeneralException("Cannot set normal indices: the polygon has no room for them.");
  if (count != VertexCount()) ThrowCountMismatch("normal indices", count, VertexCount());
  if (!indices) throw GeneralException("Cannot set normal indices from a null array.");
  std::copy_n(indices, count, ArrayAt(this, 1));
  // Set only after the copy, so that NormalIndices() stays null until there is something to read.
  header |= kNormalsSet;
}

void EditablePolygon::SetTextureVertexIndices(std::uint32_t setCount, std::uint32_t dimension,
                                              const std::uint32_t* setIndices, std::uint32_t count,
                                              const std::uint32_t* indices) {
  if (!(header & kRoomForTextureVertices)) {
    throw GeneralException("Cannot set texture vertex indices: the polygon has no room for them.");
  }
  if (setCount != 1 || dimension != 1 || !setIndices || setIndices[0] != 0) {
    throw GeneralException("Cannot set texture vertex indices: only one set (index 0) of dimension 1 is supported.");
  }
  if (count != VertexCount()) ThrowCountMismatch("texture vertex indices", count, VertexCount());
  if (!indices) throw GeneralException("Cannot set texture vertex indices from a null array.");
  std::copy_n(indices, count, ArrayAt(this, (header & kRoomForNormals) ? 2 : 1));
  header |= kTextureVerticesSet;
}

void EditablePolygon::Destroy() noexcept {
  // Read before the destructor runs, because the answer is in the header.
  const bool standalone = Standalone();
  // A standalone block starts at its count word, 4 bytes before the header, and that start is what
  // must be released.
  unsigned char* const block = reinterpret_cast<unsigned char*>(this) - (standalone ? kCountPrefixBytes : 0);
  this->~EditablePolygon();
  PolygonMemory::Release(block, standalone);
}

}  // namespace Ovrin

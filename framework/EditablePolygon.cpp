#include "framework/EditablePolygon.h"

#include <algorithm>
#include <string>

#include "framework/GeneralException.h"
#include "framework/PolygonMemory.h"

namespace Ovrin {

namespace {

using namespace PolygonMemory;

// The arrays follow the header in the order vertex, normal, texture, each
// present only when the polygon has room for it.
std::uint32_t* ArrayAt(const EditablePolygon* polygon, std::size_t slot) noexcept {
  auto* base = reinterpret_cast<unsigned char*>(const_cast<EditablePolygon*>(polygon)) + sizeof(EditablePolygon);
  return reinterpret_cast<std::uint32_t*>(base) + slot * polygon->VertexCount();
}

[[noreturn]] void ThrowCountMismatch(const char* what, std::uint32_t count, std::uint32_t corners) {
  throw GeneralException(UTF8String(std::string("Cannot set ") + what + ": " + std::to_string(count) +
                                    " indices given for a polygon of " + std::to_string(corners) + " corners."));
}

}  // namespace

const std::uint32_t* EditablePolygon::VertexIndices() const noexcept { return ArrayAt(this, 0); }

bool EditablePolygon::HasNormals() const noexcept { return (flags & kNormalsSet) != 0; }

const std::uint32_t* EditablePolygon::NormalIndices() const noexcept {
  return HasNormals() ? ArrayAt(this, 1) : nullptr;
}

bool EditablePolygon::HasTextureVertices() const noexcept { return (flags & kTextureVerticesSet) != 0; }

const std::uint32_t* EditablePolygon::TextureVertexIndices() const noexcept {
  if (!HasTextureVertices()) return nullptr;
  return ArrayAt(this, (flags & kRoomForNormals) ? 2 : 1);
}

void EditablePolygon::SetVertexIndices(std::uint32_t count, const std::uint32_t* indices) {
  if (count != cornerCount) ThrowCountMismatch("vertex indices", count, cornerCount);
  if (!indices) throw GeneralException("Cannot set vertex indices from a null array.");
  std::copy_n(indices, count, ArrayAt(this, 0));
}

void EditablePolygon::SetNormalIndices(std::uint32_t count, const std::uint32_t* indices) {
  if (!(flags & kRoomForNormals))
    throw GeneralException("Cannot set normal indices: the polygon has no room for them.");
  if (count != cornerCount) ThrowCountMismatch("normal indices", count, cornerCount);
  if (!indices) throw GeneralException("Cannot set normal indices from a null array.");
  std::copy_n(indices, count, ArrayAt(this, 1));
  flags |= kNormalsSet;
}

void EditablePolygon::SetTextureVertexIndices(std::uint32_t setCount, std::uint32_t dimension,
                                              const std::uint32_t* setIndices, std::uint32_t count,
                                              const std::uint32_t* indices) {
  if (!(flags & kRoomForTextureVertices)) {
    throw GeneralException("Cannot set texture vertex indices: the polygon has no room for them.");
  }
  if (setCount != 1 || dimension != 1 || !setIndices || setIndices[0] != 0) {
    throw GeneralException("Cannot set texture vertex indices: only one set (index 0) of dimension 1 is supported.");
  }
  if (count != cornerCount) ThrowCountMismatch("texture vertex indices", count, cornerCount);
  if (!indices) throw GeneralException("Cannot set texture vertex indices from a null array.");
  std::copy_n(indices, count, ArrayAt(this, (flags & kRoomForNormals) ? 2 : 1));
  flags |= kTextureVerticesSet;
}

void EditablePolygon::Destroy() noexcept {
  const bool standalone = (flags & kStandalone) != 0;
  this->~EditablePolygon();
  Release(this, standalone);
}

}  // namespace Ovrin

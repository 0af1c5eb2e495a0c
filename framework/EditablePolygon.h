#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/Export.h"

namespace Ovrin {

// One polygon: its corners' vertex indices and, optionally, normal and
// texture-vertex indices into its mesh. Made only by PolygonFactory, in one
// block holding the header and the index arrays together (most of them in
// shared slabs), and released with Destroy. Copying is not allowed.
class OVRIN_API EditablePolygon {
 public:
  EditablePolygon(const EditablePolygon&) = delete;
  EditablePolygon& operator=(const EditablePolygon&) = delete;

  std::uint32_t VertexCount() const noexcept {
    const std::uint32_t count = header & kCountMask;
    if (count != kCountMask) [[likely]]
      return count;
    return LargeCount();
  }
  const std::uint32_t* VertexIndices() const noexcept;
  bool HasNormals() const noexcept;
  // Null when HasNormals() is false.
  const std::uint32_t* NormalIndices() const noexcept;
  bool HasTextureVertices() const noexcept;
  // Indices into texture vertex set 0; null when HasTextureVertices() is false.
  const std::uint32_t* TextureVertexIndices() const noexcept;

  // Each throws GeneralException when count differs from VertexCount(), or
  // when the polygon was created without room for that kind of index.
  void SetVertexIndices(std::uint32_t count, const std::uint32_t* indices);
  void SetNormalIndices(std::uint32_t count, const std::uint32_t* indices);
  // One set of one-dimensional indices is supported: setCount 1, dimension 1,
  // setIndices[0] == 0.
  void SetTextureVertexIndices(std::uint32_t setCount, std::uint32_t dimension, const std::uint32_t* setIndices,
                               std::uint32_t count, const std::uint32_t* indices);

  // Releases the polygon; it must not be used afterwards.
  void Destroy() noexcept;

 private:
  friend class PolygonFactory;
  friend class PolygonMaker;
  // The header is one word: the corner count in the low bits, the layout
  // bits above them. A polygon too large for a slab, allocated on its own,
  // has all count bits set and keeps its count in the word just before the
  // header, which starts its allocation.
  static constexpr std::uint32_t kCountMask = (std::uint32_t{1} << 28) - 1;
  static constexpr std::uint32_t kRoomForNormals = std::uint32_t{1} << 28;
  static constexpr std::uint32_t kRoomForTextureVertices = std::uint32_t{1} << 29;
  static constexpr std::uint32_t kNormalsSet = std::uint32_t{1} << 30;
  static constexpr std::uint32_t kTextureVerticesSet = std::uint32_t{1} << 31;
  static constexpr std::size_t kCountPrefixBytes = sizeof(std::uint32_t);

  explicit EditablePolygon(std::uint32_t word) noexcept : header(word) {}
  ~EditablePolygon() = default;

  bool Standalone() const noexcept { return (header & kCountMask) == kCountMask; }
  std::uint32_t LargeCount() const noexcept {
    std::uint32_t count;
    std::memcpy(&count, reinterpret_cast<const unsigned char*>(this) - kCountPrefixBytes, sizeof count);
    return count;
  }

  std::uint32_t header;
};

// Deletes a polygon through Destroy; for owning containers.
struct OVRIN_API PolygonDestroyer {
  void operator()(EditablePolygon* polygon) const noexcept {
    if (polygon) polygon->Destroy();
  }
};

}  // namespace Ovrin

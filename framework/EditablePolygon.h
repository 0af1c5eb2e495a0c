#pragma once

#include <cstdint>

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

  std::uint32_t VertexCount() const noexcept { return cornerCount; }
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
  EditablePolygon(std::uint32_t corners, std::uint8_t layoutFlags) noexcept
      : cornerCount(corners), flags(layoutFlags) {}
  ~EditablePolygon() = default;

  std::uint32_t cornerCount;
  std::uint8_t flags;
};

// Deletes a polygon through Destroy; for owning containers.
struct OVRIN_API PolygonDestroyer {
  void operator()(EditablePolygon* polygon) const noexcept {
    if (polygon) polygon->Destroy();
  }
};

}  // namespace Ovrin

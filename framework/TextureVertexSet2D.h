#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/Export.h"
#include "framework/MeshTextureVertex2D.h"
#include "framework/UninitializedAllocator.h"

namespace Ovrin {

// One set of 2-D texture vertices of a mesh; polygons index into it.
class OVRIN_API TextureVertexSet2D {
 public:
  // Left unwritten when sized, so that a producer can size the sequence at
  // once and fill its parts on several threads.
  using Vertices = std::vector<MeshTextureVertex2D, UninitializedAllocator<MeshTextureVertex2D>>;

  TextureVertexSet2D();
  // Holds vertices as they are, in their order, without a copy: for a
  // producer that has read them into a sequence of its own.
  explicit TextureVertexSet2D(Vertices vertices) noexcept;
  // Views a slice of a block that owner keeps alive, shared with other sets:
  // for a producer that hands many meshes their vertices from one block.
  // Adding a vertex copies the slice into a sequence of the set's own first.
  TextureVertexSet2D(std::shared_ptr<const void> owner, std::span<const MeshTextureVertex2D> slice) noexcept;
  TextureVertexSet2D(const TextureVertexSet2D&) = delete;
  TextureVertexSet2D& operator=(const TextureVertexSet2D&) = delete;
  virtual ~TextureVertexSet2D();

  // checkDuplicate: when true, a vertex equal to one already held is not
  // added again and the held one's index is returned; producers that keep
  // their own numbering pass false. Returns the vertex's index.
  std::uint32_t AddVertex(const MeshTextureVertex2D& vertex, bool checkDuplicate);
  void Reserve(std::size_t count);
  std::uint32_t VertexCount() const noexcept { return static_cast<std::uint32_t>(held.size()); }
  // Throws GeneralException("Invalid texture vertex index.") past the end.
  const MeshTextureVertex2D& VertexAt(std::uint32_t index) const;

 private:
  struct Index;  // built on the first duplicate check, then kept up to date

  // The shared slice, while the set views one, becomes vertices.
  void Own();

  Vertices vertices;
  std::shared_ptr<const void> block;          // set while held views a shared slice
  std::span<const MeshTextureVertex2D> held;  // vertices, or the shared slice
  std::unique_ptr<Index> index;
};

}  // namespace Ovrin

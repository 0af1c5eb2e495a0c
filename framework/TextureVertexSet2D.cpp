/*
 * Keeps a mesh's texture vertices and, when asked, merges equal ones as they are added. Reads go
 * through held, a span over either the set's own vector or a block shared with other sets. The
 * first change copies a shared slice into the vector, so the block itself is never written.
 * Whatever may move the vector's storage has to set held again afterwards.
 */
#include "framework/TextureVertexSet2D.h"

#include <bit>
#include <utility>

#include "framework/GeneralException.h"
#include "framework/IndexHashTable.h"
#include "framework/NumericConverter.h"

namespace Ovrin {

namespace {

// Consistent with operator==: 0.0 and -0.0 are equal and hash alike. NaN
// never equals anything, so its hash does not matter.
std::uint64_t BitsOf(double value) noexcept { return std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value); }

std::size_t HashOf(const MeshTextureVertex2D& vertex) noexcept {
  const std::uint64_t u = BitsOf(vertex.U());
  const std::uint64_t v = BitsOf(vertex.V());
  // A plain XOR would hash every vertex with u == v to 0; multiplying v first also tells (a, b)
  // from (b, a).
  return static_cast<std::size_t>(u ^ (v * 0x9e3779b97f4a7c15ULL + (v >> 32)));
}

}  // namespace

struct TextureVertexSet2D::Index {
  IndexHashTable table;
};

TextureVertexSet2D::TextureVertexSet2D() = default;

// Relies on vertices being declared before held, so that the span is taken after the move.
TextureVertexSet2D::TextureVertexSet2D(Vertices taken) noexcept : vertices(std::move(taken)), held(vertices) {}

TextureVertexSet2D::TextureVertexSet2D(std::shared_ptr<const void> owner,
                                       std::span<const MeshTextureVertex2D> slice) noexcept
    : block(std::move(owner)), held(slice) {}

// Defined where Index is complete, as unique_ptr needs for deleting it.
TextureVertexSet2D::~TextureVertexSet2D() = default;

void TextureVertexSet2D::Own() {
  if (!block) return;
  // Copy before releasing: held points into the block. Positions stay the same, so an existing
  // index remains valid.
  vertices.assign(held.begin(), held.end());
  block.reset();
  held = vertices;
}

void TextureVertexSet2D::Reserve(std::size_t count) {
  Own();
  vertices.reserve(count);
  held = vertices;
}

std::uint32_t TextureVertexSet2D::AddVertex(const MeshTextureVertex2D& vertex, bool checkDuplicate) {
  // Without an index, as producers that keep their own numbering use the set,
  // no hash is needed.
  const std::size_t hash = checkDuplicate || index ? HashOf(vertex) : 0;
  if (checkDuplicate) {
    if (!index) {
      // Filled aside, so that an exception leaves no half-built index behind.
      auto built = std::make_unique<Index>();
      for (std::size_t i = 0; i < held.size(); ++i) built->table.Insert(HashOf(held[i]), i);
      index = std::move(built);
    }
    const std::size_t found = index->table.Find(hash, [&](std::size_t i) { return held[i] == vertex; });
    if (found != IndexHashTable::npos) return static_cast<std::uint32_t>(found);
  }
  // Only after the search, so that a duplicate costs no copy.
  Own();
  const std::uint32_t added = NumericConverter::SizeToUInt(vertices.size());
  vertices.push_back(vertex);
  held = vertices;
  if (index) {
    try {
      index->table.Insert(hash, added);
    } catch (...) {
      index.reset();  // rebuilt whole at the next check
      throw;
    }
  }
  return added;
}

const MeshTextureVertex2D& TextureVertexSet2D::VertexAt(std::uint32_t position) const {
  if (position >= held.size()) throw GeneralException("Invalid texture vertex index.");
  return held[position];
}

}  // namespace Ovrin

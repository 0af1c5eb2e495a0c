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
  return static_cast<std::size_t>(u ^ (v * 0x9e3779b97f4a7c15ULL + (v >> 32)));
}

}  // namespace

struct TextureVertexSet2D::Index {
  IndexHashTable table;
};

TextureVertexSet2D::TextureVertexSet2D() = default;

TextureVertexSet2D::TextureVertexSet2D(Vertices taken) noexcept : vertices(std::move(taken)) {}

TextureVertexSet2D::~TextureVertexSet2D() = default;

void TextureVertexSet2D::Reserve(std::size_t count) { vertices.reserve(count); }

std::uint32_t TextureVertexSet2D::AddVertex(const MeshTextureVertex2D& vertex, bool checkDuplicate) {
  // Without an index, as producers that keep their own numbering use the set,
  // no hash is needed.
  const std::size_t hash = checkDuplicate || index ? HashOf(vertex) : 0;
  if (checkDuplicate) {
    if (!index) {
      auto built = std::make_unique<Index>();
      for (std::size_t i = 0; i < vertices.size(); ++i) built->table.Insert(HashOf(vertices[i]), i);
      index = std::move(built);
    }
    const std::size_t held = index->table.Find(hash, [&](std::size_t i) { return vertices[i] == vertex; });
    if (held != IndexHashTable::npos) return static_cast<std::uint32_t>(held);
  }
  const std::uint32_t added = NumericConverter::SizeToUInt(vertices.size());
  vertices.push_back(vertex);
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
  if (position >= vertices.size()) throw GeneralException("Invalid texture vertex index.");
  return vertices[position];
}

}  // namespace Ovrin

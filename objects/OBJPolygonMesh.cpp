/*
 * Keeps the content of one mesh compactly and answers queries on it by index. The constructor
 * moves the content in, folds a style list of equal entries into one value and a count, and puts
 * rarer data in a separate block made on demand. Coordinates are spans beside the shared owners
 * that keep their memory alive; they come either from the content or later through SharePositions
 * and ShareNormals. Element queries check the index against the matching count query, so the two
 * must stay in step.
 */
#include "objects/OBJPolygonMesh.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "framework/GeneralException.h"
#include "framework/NumericConverter.h"

namespace Ovrin {

namespace {

// The mesh's own coordinates, in a block that owner keeps; none when it has
// none (the meshes of groups and objects are handed slices of a shared block
// later).
template <typename Sequence>
std::span<const typename Sequence::value_type> OwnBlock(Sequence& source, std::shared_ptr<const void>& owner) {
  // An empty source leaves owner null, so no block is allocated.
  if (source.empty()) return {};
  auto block = std::make_shared<const Sequence>(std::move(source));
  // The span is taken from the block after the move, and before owner takes over the pointer,
  // which leaves block null.
  const std::span<const typename Sequence::value_type> whole(*block);
  owner = std::move(block);
  return whole;
}

constexpr std::string_view kMeshPrefix = "Mesh.";

// True when name is id after "Mesh.", every byte of it ASCII: the usual mesh
// of a group, whose name is then made again when asked for.
template <class Char>
bool IsAsciiTailOf(std::string_view id, std::basic_string_view<Char> name) noexcept {
  // The prefix test comes first: with a shorter id the subtraction would wrap around. For
  // "Mesh.Wing" and "Wing", 9 - 5 = 4 matches the name's length.
  if (!id.starts_with(kMeshPrefix) || id.size() - kMeshPrefix.size() != name.size()) return false;
  const std::string_view tail = id.substr(kMeshPrefix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const auto byte = static_cast<unsigned char>(tail[i]);
    // Only below 0x80 do a UTF-8 byte and a UTF-16 unit stand one to one for the same character.
    // The unsigned cast keeps a negative char from being sign-extended.
    if (byte >= 0x80 || static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(name[i])) != byte) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Members are initialised in the order the class declares them: id comes before nameIsIdTail,
// which reads it, and the two blocks before the spans, whose OwnBlock calls assign them. Moving a
// block below its span would reset the owner just set and leave the span dangling.
OBJPolygonMesh::OBJPolygonMesh(OBJMeshContent source)
    : id(std::move(source.id)),
      nameIsIdTail(source.nameIsIdTail || IsAsciiTailOf(id.View(), source.name.View())),
      lengthUnit(source.unit),
      allTriangles(source.allTriangles),
      polygons(std::move(source.polygons)),
      styleSets(std::move(source.styleSets)),
      positions(OwnBlock(source.positions, positionBlock)),
      normals(OwnBlock(source.normals, normalBlock)) {
  // Entries 2, 2, 2 have no unequal neighbours, so they become style 2 with count 3 and the list
  // is dropped; 2, 2, 5 is kept as a list.
  OBJMeshContent::StyleEntries entries = std::move(source.polygonStyleIndices);
  if (entries.empty()) {
    uniformStyle = source.uniformStyle;
    uniformStyleCount = source.uniformStyleCount;
  } else if (std::adjacent_find(entries.begin(), entries.end(), std::not_equal_to<>()) == entries.end()) {
    // One entry for all, however the content gave it.
    uniformStyle = entries.front();
    uniformStyleCount = NumericConverter::SizeToULong(entries.size());
  } else {
    OwnExtras().polygonStyleIndices = std::move(entries);
  }
  if (!source.faceSegments.empty()) OwnExtras().faceSegments = std::move(source.faceSegments);
  if (!nameIsIdTail && !source.name.IsEmpty()) OwnExtras().name = std::move(source.name);
  // Only the first set is kept; further ones are destroyed with this local.
  auto sets = std::move(source.textureVertexSets);
  if (!sets.empty()) textureVertexSet = std::move(sets.front());
}

OBJPolygonMesh::~OBJPolygonMesh() = default;

OBJPolygonMesh::Extras& OBJPolygonMesh::OwnExtras() {
  if (!extras) extras = std::make_unique<Extras>();
  return *extras;
}

// The slice must lie in memory that owner keeps alive. Replacing the old owner may free the block
// the old span points into, so both are always set together.
void OBJPolygonMesh::SharePositions(std::shared_ptr<const void> owner, std::span<const PolygonVertex> slice) noexcept {
  positionBlock = std::move(owner);
  positions = slice;
}

void OBJPolygonMesh::ShareNormals(std::shared_ptr<const void> owner, std::span<const Normal> slice) noexcept {
  normalBlock = std::move(owner);
  normals = slice;
}

// When a set is already held, the one passed in is destroyed on return.
void OBJPolygonMesh::TakeTextureVertexSet(std::unique_ptr<TextureVertexSet2D> set) {
  if (!textureVertexSet) textureVertexSet = std::move(set);
}

bool OBJPolygonMesh::IsIdTail(std::string_view id, std::string_view name) noexcept { return IsAsciiTailOf(id, name); }

UTF8String OBJPolygonMesh::ObjectId() const { return id; }

// The content's flag is accepted unchecked by the constructor, so whoever sets it must have
// established that the name is the id's ASCII tail; otherwise the wrong name comes back here.
UTF16String OBJPolygonMesh::ObjectName() const {
  if (nameIsIdTail) return UTF16String::FromUTF8(id.View().substr(kMeshPrefix.size()));
  return extras ? extras->name : UTF16String();
}

double OBJPolygonMesh::SurfaceArea() const { return -1.0; }

double OBJPolygonMesh::Volume() const { return -1.0; }

double OBJPolygonMesh::ChordTolerance() const { return -1.0; }

std::uint32_t OBJPolygonMesh::VertexCount() const { return NumericConverter::SizeToULong(positions.size()); }

PolygonVertex OBJPolygonMesh::VertexAt(std::uint32_t index) const {
  if (index >= VertexCount()) throw GeneralException("Invalid vertex index.");
  return positions[index];
}

std::uint32_t OBJPolygonMesh::NormalCount() const { return NumericConverter::SizeToULong(normals.size()); }

Normal OBJPolygonMesh::NormalAt(std::uint32_t index) const {
  if (index >= NormalCount()) throw GeneralException("Invalid vertex normal index.");
  return normals[index];
}

std::uint32_t OBJPolygonMesh::TextureVertexSetCount() const { return textureVertexSet ? 1 : 0; }

const TextureVertexSet2D* OBJPolygonMesh::TextureVertexSetAt(std::uint32_t index) const {
  if (index >= TextureVertexSetCount()) throw GeneralException("Invalid vertex texture index.");
  return textureVertexSet.get();
}

std::uint32_t OBJPolygonMesh::PolygonCount() const { return NumericConverter::SizeToULong(polygons.size()); }

// The pointer is lent, and the mesh still holds the polygon.
IsValueSpecifiedEnum OBJPolygonMesh::PolygonAt(std::uint32_t index, const EditablePolygon*& polygon) const {
  if (index >= PolygonCount()) throw GeneralException("Invalid polygon index.");
  polygon = polygons[index].get();
  return kValueSpecified;
}

std::uint32_t OBJPolygonMesh::AllTriangles() const { return allTriangles; }

std::uint32_t OBJPolygonMesh::FaceSegmentCount() const {
  return extras ? NumericConverter::SizeToULong(extras->faceSegments.size()) : 0;
}

IsValueSpecifiedEnum OBJPolygonMesh::FaceSegmentAt(std::uint32_t index, FaceSegmentInfo& segment) const {
  // Without extras the count is 0, so this return also guards the dereference below.
  if (index >= FaceSegmentCount()) return kValueNotSpecified;
  segment = extras->faceSegments[index];
  return kValueSpecified;
}

// Leaves styleIndex untouched unless it answers specified. With a uniform count of 12, polygons 0
// to 11 share the entry and polygon 12 has none.
IsValueSpecifiedEnum OBJPolygonMesh::PolygonStyleIndex(std::uint32_t polygon, std::uint32_t& styleIndex) const {
  if (styleSets.IsEmpty()) return kValueNotSpecified;
  std::uint32_t entry = uniformStyle;
  // A kept list takes precedence: the uniform pair then still has its defaults, whose count of 0
  // would refuse all polygons.
  if (extras && !extras->polygonStyleIndices.empty()) {
    const OBJMeshContent::StyleEntries& entries = extras->polygonStyleIndices;
    if (polygon >= entries.size()) return kValueNotSpecified;
    entry = entries[polygon];
  } else if (polygon >= uniformStyleCount) {
    return kValueNotSpecified;
  }
  // kNoStyle lies past every set as well.
  if (entry >= styleSets.Size()) return kValueNotSpecified;
  styleIndex = entry;
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJPolygonMesh::PolygonStyles(IdSetSet& styles) const {
  if (styleSets.IsEmpty()) return kValueNotSpecified;
  styles = styleSets;
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJPolygonMesh::LengthUnit(UnitTypeEnum& unit) const {
  unit = lengthUnit;
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJPolygonMesh::DisplayLengthUnit(UnitTypeEnum& unit) const { return LengthUnit(unit); }

}  // namespace Ovrin

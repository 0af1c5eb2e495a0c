#include "objects/OBJPolygonMesh.h"

#include <utility>

#include "framework/GeneralException.h"
#include "framework/NumericConverter.h"

namespace Ovrin {

OBJPolygonMesh::OBJPolygonMesh(OBJMeshContent source)
    : content(std::move(source)), positions(content.positions), normals(content.normals) {}

OBJPolygonMesh::~OBJPolygonMesh() = default;

void OBJPolygonMesh::SharePositions(std::shared_ptr<const std::vector<PolygonVertex>> block, std::size_t first,
                                    std::size_t count) noexcept {
  positionBlock = std::move(block);
  positions = std::span<const PolygonVertex>(*positionBlock).subspan(first, count);
  std::vector<PolygonVertex>().swap(content.positions);
}

void OBJPolygonMesh::ShareNormals(std::shared_ptr<const std::vector<Normal>> block, std::size_t first,
                                  std::size_t count) noexcept {
  normalBlock = std::move(block);
  normals = std::span<const Normal>(*normalBlock).subspan(first, count);
  std::vector<Normal>().swap(content.normals);
}

void OBJPolygonMesh::TakeTextureVertexSet(std::unique_ptr<TextureVertexSet2D> set) {
  content.textureVertexSets.push_back(std::move(set));
}

UTF8String OBJPolygonMesh::ObjectId() const { return content.id; }

UTF16String OBJPolygonMesh::ObjectName() const { return content.name; }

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

std::uint32_t OBJPolygonMesh::TextureVertexSetCount() const {
  return NumericConverter::SizeToULong(content.textureVertexSets.size());
}

const TextureVertexSet2D* OBJPolygonMesh::TextureVertexSetAt(std::uint32_t index) const {
  if (index >= TextureVertexSetCount()) throw GeneralException("Invalid vertex texture index.");
  return content.textureVertexSets[index].get();
}

std::uint32_t OBJPolygonMesh::PolygonCount() const { return NumericConverter::SizeToULong(content.polygons.size()); }

IsValueSpecifiedEnum OBJPolygonMesh::PolygonAt(std::uint32_t index, const EditablePolygon*& polygon) const {
  if (index >= PolygonCount()) throw GeneralException("Invalid polygon index.");
  polygon = content.polygons[index].get();
  return kValueSpecified;
}

std::uint32_t OBJPolygonMesh::AllTriangles() const { return content.allTriangles; }

std::uint32_t OBJPolygonMesh::FaceSegmentCount() const {
  return NumericConverter::SizeToULong(content.faceSegments.size());
}

IsValueSpecifiedEnum OBJPolygonMesh::FaceSegmentAt(std::uint32_t index, FaceSegmentInfo& segment) const {
  if (index >= FaceSegmentCount()) return kValueNotSpecified;
  segment = content.faceSegments[index];
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJPolygonMesh::PolygonStyleIndex(std::uint32_t polygon, std::uint32_t& styleIndex) const {
  if (content.styleSets.IsEmpty()) return kValueNotSpecified;
  if (polygon >= content.polygonStyleIndices.size()) return kValueNotSpecified;
  const std::uint32_t entry = content.polygonStyleIndices[polygon];
  // kNoStyle lies past every set as well.
  if (entry >= content.styleSets.Size()) return kValueNotSpecified;
  styleIndex = entry;
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJPolygonMesh::PolygonStyles(IdSetSet& styles) const {
  if (content.styleSets.IsEmpty()) return kValueNotSpecified;
  styles = content.styleSets;
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJPolygonMesh::LengthUnit(UnitTypeEnum& unit) const {
  unit = content.unit;
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJPolygonMesh::DisplayLengthUnit(UnitTypeEnum& unit) const { return LengthUnit(unit); }

}  // namespace Ovrin

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/IPolygonMesh.h"
#include "objects/OBJMeshContent.h"

namespace Ovrin {

// A polygon mesh made for the whole file, one group or one object. It takes
// its content over complete and never changes afterwards.
class OBJPolygonMesh : public IPolygonMesh {
 public:
  explicit OBJPolygonMesh(OBJMeshContent content);
  ~OBJPolygonMesh() override;

  // The part's load hands the coordinates over after the polygons, once the
  // model's faces are gone: count of them from first in a block that the
  // part's meshes share, kept alive by owner as long as any of them lives.
  // Nothing else calls these.
  void SharePositions(std::shared_ptr<const void> owner, std::span<const PolygonVertex> slice) noexcept;
  void ShareNormals(std::shared_ptr<const void> owner, std::span<const Normal> slice) noexcept;
  // The mesh's texture vertex set, unless it has one already.
  void TakeTextureVertexSet(std::unique_ptr<TextureVertexSet2D> set);

  UTF8String ObjectId() const override;
  // True when name (UTF-8) is id after "Mesh.", every byte of it ASCII: the
  // usual mesh of a group, whose name is made again when asked for.
  static bool IsIdTail(std::string_view id, std::string_view name) noexcept;

  // The identifier as held, for the registry to refer to rather than copy.
  const UTF8String& Id() const noexcept { return id; }
  UTF16String ObjectName() const override;

  double SurfaceArea() const override;
  double Volume() const override;
  double ChordTolerance() const override;

  std::uint32_t VertexCount() const override;
  // Each element query throws GeneralException for an index at or past the end.
  PolygonVertex VertexAt(std::uint32_t index) const override;
  std::uint32_t NormalCount() const override;
  Normal NormalAt(std::uint32_t index) const override;
  std::uint32_t TextureVertexSetCount() const override;
  const TextureVertexSet2D* TextureVertexSetAt(std::uint32_t index) const override;
  std::uint32_t PolygonCount() const override;
  IsValueSpecifiedEnum PolygonAt(std::uint32_t index, const EditablePolygon*& polygon) const override;
  std::uint32_t AllTriangles() const override;
  std::uint32_t FaceSegmentCount() const override;
  // Answers not specified past the end instead of throwing.
  IsValueSpecifiedEnum FaceSegmentAt(std::uint32_t index, FaceSegmentInfo& segment) const override;
  IsValueSpecifiedEnum PolygonStyleIndex(std::uint32_t polygon, std::uint32_t& styleIndex) const override;
  IsValueSpecifiedEnum PolygonStyles(IdSetSet& styles) const override;

  // Always specified, 0 included: the host's unit option labels the mesh.
  IsValueSpecifiedEnum LengthUnit(UnitTypeEnum& unit) const override;
  IsValueSpecifiedEnum DisplayLengthUnit(UnitTypeEnum& unit) const override;

 private:
  // What only some meshes have, in a block of its own.
  struct Extras {
    UTF16String name;  // when it is not the identifier's tail
    OBJMeshContent::StyleEntries polygonStyleIndices;
    std::vector<FaceSegmentInfo> faceSegments;
  };

  Extras& OwnExtras();

  // Only what a host can ask for, in as few blocks as the content allows:
  // a mesh of a few polygons is one of many thousands in a CAD assembly.
  UTF8String id;
  std::unique_ptr<Extras> extras;  // null when every part of it would be empty
  bool nameIsIdTail = false;       // the name is the identifier after "Mesh.", in ASCII
  UnitTypeEnum lengthUnit;
  std::uint32_t allTriangles;
  // As in the content: the style entry of polygons [0, uniformStyleCount)
  // while there is no list of entries.
  std::uint32_t uniformStyle = OBJMeshContent::kNoStyle;
  std::uint32_t uniformStyleCount = 0;
  OBJMeshContent::Polygons polygons;
  IdSetSet styleSets;
  std::unique_ptr<TextureVertexSet2D> textureVertexSet;  // none or one
  // The mesh's coordinates: a slice of a block shared with other meshes of
  // the part, or of a block of the mesh's own.
  std::shared_ptr<const void> positionBlock;
  std::shared_ptr<const void> normalBlock;
  std::span<const PolygonVertex> positions;
  std::span<const Normal> normals;
};

}  // namespace Ovrin

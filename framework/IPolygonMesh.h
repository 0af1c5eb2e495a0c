/*
 * Defines a mesh as counted lists read by index: vertices, normals, texture vertex sets and
 * polygons. A caller asks for a count, then for the items below it. Segments and styles are
 * optional layers on top, which refer to the polygons rather than holding geometry of their own.
 */
#pragma once

#include <cstdint>

#include "framework/Enums.h"
#include "framework/FaceSegmentInfo.h"
#include "framework/IGeometry.h"
#include "framework/IdSetSet.h"
#include "framework/Normal.h"
#include "framework/PolygonVertex.h"

namespace Ovrin {

// Only pointers to these two appear here; code that reads their contents must include their own
// headers.
class EditablePolygon;
class TextureVertexSet2D;

// A mesh of polygons over shared vertices. Indices and counts are 32-bit.
class OVRIN_API IPolygonMesh : public IGeometry {
 public:
  ~IPolygonMesh() override;

  virtual std::uint32_t VertexCount() const = 0;
  virtual PolygonVertex VertexAt(std::uint32_t index) const = 0;
  virtual std::uint32_t NormalCount() const = 0;
  virtual Normal NormalAt(std::uint32_t index) const = 0;
  virtual std::uint32_t TextureVertexSetCount() const = 0;
  virtual const TextureVertexSet2D* TextureVertexSetAt(std::uint32_t index) const = 0;
  virtual std::uint32_t PolygonCount() const = 0;
  // The polygon comes back as a pointer to const through the reference; read it only when the
  // result says it is specified.
  virtual IsValueSpecifiedEnum PolygonAt(std::uint32_t index, const EditablePolygon*& polygon) const = 0;
  virtual std::uint32_t AllTriangles() const = 0;  // 1 when no polygon has more than three corners
  virtual IsValueSpecifiedEnum MeshOrientation(MeshOrientationEnum& orientation) const;  // not specified
  virtual UTF8String LodId() const;                                                      // empty
  virtual std::uint32_t FaceSegmentCount() const;                                        // 0
  // Overriding this without FaceSegmentCount has no effect for callers that loop up to the count,
  // as that stays 0.
  virtual IsValueSpecifiedEnum FaceSegmentAt(std::uint32_t index, FaceSegmentInfo& segment) const;
  virtual std::uint32_t EdgeSegmentCount() const;  // 0
  virtual IsValueSpecifiedEnum EdgeSegmentAt(std::uint32_t index, PolygonIndexSet& segment) const;
  virtual IsValueSpecifiedEnum VertexStyles(IdSetSet& styles) const;
  // Index into PolygonStyles of the polygon's style set.
  virtual IsValueSpecifiedEnum PolygonStyleIndex(std::uint32_t polygon, std::uint32_t& styleIndex) const;
  // Polygons can share an entry: if polygons 0 to 99 all answer style index 2, the one set at
  // position 2 serves all hundred.
  virtual IsValueSpecifiedEnum PolygonStyles(IdSetSet& styles) const;
  virtual bool IsSingleSided() const;    // false
  virtual bool IsGraphicPMI_ex() const;  // false

  void AcceptVisitor(IObjectVisitor* visitor) override;
};

}  // namespace Ovrin

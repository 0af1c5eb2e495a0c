/*
 * Supplies the optional half of a mesh: no segments, no styles, no stated orientation, not single
 * sided. The geometry queries have no defaults here, because they are pure in the class.
 */
#include "framework/IPolygonMesh.h"

#include "framework/IObjectVisitor.h"

namespace Ovrin {

IPolygonMesh::~IPolygonMesh() = default;

// The orientation argument is left untouched, so a caller must test the result before using it.
IsValueSpecifiedEnum IPolygonMesh::MeshOrientation(MeshOrientationEnum&) const { return kValueNotSpecified; }
UTF8String IPolygonMesh::LodId() const { return UTF8String(); }
std::uint32_t IPolygonMesh::FaceSegmentCount() const { return 0; }

// Agrees with the segment count of 0, but reports through the result instead of throwing as the
// child accessors do.
IsValueSpecifiedEnum IPolygonMesh::FaceSegmentAt(std::uint32_t, FaceSegmentInfo&) const { return kValueNotSpecified; }

std::uint32_t IPolygonMesh::EdgeSegmentCount() const { return 0; }

IsValueSpecifiedEnum IPolygonMesh::EdgeSegmentAt(std::uint32_t, PolygonIndexSet&) const { return kValueNotSpecified; }

IsValueSpecifiedEnum IPolygonMesh::VertexStyles(IdSetSet&) const { return kValueNotSpecified; }

IsValueSpecifiedEnum IPolygonMesh::PolygonStyleIndex(std::uint32_t, std::uint32_t&) const { return kValueNotSpecified; }

IsValueSpecifiedEnum IPolygonMesh::PolygonStyles(IdSetSet&) const { return kValueNotSpecified; }
bool IPolygonMesh::IsSingleSided() const { return false; }
bool IPolygonMesh::IsGraphicPMI_ex() const { return false; }

void IPolygonMesh::AcceptVisitor(IObjectVisitor* visitor) {
  // Here this is an IPolygonMesh pointer, which is what picks the mesh overload.
  if (visitor) visitor->Visit(this);
}

}  // namespace Ovrin

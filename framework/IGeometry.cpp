/*
 * Supplies the defaults of a geometry: visible, unstyled and unmeasured.
 */
#include "framework/IGeometry.h"

namespace Ovrin {

IGeometry::~IGeometry() = default;

// Zero would read as a real measure, so unknown is a negative number.
double IGeometry::SurfaceArea() const { return -1.0; }
double IGeometry::Volume() const { return -1.0; }
double IGeometry::ChordTolerance() const { return -1.0; }
bool IGeometry::IsNetVisible() const { return true; }
IdSet IGeometry::Styles() const { return IdSet(); }
IdSet IGeometry::NetStyles() const { return IdSet(); }

}  // namespace Ovrin

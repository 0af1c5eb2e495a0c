/*
 * Holds three double coordinates as a value, all zero by default and usable in constant
 * expressions.
 */
#pragma once

#include "framework/Export.h"

namespace Ovrin {

class OVRIN_API PolygonVertex {
 public:
  constexpr PolygonVertex() noexcept = default;
  constexpr PolygonVertex(double xValue, double yValue, double zValue) noexcept : x(xValue), y(yValue), z(zValue) {}

  constexpr double X() const noexcept { return x; }
  constexpr double Y() const noexcept { return y; }
  constexpr double Z() const noexcept { return z; }

  // Compares exactly, without tolerance: 0.0 equals -0.0, and a NaN coordinate makes a vertex
  // unequal to itself.
  friend constexpr bool operator==(const PolygonVertex&, const PolygonVertex&) noexcept = default;

 private:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

}  // namespace Ovrin

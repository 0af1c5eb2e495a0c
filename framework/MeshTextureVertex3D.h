/*
 * Carries three doubles, all zero by default, that change only by assigning a whole vertex.
 * Equality compares each component exactly, without tolerance, so a NaN in any one makes a vertex
 * unequal even to itself.
 */
#pragma once

#include "framework/Export.h"

namespace Ovrin {

class OVRIN_API MeshTextureVertex3D {
 public:
  constexpr MeshTextureVertex3D() noexcept = default;
  constexpr MeshTextureVertex3D(double uValue, double vValue, double wValue) noexcept
      : u(uValue), v(vValue), w(wValue) {}

  constexpr double U() const noexcept { return u; }
  constexpr double V() const noexcept { return v; }
  constexpr double W() const noexcept { return w; }

  friend constexpr bool operator==(const MeshTextureVertex3D&, const MeshTextureVertex3D&) noexcept = default;

 private:
  double u = 0.0;
  double v = 0.0;
  double w = 0.0;
};

}  // namespace Ovrin

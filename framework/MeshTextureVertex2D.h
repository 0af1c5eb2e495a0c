/*
 * Carries two doubles that change only by assigning a whole vertex. Equality is exact, without
 * tolerance: 0.0 equals -0.0, and a vertex holding NaN differs from itself.
 */
#pragma once

#include "framework/Export.h"

namespace Ovrin {

class OVRIN_API MeshTextureVertex2D {
 public:
  constexpr MeshTextureVertex2D() noexcept = default;
  constexpr MeshTextureVertex2D(double uValue, double vValue) noexcept : u(uValue), v(vValue) {}

  constexpr double U() const noexcept { return u; }
  constexpr double V() const noexcept { return v; }

  friend constexpr bool operator==(const MeshTextureVertex2D&, const MeshTextureVertex2D&) noexcept = default;

 private:
  double u = 0.0;
  double v = 0.0;
};

}  // namespace Ovrin

#pragma once

#include <cmath>

#include "framework/Export.h"

namespace Ovrin {

class OVRIN_API MathUtil {
 public:
  // Distances below this are noise from text round trips, not geometry.
  static constexpr double kZEROTOLERANCE = 1e-12;

  // |a - b| <= tolerance; false whenever either value is NaN.
  static constexpr bool IsEqual(double a, double b, double tolerance = kZEROTOLERANCE) noexcept {
    const double d = a - b;
    return (d < 0 ? -d : d) <= tolerance;
  }
};

}  // namespace Ovrin

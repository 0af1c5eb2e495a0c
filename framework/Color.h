#pragma once

#include "framework/Export.h"

namespace Ovrin {

// An RGB colour with fractional components. Components are stored as given:
// values outside 0..1 are the producer's to judge, not clamped here.
class OVRIN_API Color {
 public:
  constexpr Color() noexcept = default;

  constexpr void SetFractionalRGB(double redValue, double greenValue, double blueValue) noexcept {
    red = redValue;
    green = greenValue;
    blue = blueValue;
  }
  constexpr double Red() const noexcept { return red; }
  constexpr double Green() const noexcept { return green; }
  constexpr double Blue() const noexcept { return blue; }

  friend constexpr bool operator==(const Color&, const Color&) noexcept = default;

 private:
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
};

}  // namespace Ovrin

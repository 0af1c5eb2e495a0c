#pragma once

namespace Ovrin {

// The box of the vertex positions as the size scan keeps it: minimum x, y, z,
// then maximum x, y, z. It starts inverted at the largest finite floats, so the
// first vertex sets all six values, even on an axis where every coordinate is
// negative.
struct BoundingBox {
  static constexpr float kStartMinimum = 3.40282347e38F;
  static constexpr float kStartMaximum = -3.40282347e38F;

  float minimum[3] = {kStartMinimum, kStartMinimum, kStartMinimum};
  float maximum[3] = {kStartMaximum, kStartMaximum, kStartMaximum};
};

}  // namespace Ovrin

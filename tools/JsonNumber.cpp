/*
 * Finite values become JSON numbers and the others strings, a float passing through decimal text
 * on its way to a double.
 */
#include "tools/JsonNumber.h"

#include <charconv>
#include <cmath>

namespace Ovrin {

nlohmann::ordered_json JsonDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return value;
}

nlohmann::ordered_json JsonFloat(float value) {
  if (!std::isfinite(value)) return JsonDouble(static_cast<double>(value));
  // A float's shortest form fits easily in 32 characters.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double shortest = 0.0;
  std::from_chars(text, written.ptr, shortest);
  return shortest;
}

}  // namespace Ovrin

/*
 * Narrows numbers by testing the range before the cast, since a cast alone would silently change
 * an integer that does not fit. The integer conversions report the rejected value in decimal
 * through one shared throwing helper, while the conversion to float clamps instead.
 */
#include "framework/NumericConverter.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "framework/GeneralException.h"

namespace Ovrin {

namespace {

[[noreturn]] void ThrowDoesNotFit(std::string digits) {
  throw GeneralException(UTF8String("Value " + digits + " does not fit in 32 bits."));
}

}  // namespace

std::uint32_t NumericConverter::SizeToUInt(std::size_t value) {
  if (value > std::numeric_limits<std::uint32_t>::max()) ThrowDoesNotFit(std::to_string(value));
  return static_cast<std::uint32_t>(value);
}

std::uint32_t NumericConverter::SizeToULong(std::size_t value) { return SizeToUInt(value); }

std::int32_t NumericConverter::SizeToInt(std::size_t value) {
  // The signed limit is widened to size_t so that both sides compare unsigned: 2147483647 passes,
  // 2147483648 throws.
  if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    ThrowDoesNotFit(std::to_string(value));
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t NumericConverter::Int64ToInt(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
    ThrowDoesNotFit(std::to_string(value));
  }
  return static_cast<std::int32_t>(value);
}

float NumericConverter::DoubleToFloat(double value) noexcept {
  // Converting a finite double beyond the float range is undefined, so the
  // saturation happens before the cast.
  if (std::isfinite(value)) {
    // 1e39 becomes FLT_MAX. Only large magnitudes are caught here; a tiny one such as 1e-50 goes
    // on to the cast and rounds to zero.
    if (value > static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (value < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
  }
  return static_cast<float>(value);
}

}  // namespace Ovrin

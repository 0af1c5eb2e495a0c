#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/Export.h"

namespace Ovrin {

// Range-tested narrowing. A value that fits is returned unchanged; an integer
// that does not fit throws GeneralException.
class OVRIN_API NumericConverter {
 public:
  static std::uint32_t SizeToUInt(std::size_t value);
  // The framework's "unsigned long" is 32 bits wide on every platform.
  static std::uint32_t SizeToULong(std::size_t value);
  static std::int32_t SizeToInt(std::size_t value);
  static std::int32_t Int64ToInt(std::int64_t value);
  // Never throws: finite values beyond the single-precision range saturate to
  // the largest finite float of their sign; infinities and NaN are kept.
  static float DoubleToFloat(double value) noexcept;
};

}  // namespace Ovrin

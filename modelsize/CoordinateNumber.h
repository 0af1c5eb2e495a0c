#pragma once

// How the model size scan reads a coordinate, fast for the common shapes.
// Included by ModelSizeScan.cpp alone: the reading and the scan compile as one
// unit, so that the reading inlines into the scan's loop.

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "framework/NumericConverter.h"
#include "text/CharacterClasses.h"
#include "text/DecimalDigits.h"

namespace Ovrin {
namespace {

constexpr bool kLittleEndianWords = std::endian::native == std::endian::little;

constexpr std::int64_t kLowestExponent = -1021;
constexpr std::int64_t kHighestExponent = 1024;

// 10^n by repeated squaring; below 23 the powers are exact and the squaring
// would give the same values.
double PowerOfTen(std::uint64_t n) noexcept {
  if (n < std::size(kExactPowersOfTen)) {
    return kExactPowersOfTen[n];
  }
  double result = 1.0;
  double base = 10.0;
  while (n != 0) {
    if ((n & 1U) != 0) {
      result *= base;
    }
    n >>= 1U;
    if (n != 0) {
      base *= base;
    }
  }
  return result;
}

constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;

// The largest mantissa that `count` more digits keep below 2^53.
constexpr auto kMantissaLimits = [] {
  std::array<std::uint64_t, std::size(kIntegerPowersOfTen)> limits{};
  for (std::size_t count = 0; count < limits.size(); ++count) {
    limits[count] = (kExactLimit - kIntegerPowersOfTen[count]) / kIntegerPowersOfTen[count];
  }
  return limits;
}();

// Gathers the digits of the mantissa: value = value * 10 + digit for each one,
// in an integer while that stays exact in double precision (below 2^53), then
// in double.
class MantissaDigits {
 public:
  // Takes the run of digits at p and returns where it ends.
  const char* Take(const char* p, const char* const end) noexcept {
    if constexpr (kLittleEndianWords) {
      while (end - p >= 8) {
        std::uint64_t values;
        const unsigned count = LeadingDigits(LoadEightBytes(p), values);
        if (count == 0) {
          return p;
        }
        if (!isWide && mantissa <= kMantissaLimits[count]) {
          mantissa = mantissa * kIntegerPowersOfTen[count] + LeadingDigitsValue(values, count);
        } else {
          for (unsigned i = 0; i < count; ++i) {
            Add(static_cast<unsigned>(p[i] - '0'));
          }
        }
        digits += count;
        p += count;
        if (count < 8) {
          return p;
        }
      }
    }
    for (; p < end && IsDecimalDigit(*p); ++p) {
      Add(static_cast<unsigned>(*p - '0'));
      ++digits;
    }
    return p;
  }

  std::int64_t Count() const noexcept { return digits; }
  double Value() const noexcept { return isWide ? wide : static_cast<double>(mantissa); }

 private:
  void Add(unsigned digit) noexcept {
    if (!isWide) {
      if (mantissa <= kMantissaLimits[1]) {
        mantissa = mantissa * 10 + digit;
        return;
      }
      wide = static_cast<double>(mantissa);
      isWide = true;
    }
    wide = wide * 10.0 + static_cast<double>(digit);
  }

  std::uint64_t mantissa = 0;
  double wide = 0.0;
  bool isWide = false;
  std::int64_t digits = 0;
};

// The common shape of a coordinate, fewer than 8 digits before and after the
// point with room to load both runs whole: the value is exact in an integer
// and gathered without a loop. False, with p left as it was, for anything
// else.
inline bool TakeShortDecimal(const char*& p, const char* const end, double& value, std::int64_t& exponent) noexcept {
  if constexpr (kLittleEndianWords) {
    if (end - p < 17) {
      return false;
    }
    std::uint64_t integerValues;
    const unsigned integerDigits = LeadingDigits(LoadEightBytes(p), integerValues);
    if (integerDigits == 8 || p[integerDigits] != '.') {
      return false;
    }
    std::uint64_t fractionValues;
    const unsigned fractionDigits = LeadingDigits(LoadEightBytes(p + integerDigits + 1), fractionValues);
    if (fractionDigits == 8 || integerDigits + fractionDigits == 0) {
      return false;
    }
    std::uint64_t mantissa = integerDigits == 0 ? 0 : LeadingDigitsValue(integerValues, integerDigits);
    if (fractionDigits != 0) {
      mantissa = mantissa * kIntegerPowersOfTen[fractionDigits] + LeadingDigitsValue(fractionValues, fractionDigits);
    }
    value = static_cast<double>(mantissa);
    exponent = -static_cast<std::int64_t>(fractionDigits);
    p += integerDigits + 1 + fractionDigits;
    return true;
  } else {
    static_cast<void>(p);
    static_cast<void>(end);
    static_cast<void>(value);
    static_cast<void>(exponent);
    return false;
  }
}

// NumericConverter::DoubleToFloat, with the common case of a value that fits
// kept inline: there the conversion leaves the value as it is.
inline float Narrow(double value) noexcept {
  return std::fabs(value) <= static_cast<double>(FLT_MAX) ? static_cast<float>(value)
                                                          : NumericConverter::DoubleToFloat(value);
}

// Parses the number that starts at p, before `end`, and returns where it
// stopped.
const char* ParseNumber(const char* p, const char* const end, float& result) noexcept {
  result = 0.0F;
  if (p == end) {
    return p;
  }
  // Signs are as common as not in coordinates, so they are taken without a
  // branch. The value is scaled unsigned and the sign set last: rounding to
  // nearest is symmetric, so that gives what scaling the signed value would.
  const bool negative = *p == '-';
  p += static_cast<int>(negative || *p == '+');
  if (p == end) {
    return p;
  }

  double value = 0.0;
  std::int64_t exponent = 0;
  if (!TakeShortDecimal(p, end, value, exponent)) {
    MantissaDigits mantissa;
    p = mantissa.Take(p, end);
    if (p < end && *p == '.') {
      const std::int64_t before = mantissa.Count();
      p = mantissa.Take(p + 1, end);
      exponent = before - mantissa.Count();
    }
    if (mantissa.Count() == 0) {
      return p;
    }
    value = mantissa.Value();
  }

  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negativeExponent = false;
    if (p < end && (*p == '+' || *p == '-')) {
      negativeExponent = *p == '-';
      ++p;
    }
    std::int64_t written = 0;
    for (; p < end && IsDecimalDigit(*p); ++p) {
      if (written < kExponentCap) {
        written = written * 10 + (*p - '0');
      }
    }
    exponent += negativeExponent ? -written : written;
  }

  // A zero stays zero whatever its exponent (0 times an overflowed power
  // would be NaN); a decimal exponent past the double range saturates in the
  // direction of the value: huge keeps its sign, tiny becomes zero.
  float magnitude;
  if (value == 0.0 || exponent < kLowestExponent) {
    magnitude = 0.0F;
  } else if (exponent > kHighestExponent) {
    magnitude = 3.40282347e38F;
  } else if (exponent >= 0) {
    magnitude = Narrow(value * PowerOfTen(static_cast<std::uint64_t>(exponent)));
  } else {
    magnitude = Narrow(value / PowerOfTen(static_cast<std::uint64_t>(-exponent)));
  }
  result = std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) | (std::uint32_t{negative} << 31U));
  return p;
}

}  // namespace
}  // namespace Ovrin

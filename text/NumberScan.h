#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/CharacterClasses.h"
#include "text/DecimalDigits.h"

namespace Ovrin {

// Locale-free number conversions that give, bit for bit, what the C library
// conversions give in the "C" locale, without exceptions and without errno.

enum class ScanStatus : std::uint8_t {
  kOk,
  kInvalid,     // no number starts at the position
  kOutOfRange,  // the C library would report ERANGE
};

struct DoubleScan {
  double value = 0.0;
  std::size_t used = 0;  // characters taken, leading white space included
  ScanStatus status = ScanStatus::kInvalid;
};

struct FloatScan {
  float value = 0.0f;
  std::size_t used = 0;
  ScanStatus status = ScanStatus::kInvalid;
};

// `stream >> value` of an std::istream in the classic locale (num_get, which
// hands what it gathered to strtod or strtof):
//   space* [+-]? digit* ( "." digit* )? ( [eE] [+-]? digit* )?
// gathered greedily, an "e" only after a digit, then converted as a whole.
// Invalid when the gathered text is no complete number ("", "-", ".", "1e",
// "1e+"): the value is 0. Out of range on overflow: the value is the largest
// finite one with the sign of the number. Underflow is no failure: the value
// is the rounded subnormal or a signed zero. No hexadecimal, infinity or NaN.
DoubleScan ScanStreamDouble(std::string_view text) noexcept;
FloatScan ScanStreamFloat(std::string_view text) noexcept;

// The eight bytes at p as a word for LeadingDigits. Nearer than eight to the
// end, the bytes before the end followed by zeros, which are no digits, read
// as the eight bytes that end there if the text since `begin` holds them, so
// that the last number of a line costs no loop either. False when neither
// can be read.
[[gnu::always_inline]] inline bool LoadDigitWord(const char* p, const char* begin, const char* end,
                                                 std::uint64_t& word) noexcept {
  if (end - p >= 8) {
    word = LoadEightBytes(p);
    return true;
  }
  if (end - begin >= 8 && p != end) {
    word = LoadEightBytes(end - 8) >> (8 * (8 - (end - p)));
    return true;
  }
  return false;
}

// Appends the decimal digits at p to `value` (wrapping past 64 bits: callers
// bound the count) and returns how many there were, eight bytes at a time.
[[gnu::always_inline]] inline std::size_t AppendDigits(const char*& p, const char* begin, const char* end,
                                                       std::uint64_t& value) noexcept {
  const char* const start = p;
  std::uint64_t chunk;
  while (LoadDigitWord(p, begin, end, chunk)) {
    std::uint64_t values;
    const unsigned count = LeadingDigits(chunk, values);
    if (count == 0) {
      return static_cast<std::size_t>(p - start);
    }
    value = value * kIntegerPowersOfTen[count] + LeadingDigitsValue(values, count);
    p += count;
    if (count < 8) {
      return static_cast<std::size_t>(p - start);
    }
  }
  while (p != end && IsDecimalDigit(*p)) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  return static_cast<std::size_t>(p - start);
}

namespace detail {
DoubleScan ScanDoubleSlow(const char* begin, const char* afterSign, const char* end, bool negative) noexcept;
}  // namespace detail

// strtod of the "C" locale, as std::stod uses it:
//   space* [+-]? ( decimal | "0x" hexadecimal | "inf" "inity"? | "nan" ( "(" [A-Za-z0-9_]* ")" )? )
//   decimal     = ( digit+ ( "." digit* )? | "." digit+ ) ( [eE] [+-]? digit+ )?
//   hexadecimal = ( hexdigit+ ( "." hexdigit* )? | "." hexdigit+ ) ( [pP] [+-]? digit+ )?
// Letters match in any case; an exponent without digits is not taken, nor is
// "0x" without a hexadecimal digit after it (then only the "0" is). Out of
// range means overflow, an inexact result below the smallest normal double
// (tininess detected after rounding, as glibc does on this platform) and a
// NaN payload that overflows 64 bits. A NaN payload is set as glibc sets it.
//
// The common decimal case is converted here exactly (Clinger's fast path:
// at most 2^53 as mantissa and a power of ten that a double holds exactly,
// so one correctly rounded operation); anything else takes the full path.
//
// ScanDoubleAt reads the text from `start` to `end` for a reader that goes
// on where the number stopped: it returns that place (start when the status
// is kInvalid) and sets `value` and `status`. `begin`, at or before start, is
// where the line starts: the bytes from there on may be read, so that the
// last number of a line is looked at eight bytes at once too.
[[gnu::always_inline]] inline const char* ScanDoubleAt(const char* start, const char* begin, const char* end,
                                                       double& value, ScanStatus& status) noexcept {
  const char* p = start;
  while (p != end && IsCSpace(*p)) {
    ++p;
  }
  // Without a branch: signs come and go at random in coordinates, and a
  // mispredicted sign costs more than the whole conversion.
  const char first = p != end ? *p : '\0';
  const bool negative = first == '-';
  p += (negative | (first == '+')) ? 1 : 0;
  const std::uint64_t sign = static_cast<std::uint64_t>(negative) << 63;
  const char* const afterSign = p;
  // The usual coordinate first: one to seven digits, a point, one to seven
  // digits and no exponent, converted exactly as the general case below
  // would convert it, in fewer steps.
  std::uint64_t word;
  if (LoadDigitWord(p, begin, end, word)) {
    std::uint64_t values;
    const unsigned whole = LeadingDigits(word, values);
    std::uint64_t fractionWord;
    if (whole - 1 < 7 && static_cast<char>(word >> (8 * whole)) == '.' &&
        LoadDigitWord(p + whole + 1, begin, end, fractionWord)) {
      std::uint64_t fractionValues;
      const unsigned places = LeadingDigits(fractionWord, fractionValues);
      if (places - 1 < 7 && (static_cast<char>(fractionWord >> (8 * places)) | 0x20) != 'e') {
        std::uint64_t wholeValue;
        std::uint64_t fractionValue;
        LeadingDigitsValues(values, whole, fractionValues, places, wholeValue, fractionValue);
        const std::uint64_t digits = wholeValue * kIntegerPowersOfTen[places] + fractionValue;
        const double magnitude = static_cast<double>(digits) / kExactPowersOfTen[places];
        value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | sign);
        status = ScanStatus::kOk;
        return p + whole + 1 + places;
      }
    }
  }
  const auto slow = [&] {
    const DoubleScan scan = detail::ScanDoubleSlow(start, afterSign, end, negative);
    value = scan.value;
    status = scan.status;
    return start + scan.used;
  };
  // Leading zeros count as digits here: more than 19 digits in all take the
  // full path, which is exact for any length.
  std::uint64_t mantissa = 0;
  std::ptrdiff_t digits = static_cast<std::ptrdiff_t>(AppendDigits(p, begin, end, mantissa));
  if (p != end && (*p == 'x' || *p == 'X') && digits == 1 && *afterSign == '0') {
    return slow();
  }
  std::int64_t exponent = 0;
  if (p != end && *p == '.') {
    ++p;
    const std::ptrdiff_t fraction = static_cast<std::ptrdiff_t>(AppendDigits(p, begin, end, mantissa));
    exponent = -fraction;
    digits += fraction;
  }
  if (digits == 0 || digits > 19) {
    return slow();
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (q != end && (*q == '+' || *q == '-')) {
      negativeExponent = *q == '-';
      ++q;
    }
    if (q != end && IsDecimalDigit(*q)) {
      std::int64_t written = 0;
      while (q != end && IsDecimalDigit(*q)) {
        if (written < kExponentCap) {
          written = written * 10 + (*q - '0');
        }
        ++q;
      }
      exponent += negativeExponent ? -written : written;
      p = q;
    }
  }
  double magnitude;
  if (mantissa == 0) {
    magnitude = 0.0;
  } else if (mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    magnitude = static_cast<double>(mantissa);
    magnitude = exponent < 0 ? magnitude / kExactPowersOfTen[-exponent] : magnitude * kExactPowersOfTen[exponent];
  } else {
    return slow();
  }
  value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | sign);
  status = ScanStatus::kOk;
  return p;
}

// The same as a DoubleScan, `used` counted from the text's start.
[[gnu::always_inline]] inline DoubleScan ScanDouble(std::string_view text) noexcept {
  const char* const begin = text.data();
  DoubleScan scan;
  const char* const stop = ScanDoubleAt(begin, begin, begin + text.size(), scan.value, scan.status);
  scan.used = static_cast<std::size_t>(stop - begin);
  return scan;
}

}  // namespace Ovrin

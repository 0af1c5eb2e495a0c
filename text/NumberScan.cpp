#include "text/NumberScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace Ovrin {
namespace {

constexpr bool IsHexDigit(char c) noexcept {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr unsigned HexValue(char c) noexcept {
  if (IsDecimalDigit(c)) {
    return static_cast<unsigned>(c - '0');
  }
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}
constexpr bool IsAlnumOrUnderscore(char c) noexcept {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool StartsWithNoCase(const char* p, const char* end, std::string_view word) noexcept {
  if (static_cast<std::size_t>(end - p) < word.size()) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if ((p[i] | 0x20) != word[i]) {
      return false;
    }
  }
  return true;
}

// Reads [+-]? digit+ at p (known to be well formed), saturating far outside
// any exponent that matters.
std::int64_t ReadExponent(const char*& p, const char* end) noexcept {
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  std::int64_t value = 0;
  while (p != end && IsDecimalDigit(*p)) {
    if (value < kExponentCap) {
      value = value * 10 + (*p - '0');
    }
    ++p;
  }
  return negative ? -value : value;
}

// A decimal number as 0.d1 d2 ... dn x 10^pointExponent with d1 and dn not
// zero, viewed in place: `digits` may hold the '.' among the digits.
struct DecimalDigits {
  std::string_view digits;
  std::size_t pointOffset = std::string_view::npos;  // index of a '.' inside `digits`
  std::size_t count = 0;                             // digits, '.' not counted
  std::int64_t pointExponent = 0;

  char At(std::size_t index) const noexcept { return digits[index < pointOffset ? index : index + 1]; }
};

// Splits a decimal token [first, last) that from_chars accepted.
DecimalDigits SplitDecimal(const char* first, const char* last) noexcept {
  const char* mantissaEnd = first;
  while (mantissaEnd != last && *mantissaEnd != 'e' && *mantissaEnd != 'E') {
    ++mantissaEnd;
  }
  std::int64_t exponent = 0;
  if (mantissaEnd != last) {
    const char* p = mantissaEnd + 1;
    exponent = ReadExponent(p, last);
  }
  const char* const point = std::find(first, mantissaEnd, '.');
  const char* lead = first;
  while (lead != mantissaEnd && (*lead == '0' || *lead == '.')) {
    ++lead;
  }
  const char* trail = mantissaEnd;
  while (trail != lead && (trail[-1] == '0' || trail[-1] == '.')) {
    --trail;
  }
  DecimalDigits result;
  result.digits = std::string_view(lead, static_cast<std::size_t>(trail - lead));
  result.count = result.digits.size();
  if (point > lead && point < trail) {
    result.pointOffset = static_cast<std::size_t>(point - lead);
    --result.count;
  }
  // Places of the first significant digit before the point (negative: zeros after it).
  const std::int64_t integerPlaces = lead < point ? point - lead : -(lead - point - 1);
  result.pointExponent = integerPlaces + exponent;
  return result;
}

// -1, 0, 1 as a is below, equal to or above b.
int CompareDecimal(const DecimalDigits& a, const DecimalDigits& b) noexcept {
  if (a.pointExponent != b.pointExponent) {
    return a.pointExponent < b.pointExponent ? -1 : 1;
  }
  const std::size_t n = std::max(a.count, b.count);
  for (std::size_t i = 0; i < n; ++i) {
    const char x = i < a.count ? a.At(i) : '0';
    const char y = i < b.count ? b.At(i) : '0';
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

// 2^-1022 - 2^-1076, exactly: a value that rounds up to the smallest normal
// double but lies below this bound is still tiny once rounded to 53 bits with
// an unbounded exponent. It is (2^54 - 1) * 5^1076 * 10^-1076.
const DecimalDigits& TinyAfterRoundingBound() {
  static const std::string digits = [] {
    std::string reversed;  // least significant digit first
    for (std::uint64_t v = (std::uint64_t{1} << 54) - 1; v != 0; v /= 10) {
      reversed.push_back(static_cast<char>('0' + v % 10));
    }
    for (int k = 0; k < 1076; ++k) {
      unsigned carry = 0;
      for (char& c : reversed) {
        const unsigned x = static_cast<unsigned>(c - '0') * 5 + carry;
        c = static_cast<char>('0' + x % 10);
        carry = x / 10;
      }
      for (; carry != 0; carry /= 10) {
        reversed.push_back(static_cast<char>('0' + carry % 10));
      }
    }
    return std::string(reversed.rbegin(), reversed.rend());  // ends in 5: no trailing zeros
  }();
  static const DecimalDigits bound = [] {
    DecimalDigits d;
    d.digits = digits;
    d.count = digits.size();
    d.pointExponent = static_cast<std::int64_t>(digits.size()) - 1076;
    return d;
  }();
  return bound;
}

// Whether glibc's strtod reports ERANGE for a finite decimal result that lies
// below 2^-1022 or rounded to it: an inexact subnormal, or tininess after
// rounding.
bool DecimalUnderflows(double magnitude, const char* first, const char* last) {
  const DecimalDigits input = SplitDecimal(first, last);
  if (input.count == 0) {
    return false;  // an exact zero
  }
  if (magnitude == std::numeric_limits<double>::min()) {
    return CompareDecimal(input, TinyAfterRoundingBound()) < 0;
  }
  // An odd multiple of 2^-k has exactly k decimal places, so a subnormal
  // m * 2^-1074 ends at place 1074 - (trailing zero bits of m).
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int places = 1074 - std::countr_zero(bits);
  const std::int64_t inputPlaces = static_cast<std::int64_t>(input.count) - input.pointExponent;
  if (inputPlaces != places) {
    return true;
  }
  // Same number of places: compare the exact digits of the double.
  std::array<char, 1200> buffer;
  const auto printed = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                     std::chars_format::scientific, static_cast<int>(input.count) - 1);
  if (printed.ec != std::errc()) {
    return true;
  }
  return CompareDecimal(input, SplitDecimal(buffer.data(), printed.ptr)) != 0;
}

// The same for a hexadecimal mantissa [first, last) with an optional binary
// exponent. glibc's hexadecimal path drops the 54th significant bit from its
// inexactness test when it denormalises, so that bit alone never raises
// ERANGE; tininess is still judged after rounding with it.
bool HexUnderflows(const char* first, const char* last) noexcept {
  const char* mantissaEnd = first;
  while (mantissaEnd != last && *mantissaEnd != 'p' && *mantissaEnd != 'P') {
    ++mantissaEnd;
  }
  std::int64_t exponent = 0;
  if (mantissaEnd != last) {
    const char* p = mantissaEnd + 1;
    exponent = ReadExponent(p, last);
  }
  const std::int64_t integerDigits = std::find(first, mantissaEnd, '.') - first;
  const char* lead = first;
  std::int64_t leadIndex = 0;  // digits before `lead`, '.' not counted
  while (lead != mantissaEnd && (*lead == '0' || *lead == '.')) {
    leadIndex += *lead == '0' ? 1 : 0;
    ++lead;
  }
  if (lead == mantissaEnd) {
    return false;  // an exact zero
  }
  const unsigned leadDigit = HexValue(*lead);
  const int leadBits = 32 - std::countl_zero(leadDigit);
  // Binary exponent of the leading set bit.
  const std::int64_t leading = 4 * (integerDigits - 1 - leadIndex) + (leadBits - 1) + exponent;
  if (leading >= -1022) {
    return false;
  }
  bool firstBitsAllSet = true;  // bits 1 to 54, counted from the leading one
  bool inexact = false;
  std::int64_t k = 0;
  for (const char* p = lead; p != mantissaEnd; ++p) {
    if (*p == '.') {
      continue;
    }
    const unsigned digit = HexValue(*p);
    for (int bit = p == lead ? leadBits - 1 : 3; bit >= 0; --bit) {
      ++k;
      const bool set = ((digit >> bit) & 1u) != 0;
      if (k <= 54 && !set) {
        firstBitsAllSet = false;
      }
      if (set && k != 54 && leading - (k - 1) < -1074) {
        inexact = true;
      }
    }
  }
  if (k < 54) {
    firstBitsAllSet = false;
  }
  if (leading == -1023 && firstBitsAllSet) {
    return false;  // rounds to 2^-1022 at full precision: not tiny
  }
  return inexact;
}

// glibc's payload for "nan(chars)": the characters read by strtoull in base 0
// must be all of them; an overflow there leaves ERANGE behind.
DoubleScan ScanNaN(const char* begin, const char* afterSign, const char* end, bool negative) noexcept {
  std::uint64_t bits = 0x7FF8000000000000u;
  const char* p = afterSign + 3;
  ScanStatus status = ScanStatus::kOk;
  if (p != end && *p == '(') {
    const char* close = p + 1;
    while (close != end && IsAlnumOrUnderscore(*close)) {
      ++close;
    }
    if (close != end && *close == ')') {
      const char* q = p + 1;
      unsigned base = 10;
      if (close - q >= 2 && q[0] == '0' && (q[1] | 0x20) == 'x' && IsHexDigit(q[2]) && q + 2 < close) {
        base = 16;
        q += 2;
      } else if (q != close && *q == '0') {
        base = 8;
      }
      std::uint64_t payload = 0;
      bool overflow = false;
      const char* digitsEnd = q;
      while (digitsEnd != close) {
        const char c = *digitsEnd;
        unsigned digit;
        if (IsDecimalDigit(c)) {
          digit = static_cast<unsigned>(c - '0');
        } else if (IsHexDigit(c)) {
          digit = HexValue(c);
        } else {
          break;
        }
        if (digit >= base) {
          break;
        }
        if (payload > (std::numeric_limits<std::uint64_t>::max() - digit) / base) {
          overflow = true;
        } else {
          payload = payload * base + digit;
        }
        ++digitsEnd;
      }
      if (overflow) {
        status = ScanStatus::kOutOfRange;
        payload = std::numeric_limits<std::uint64_t>::max();
      }
      // Without digits strtoull reports its start, which is the end only for
      // empty parentheses.
      if (digitsEnd == close) {
        bits |= payload & ((std::uint64_t{1} << 51) - 1);
      }
      p = close + 1;
    }
  }
  if (negative) {
    bits |= std::uint64_t{1} << 63;
  }
  DoubleScan result;
  std::memcpy(&result.value, &bits, sizeof bits);
  result.used = static_cast<std::size_t>(p - begin);
  result.status = status;
  return result;
}

}  // namespace

namespace detail {

DoubleScan ScanDoubleSlow(const char* begin, const char* afterSign, const char* end, bool negative) noexcept {
  DoubleScan result;
  if (afterSign == end || *afterSign == '+' || *afterSign == '-') {
    return result;
  }
  double magnitude = 0.0;
  if (afterSign + 1 != end && afterSign[0] == '0' && (afterSign[1] | 0x20) == 'x') {
    const char* hex = afterSign + 2;
    const bool hasDigit = hex != end && (IsHexDigit(*hex) || (*hex == '.' && hex + 1 != end && IsHexDigit(hex[1])));
    if (!hasDigit) {
      result.value = negative ? -0.0 : 0.0;
      result.used = static_cast<std::size_t>(afterSign + 1 - begin);
      result.status = ScanStatus::kOk;
      return result;
    }
    const auto parsed = std::from_chars(hex, end, magnitude, std::chars_format::hex);
    result.used = static_cast<std::size_t>(parsed.ptr - begin);
    if (parsed.ec != std::errc()) {
      result.status = ScanStatus::kOutOfRange;
      return result;
    }
    if (magnitude <= std::numeric_limits<double>::min() && HexUnderflows(hex, parsed.ptr)) {
      result.status = ScanStatus::kOutOfRange;
      return result;
    }
  } else if (StartsWithNoCase(afterSign, end, "nan")) {
    return ScanNaN(begin, afterSign, end, negative);
  } else {
    const auto parsed = std::from_chars(afterSign, end, magnitude, std::chars_format::general);
    if (parsed.ec == std::errc::invalid_argument) {
      return result;
    }
    result.used = static_cast<std::size_t>(parsed.ptr - begin);
    if (parsed.ec != std::errc()) {
      result.status = ScanStatus::kOutOfRange;
      return result;
    }
    if (magnitude <= std::numeric_limits<double>::min() && DecimalUnderflows(magnitude, afterSign, parsed.ptr)) {
      result.status = ScanStatus::kOutOfRange;
      return result;
    }
  }
  result.value = negative ? -magnitude : magnitude;
  result.status = ScanStatus::kOk;
  return result;
}

}  // namespace detail

namespace {

struct GatheredNumber {
  const char* first = nullptr;  // sign included
  const char* last = nullptr;
  bool complete = false;
  bool negative = false;
};

// What num_get gathers before it converts.
GatheredNumber GatherStreamNumber(const char* p, const char* end) noexcept {
  GatheredNumber result;
  result.first = p;
  if (p != end && (*p == '+' || *p == '-')) {
    result.negative = *p == '-';
    ++p;
  }
  bool mantissaDigit = false;
  bool point = false;
  bool exponentMark = false;
  bool exponentDigit = false;
  while (p != end) {
    const char c = *p;
    if (IsDecimalDigit(c)) {
      (exponentMark ? exponentDigit : mantissaDigit) = true;
    } else if (c == '.' && !point && !exponentMark) {
      point = true;
    } else if ((c == 'e' || c == 'E') && !exponentMark && mantissaDigit) {
      exponentMark = true;
      if (p + 1 != end && (p[1] == '+' || p[1] == '-')) {
        ++p;
      }
    } else {
      break;
    }
    ++p;
  }
  result.last = p;
  result.complete = mantissaDigit && (!exponentMark || exponentDigit);
  return result;
}

template <class Scan, class Value>
Scan ScanStreamNumber(std::string_view text) noexcept {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p != end && IsCSpace(*p)) {
    ++p;
  }
  const GatheredNumber number = GatherStreamNumber(p, end);
  Scan result;
  result.used = static_cast<std::size_t>(number.last - begin);
  if (!number.complete) {
    return result;
  }
  const char* const digits = number.first + (*number.first == '+' ? 1 : 0);
  Value value{};
  const auto parsed = std::from_chars(digits, number.last, value, std::chars_format::general);
  if (parsed.ec == std::errc()) {
    result.value = value;
    result.status = ScanStatus::kOk;
    return result;
  }
  const char* const magnitudeFirst = digits + (*digits == '-' ? 1 : 0);
  if (SplitDecimal(magnitudeFirst, number.last).pointExponent > 0) {
    result.value = number.negative ? -std::numeric_limits<Value>::max() : std::numeric_limits<Value>::max();
    result.status = ScanStatus::kOutOfRange;
  } else {
    result.value = number.negative ? -Value{0} : Value{0};
    result.status = ScanStatus::kOk;
  }
  return result;
}

}  // namespace

DoubleScan ScanStreamDouble(std::string_view text) noexcept { return ScanStreamNumber<DoubleScan, double>(text); }

FloatScan ScanStreamFloat(std::string_view text) noexcept { return ScanStreamNumber<FloatScan, float>(text); }

}  // namespace Ovrin

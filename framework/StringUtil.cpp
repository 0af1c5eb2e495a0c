#include "framework/StringUtil.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace Ovrin {

namespace {

constexpr bool IsSeparator(char16_t c) noexcept { return c == u'/' || c == u'\\'; }

std::size_t LastSeparator(std::u16string_view path) noexcept {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::u16string_view::npos;
}

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool IsHexDigit(char c) noexcept { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// White space of the "C" locale.
constexpr bool IsSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Adds a digit to an exponent, saturating far beyond any double's range.
constexpr std::int64_t kExponentCap = 1'000'000'000;
constexpr std::int64_t AddDigit(std::int64_t value, int digit) noexcept {
  return value >= kExponentCap ? kExponentCap : value * 10 + digit;
}

// For a number that from_chars found out of range: whether its magnitude is
// large (overflow) rather than tiny (underflow). pattern is the text
// from_chars took, without sign or "0x". The power of the radix of the first
// significant digit decides; for hex, digits count four binary places.
bool IsOverflow(std::string_view pattern, bool hex) noexcept {
  const char exponentMark = hex ? 'p' : 'e';
  const int placeBits = hex ? 4 : 1;
  std::size_t i = 0;
  std::int64_t integerDigits = 0;  // significant digits before the point
  std::int64_t leadingZeros = 0;   // zeros after the point before the first significant digit
  bool significant = false;
  bool seenFirst = false;
  auto isDigit = [&](char c) { return hex ? IsHexDigit(c) : IsDigit(c); };
  for (; i < pattern.size() && isDigit(pattern[i]); ++i) {
    if (pattern[i] != '0') significant = true;
    if (significant) ++integerDigits;
  }
  if (significant) seenFirst = true;
  if (i < pattern.size() && pattern[i] == '.') {
    for (++i; i < pattern.size() && isDigit(pattern[i]); ++i) {
      if (!seenFirst && pattern[i] == '0') {
        ++leadingZeros;
      } else {
        seenFirst = true;
      }
    }
  }
  std::int64_t exponent = 0;
  if (i < pattern.size() && (pattern[i] | 0x20) == exponentMark) {
    ++i;
    bool negative = false;
    if (i < pattern.size() && (pattern[i] == '+' || pattern[i] == '-')) negative = pattern[i++] == '-';
    for (; i < pattern.size() && IsDigit(pattern[i]); ++i) exponent = AddDigit(exponent, pattern[i] - '0');
    if (negative) exponent = -exponent;
  }
  const std::int64_t scale = significant ? integerDigits * placeBits : -leadingZeros * placeBits;
  return scale + exponent > 0;
}

// Converts the pattern at the start of text (no sign, no white space):
// decimal, inf/nan, or hex after "0x". Returns the characters used, 0 when no
// number starts there.
std::size_t ParseUnsigned(std::string_view text, double& value, bool& outOfRange) noexcept {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  outOfRange = false;
  if (text.size() >= 2 && text[0] == '0' && (text[1] | 0x20) == 'x') {
    const std::string_view rest = text.substr(2);
    const bool hasDigits =
        (!rest.empty() && IsHexDigit(rest[0])) || (rest.size() >= 2 && rest[0] == '.' && IsHexDigit(rest[1]));
    if (!hasDigits) {
      value = 0.0;  // "0x" without digits: the "0" alone is the number
      return 1;
    }
    const auto [ptr, ec] = std::from_chars(rest.data(), end, value, std::chars_format::hex);
    if (ec == std::errc::result_out_of_range) {
      outOfRange = true;
      value = IsOverflow(std::string_view(rest.data(), static_cast<std::size_t>(ptr - rest.data())), true)
                  ? std::numeric_limits<double>::infinity()
                  : 0.0;
    } else if (ec != std::errc()) {
      return 0;
    }
    return static_cast<std::size_t>(ptr - begin);
  }
  const char first = text.empty() ? '\0' : text[0];
  const bool startsNumber = IsDigit(first) || (first == '.' && text.size() >= 2 && IsDigit(text[1])) ||
                            (first | 0x20) == 'i' || (first | 0x20) == 'n';
  if (!startsNumber) return 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    outOfRange = true;
    value = IsOverflow(std::string_view(begin, static_cast<std::size_t>(ptr - begin)), false)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (ec != std::errc()) {
    return 0;
  }
  return static_cast<std::size_t>(ptr - begin);
}

}  // namespace

UTF16String StringUtil::ExtractFileName(const UTF16String& path) {
  const std::size_t separator = LastSeparator(path.View());
  if (separator == std::u16string_view::npos) return path;
  return UTF16String(path.View().substr(separator + 1));
}

UTF16String StringUtil::ExtractFileNameNoExtension(const UTF16String& path) {
  const UTF16String name = ExtractFileName(path);
  const std::size_t dot = name.RFind(u'.');
  // A leading dot names a hidden file (".obj" stays ".obj"), and "." and ".."
  // are directories, not extensions.
  if (dot == UTF16String::npos || dot == 0 || name.View() == u"..") return name;
  return name.Substr(0, dot);
}

UTF16String StringUtil::ExtractBranchPath(const UTF16String& path) {
  const std::u16string_view text = path.View();
  const std::size_t separator = LastSeparator(text);
  if (separator == std::u16string_view::npos) return UTF16String(u".");
  std::size_t end = separator;
  while (end > 0 && IsSeparator(text[end - 1])) --end;
  if (end == 0) return UTF16String(text.substr(0, 1));  // the root: "/name" gives "/"
  // "C:\name": the root of the drive keeps its separator, "C:" alone would be
  // the drive's working directory.
  if (end == 2 && text[1] == u':') return UTF16String(text.substr(0, 3));
  return UTF16String(text.substr(0, end));
}

double StringUtil::ToDouble(std::string_view text, bool* ok) noexcept {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0.0;
  bool outOfRange = false;
  if (ParseUnsigned(text.substr(i), value, outOfRange) == 0) {
    if (ok) *ok = false;
    return 0.0;
  }
  if (ok) *ok = true;
  return negative ? -value : value;
}

}  // namespace Ovrin

#pragma once

#include <cstdint>

namespace Ovrin {

// The character classes of OBJ and MTL text, byte by byte and independent of
// the process locale.

// Blank or tab: what separates the words of a statement and what a line is
// trimmed of.
constexpr bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// Line feed or carriage return.
constexpr bool IsLineEnd(char c) noexcept { return c == '\n' || c == '\r'; }

// Blank, tab, line feed or carriage return: where a word of the mapped size
// scan ends.
constexpr bool IsBlankOrLineEnd(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && ((std::uint64_t{0x100002600} >> byte) & 1U) != 0;
}

// The white space of the C locale's isspace: blank, \t, \n, \v, \f, \r.
// Every byte above the blank, digits and letters among them, is told by one
// comparison.
constexpr bool IsCSpace(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && ((std::uint64_t{0x100003E00} >> byte) & 1U) != 0;
}

constexpr bool IsDecimalDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') <= 9; }

}  // namespace Ovrin

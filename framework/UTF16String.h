#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "framework/Export.h"

namespace Ovrin {

class UTF8String;

// Wide text held as UTF-16 code units. Built from wchar_t text (UTF-32 on this
// platform, UTF-16 where wchar_t is 16 bits), char16_t text or UTF-8; every
// code point converts both ways without loss, surrogate pairs included.
// Conversions follow "surrogateescape", so that a path never loses a byte: a
// byte that is not part of well-formed UTF-8 is held as the lone surrogate
// U+DC80 + (byte - 0x80) and turns back into that byte in ToUTF8 and
// UTF8String; wide text keeps it as that value. Any other unpaired surrogate
// becomes U+FFFD.
class OVRIN_API UTF16String {
 public:
  static constexpr std::size_t npos = std::u16string::npos;

  UTF16String() = default;
  UTF16String(const char16_t* text);  // NOLINT: implicit, like string literals
  UTF16String(std::u16string text) noexcept : units(std::move(text)) {}
  UTF16String(std::u16string_view text) : units(text) {}
  UTF16String(const wchar_t* text);  // NOLINT
  UTF16String(std::wstring_view text);
  explicit UTF16String(const UTF8String& text);
  // UTF-8 bytes; each byte of a malformed sequence becomes its escape.
  static UTF16String FromUTF8(std::string_view bytes);

  // NUL-terminated UTF-16; valid until the string changes.
  const char16_t* Value() const noexcept { return units.c_str(); }
  const std::u16string& Str() const noexcept { return units; }
  std::u16string_view View() const noexcept { return units; }
  std::size_t Length() const noexcept { return units.size(); }
  bool IsEmpty() const noexcept { return units.empty(); }

  // UTF-8 form, escaped bytes back as themselves: the bytes the operating
  // system takes as the path.
  std::string ToUTF8() const;
  std::wstring ToWide() const;

  UTF16String& Append(const UTF16String& other);
  UTF16String& Append(std::u16string_view other);
  // Simple (one-to-one) lower-casing of ASCII, Latin-1, Latin Extended-A,
  // Greek and Cyrillic letters.
  UTF16String ToLower() const;
  std::size_t RFind(std::u16string_view needle) const noexcept;
  std::size_t RFind(char16_t c) const noexcept;
  std::size_t Find(std::u16string_view needle, std::size_t from = 0) const noexcept;
  // Empty when pos is at or past the end, instead of throwing.
  UTF16String Substr(std::size_t pos, std::size_t length = npos) const;

  friend UTF16String operator+(const UTF16String& a, const UTF16String& b);
  friend bool operator==(const UTF16String& a, const UTF16String& b) noexcept { return a.units == b.units; }
  friend auto operator<=>(const UTF16String& a, const UTF16String& b) noexcept { return a.units <=> b.units; }

 private:
  std::u16string units;
};

}  // namespace Ovrin

template <>
struct std::hash<Ovrin::UTF16String> {
  std::size_t operator()(const Ovrin::UTF16String& s) const noexcept {
    return std::hash<std::u16string_view>{}(s.View());
  }
};

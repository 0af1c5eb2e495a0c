#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "framework/Export.h"

namespace Ovrin {

class UTF16String;

// A byte string holding UTF-8 text. Bytes are kept as given: those of
// malformed sequences survive conversion to UTF-16 as escapes (see
// UTF16String) and come back from it unchanged.
class OVRIN_API UTF8String {
 public:
  static constexpr std::size_t npos = std::string::npos;

  UTF8String() = default;
  UTF8String(const char* text);  // NOLINT: implicit, as string literals are the usual source
  UTF8String(std::string text) noexcept : bytes(std::move(text)) {}
  UTF8String(std::string_view text) : bytes(text) {}
  UTF8String(const char* text, std::size_t length) : bytes(text, length) {}
  explicit UTF8String(const UTF16String& text);

  // NUL-terminated text; valid until the string changes.
  const char* Value() const noexcept { return bytes.c_str(); }
  const std::string& Str() const noexcept { return bytes; }
  std::string_view View() const noexcept { return bytes; }
  std::size_t Length() const noexcept { return bytes.size(); }
  bool IsEmpty() const noexcept { return bytes.empty(); }

  UTF8String& Append(const UTF8String& other);
  UTF8String& Append(std::string_view other);
  // ASCII letters only: bytes of multi-byte sequences are left alone.
  UTF8String ToLower() const;
  std::size_t RFind(std::string_view needle) const noexcept;
  std::size_t RFind(char c) const noexcept;
  std::size_t Find(std::string_view needle, std::size_t from = 0) const noexcept;
  // Empty when pos is at or past the end, instead of throwing.
  UTF8String Substr(std::size_t pos, std::size_t length = npos) const;

  friend UTF8String operator+(const UTF8String& a, const UTF8String& b);
  friend bool operator==(const UTF8String& a, const UTF8String& b) noexcept { return a.bytes == b.bytes; }
  friend auto operator<=>(const UTF8String& a, const UTF8String& b) noexcept { return a.bytes <=> b.bytes; }

 private:
  std::string bytes;
};

}  // namespace Ovrin

template <>
struct std::hash<Ovrin::UTF8String> {
  std::size_t operator()(const Ovrin::UTF8String& s) const noexcept { return std::hash<std::string_view>{}(s.View()); }
};

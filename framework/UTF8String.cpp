/*
 * Implements UTF-8 text as a thin layer over std::string, in which lengths and positions count
 * bytes, not characters.
 */
#include "framework/UTF8String.h"

#include "framework/UTF16String.h"
#include "framework/UnicodeConversion.h"

namespace Ovrin {

// A null pointer leaves the string empty.
UTF8String::UTF8String(const char* text) {
  if (text) bytes = text;
}

// Escaped bytes in the UTF-16 text come back here as the original single bytes.
UTF8String::UTF8String(const UTF16String& text) { Unicode::AppendUTF16AsUTF8(text.View(), bytes); }

UTF8String& UTF8String::Append(const UTF8String& other) {
  bytes.append(other.bytes);
  return *this;
}

UTF8String& UTF8String::Append(std::string_view other) {
  bytes.append(other);
  return *this;
}

UTF8String UTF8String::ToLower() const {
  std::string lower(bytes);
  for (char& c : lower) {
    // Bytes of multi-byte sequences have the high bit set and fall outside this range whether char
    // is signed or not.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return UTF8String(std::move(lower));
}

std::size_t UTF8String::RFind(std::string_view needle) const noexcept { return bytes.rfind(needle); }

std::size_t UTF8String::RFind(char c) const noexcept { return bytes.rfind(c); }

std::size_t UTF8String::Find(std::string_view needle, std::size_t from) const noexcept {
  return bytes.find(needle, from);
}

UTF8String UTF8String::Substr(std::size_t pos, std::size_t length) const {
  // Without this test, std::string::substr would throw for pos past the end; it cuts an overlong
  // length itself.
  if (pos >= bytes.size()) return UTF8String();
  return UTF8String(bytes.substr(pos, length));
}

UTF8String operator+(const UTF8String& a, const UTF8String& b) {
  std::string joined;
  joined.reserve(a.Length() + b.Length());
  joined.append(a.View()).append(b.View());
  return UTF8String(std::move(joined));
}

}  // namespace Ovrin

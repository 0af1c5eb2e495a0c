#include "framework/UnicodeConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Ovrin::Unicode {

namespace {

constexpr bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0U) == 0x80U; }

void AppendValidCodePointAsUTF16(char32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

constexpr bool IsHighSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Reads one code point from UTF-16 at position i and advances i.
char32_t NextUTF16(std::u16string_view units, std::size_t& i) noexcept {
  const char16_t unit = units[i++];
  if (IsHighSurrogate(unit)) {
    if (i < units.size() && IsLowSurrogate(units[i])) {
      const char16_t low = units[i++];
      return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    }
    return kReplacementCharacter;
  }
  if (IsLowSurrogate(unit)) return kReplacementCharacter;
  return unit;
}

}  // namespace

void AppendUTF8AsUTF16(std::string_view bytes, std::u16string& out) {
  // Never more units than bytes: write into room made once, then trim.
  const std::size_t start = out.size();
  out.resize(start + bytes.size());
  char16_t* const first = out.data() + start;
  char16_t* dst = first;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Paths and names are mostly ASCII: eight bytes at a time while they are.
    while (i + 8 <= n) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p + i, sizeof chunk);
      if (chunk & 0x8080808080808080ULL) break;
      for (std::size_t k = 0; k < 8; ++k) dst[k] = p[i + k];
      dst += 8;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      *dst++ = lead;
      ++i;
      continue;
    }
    // The lead byte fixes the length and the range the second byte must lie
    // in; the narrowed ranges exclude overlong forms, surrogates and values
    // past U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0FU;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07U;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      *dst++ = static_cast<char16_t>(kReplacementCharacter);
      ++i;
      continue;
    }
    std::size_t used = 1;
    bool complete = true;
    for (; used < length; ++used) {
      if (i + used >= n) {
        complete = false;
        break;
      }
      const unsigned char byte = p[i + used];
      const bool inRange = used == 1 ? (byte >= low && byte <= high) : IsContinuation(byte);
      if (!inRange) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (byte & 0x3FU);
    }
    if (!complete) {
      *dst++ = static_cast<char16_t>(kReplacementCharacter);
    } else if (cp < 0x10000) {
      *dst++ = static_cast<char16_t>(cp);
    } else {
      // Four bytes make two units: still within the room made.
      cp -= 0x10000;
      *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    i += used;
  }
  out.resize(start + static_cast<std::size_t>(dst - first));
}

void AppendUTF16AsUTF8(std::u16string_view units, std::string& out) {
  // Measured first, so that the result holds no unused room.
  std::size_t length = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit < 0x80) {
      length += 1;
    } else if (unit < 0x800) {
      length += 2;
    } else if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      length += 4;
      ++i;
    } else {
      length += 3;  // also U+FFFD for an unpaired surrogate
    }
  }
  const std::size_t start = out.size();
  out.resize(start + length);
  char* dst = out.data() + start;
  std::size_t i = 0;
  while (i < units.size()) {
    const char16_t unit = units[i];
    if (unit < 0x80) {
      *dst++ = static_cast<char>(unit);
      ++i;
      continue;
    }
    const char32_t cp = NextUTF16(units, i);
    if (cp < 0x800) {
      *dst++ = static_cast<char>(0xC0 | (cp >> 6));
      *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *dst++ = static_cast<char>(0xE0 | (cp >> 12));
      *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *dst++ = static_cast<char>(0xF0 | (cp >> 18));
      *dst++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
}

void AppendCodePointAsUTF16(char32_t codePoint, std::u16string& out) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = kReplacementCharacter;
  AppendValidCodePointAsUTF16(codePoint, out);
}

void AppendUTF32AsUTF16(std::u32string_view codePoints, std::u16string& out) {
  out.reserve(out.size() + codePoints.size());
  for (char32_t cp : codePoints) AppendCodePointAsUTF16(cp, out);
}

void AppendUTF16AsUTF32(std::u16string_view units, std::u32string& out) {
  out.reserve(out.size() + units.size());
  std::size_t i = 0;
  while (i < units.size()) out.push_back(NextUTF16(units, i));
}

}  // namespace Ovrin::Unicode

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

constexpr bool IsEscapedByte(char32_t unit) noexcept { return unit >= 0xDC80 && unit <= 0xDCFF; }

// Reads one code point from UTF-16 at position i and advances i. An unpaired
// surrogate reads as U+FFFD, but an escaped byte as itself.
char32_t NextUTF16(std::u16string_view units, std::size_t& i) noexcept {
  const char16_t unit = units[i++];
  if (IsHighSurrogate(unit)) {
    if (i < units.size() && IsLowSurrogate(units[i])) {
      const char16_t low = units[i++];
      return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    }
    return kReplacementCharacter;
  }
  if (IsEscapedByte(unit)) return unit;
  if (IsLowSurrogate(unit)) return kReplacementCharacter;
  return unit;
}

// The code point of the well-formed UTF-8 sequence at p (n > 0 bytes left,
// the first not ASCII) and its length, or 0 when p starts no such sequence.
// The lead byte fixes the length and the range the second byte must lie in;
// the narrowed ranges exclude overlong forms, surrogates and values past
// U+10FFFF.
std::size_t DecodeUTF8(const unsigned char* p, std::size_t n, char32_t& cp) noexcept {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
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
    return 0;
  }
  if (n < length) return 0;
  for (std::size_t used = 1; used < length; ++used) {
    const unsigned char byte = p[used];
    const bool inRange = used == 1 ? (byte >= low && byte <= high) : IsContinuation(byte);
    if (!inRange) return 0;
    cp = (cp << 6) | (byte & 0x3FU);
  }
  return length;
}

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined read as
// Latin-1, that is as the C1 control of the same value.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A scalar value, or an escaped byte as that byte.
constexpr std::size_t UTF8Length(char32_t cp) noexcept {
  if (cp < 0x80 || IsEscapedByte(cp)) return 1;
  if (cp < 0x800) return 2;
  return cp < 0x10000 ? 3 : 4;
}

char* PutUTF8(char32_t cp, char* dst) noexcept {
  if (cp < 0x80) {
    *dst++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *dst++ = static_cast<char>(0xC0 | (cp >> 6));
    *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (IsEscapedByte(cp)) {
    *dst++ = static_cast<char>(cp - kEscapedByteBase);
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
  return dst;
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
    if (p[i] < 0x80) {
      *dst++ = p[i++];
      continue;
    }
    char32_t cp = 0;
    const std::size_t used = DecodeUTF8(p + i, n - i, cp);
    if (used == 0) {
      *dst++ = static_cast<char16_t>(kEscapedByteBase + p[i++]);
    } else if (cp < 0x10000) {
      *dst++ = static_cast<char16_t>(cp);
      i += used;
    } else {
      // Four bytes make two units: still within the room made.
      cp -= 0x10000;
      *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      i += used;
    }
  }
  out.resize(start + static_cast<std::size_t>(dst - first));
}

bool IsValidUTF8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t used = DecodeUTF8(p + i, n - i, cp);
    if (used == 0) return false;
    i += used;
  }
  return true;
}

void AppendWindows1252AsUTF8(std::string_view bytes, std::string& out) {
  // At most three bytes for one: the room is made once.
  const std::size_t start = out.size();
  out.resize(start + 3 * bytes.size());
  char* const first = out.data() + start;
  char* dst = first;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    dst = PutUTF8(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t{byte}, dst);
  }
  out.resize(start + static_cast<std::size_t>(dst - first));
}

void MakeReadableUTF8(std::string& name) {
  if (IsValidUTF8(name)) return;
  std::string decoded;
  AppendWindows1252AsUTF8(name, decoded);
  name.swap(decoded);
}

void AppendUTF16AsUTF8(std::u16string_view units, std::string& out) {
  // Measured first, so that the result holds no unused room.
  std::size_t length = 0;
  for (std::size_t i = 0; i < units.size();) {
    if (units[i] < 0x80) {
      ++length;
      ++i;
    } else {
      length += UTF8Length(NextUTF16(units, i));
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
    dst = PutUTF8(NextUTF16(units, i), dst);
  }
}

void AppendCodePointAsUTF16(char32_t codePoint, std::u16string& out) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF && !IsEscapedByte(codePoint))) {
    codePoint = kReplacementCharacter;
  }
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

/*
 * Implements UTF-16 text as a thin layer over std::u16string. Text in other encodings passes
 * through the Unicode functions, which append to units or read from it, while lower-casing uses a
 * table computed at compile time. Lengths and positions count code units, so a character above
 * U+FFFF counts as two.
 */
#include "framework/UTF16String.h"

#include <array>

#include "framework/UTF8String.h"
#include "framework/UnicodeConversion.h"

namespace Ovrin {

namespace {

// Simple lower-case mapping below U+0530: Basic Latin, Latin-1 Supplement,
// Latin Extended-A, Greek and Coptic, Cyrillic and Cyrillic Supplement.
// Latin Extended-B and the IPA block are left unmapped.
constexpr std::size_t kLowerTableSize = 0x530;

// Starts with every unit mapped to itself, then overwrites the capitals, so whatever is not listed
// stays unchanged.
constexpr std::array<char16_t, kLowerTableSize> MakeLowerTable() {
  std::array<char16_t, kLowerTableSize> table{};
  for (std::size_t c = 0; c < kLowerTableSize; ++c) table[c] = static_cast<char16_t>(c);
  auto offset = [&](std::size_t first, std::size_t last, int delta) {
    for (std::size_t c = first; c <= last; ++c) table[c] = static_cast<char16_t>(static_cast<int>(c) + delta);
  };
  // Pairs where the capital is at the given parity and the small letter follows it.
  auto pairs = [&](std::size_t first, std::size_t last) {
    // The parity comes from first: 0x139 maps to 0x13A, 0x13B to 0x13C. Ranges are split where the
    // parity flips or a letter has no pair.
    for (std::size_t c = first; c < last; c += 2) table[c] = static_cast<char16_t>(c + 1);
  };
  offset('A', 'Z', 0x20);
  // Stops before 0xD7, the multiplication sign, which has no case.
  offset(0xC0, 0xD6, 0x20);
  offset(0xD8, 0xDE, 0x20);
  pairs(0x100, 0x12F);
  table[0x130] = u'i';  // capital I with dot above
  pairs(0x132, 0x137);
  pairs(0x139, 0x148);
  pairs(0x14A, 0x177);
  // The small letter of this capital lies back in Latin-1, not next to it.
  table[0x178] = 0xFF;
  pairs(0x179, 0x17E);
  pairs(0x370, 0x373);
  table[0x376] = 0x377;
  table[0x37F] = 0x3F3;
  table[0x386] = 0x3AC;
  offset(0x388, 0x38A, 0x25);
  table[0x38C] = 0x3CC;
  table[0x38E] = 0x3CD;
  table[0x38F] = 0x3CE;
  offset(0x391, 0x3A1, 0x20);
  // Capital sigma, 0x3A3, gives 0x3C3 even at the end of a word, where Greek writes 0x3C2: the
  // mapping sees no context.
  offset(0x3A3, 0x3AB, 0x20);
  table[0x3CF] = 0x3D7;
  pairs(0x3D8, 0x3EF);
  table[0x3F4] = 0x3B8;
  table[0x3F7] = 0x3F8;
  table[0x3F9] = 0x3F2;
  table[0x3FA] = 0x3FB;
  // These small letters come before their capitals: 0x3FD - 0x82 = 0x37B.
  offset(0x3FD, 0x3FF, -0x82);
  offset(0x400, 0x40F, 0x50);
  offset(0x410, 0x42F, 0x20);
  pairs(0x460, 0x481);
  pairs(0x48A, 0x4BF);
  table[0x4C0] = 0x4CF;
  pairs(0x4C1, 0x4CE);
  pairs(0x4D0, 0x52F);
  return table;
}

constexpr std::array<char16_t, kLowerTableSize> kLowerTable = MakeLowerTable();

}  // namespace

UTF16String::UTF16String(const char16_t* text) {
  if (text) units = text;
}

// A null pointer leaves the string empty.
UTF16String::UTF16String(const wchar_t* text) {
  if (text) *this = UTF16String(std::wstring_view(text));
}

UTF16String::UTF16String(std::wstring_view text) {
  if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
    units.assign(text.begin(), text.end());
  } else {
    // wchar_t holds code points here; surrogate pairs are made on the way.
    units.reserve(text.size());
    // For example, U+1F600 becomes the two units 0xD83D 0xDE00.
    for (wchar_t c : text) Unicode::AppendCodePointAsUTF16(static_cast<char32_t>(c), units);
  }
}

UTF16String::UTF16String(const UTF8String& text) { Unicode::AppendUTF8AsUTF16(text.View(), units); }

UTF16String UTF16String::FromUTF8(std::string_view bytes) {
  UTF16String result;
  Unicode::AppendUTF8AsUTF16(bytes, result.units);
  return result;
}

std::string UTF16String::ToUTF8() const {
  std::string bytes;
  Unicode::AppendUTF16AsUTF8(units, bytes);
  return bytes;
}

std::wstring UTF16String::ToWide() const {
  if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
    return std::wstring(units.begin(), units.end());
  } else {
    // Decoded to char32_t first, the type the conversion appends to, then copied one code point to
    // one wchar_t.
    std::u32string codePoints;
    Unicode::AppendUTF16AsUTF32(units, codePoints);
    return std::wstring(codePoints.begin(), codePoints.end());
  }
}

UTF16String& UTF16String::Append(const UTF16String& other) {
  units.append(other.units);
  return *this;
}

UTF16String& UTF16String::Append(std::u16string_view other) {
  units.append(other);
  return *this;
}

UTF16String UTF16String::ToLower() const {
  std::u16string lower(units);
  for (char16_t& c : lower) {
    // The test keeps the lookup inside the table. Surrogates lie above it, so pairs pass through
    // intact and the length never changes.
    if (c < kLowerTableSize) c = kLowerTable[c];
  }
  return UTF16String(std::move(lower));
}

std::size_t UTF16String::RFind(std::u16string_view needle) const noexcept { return units.rfind(needle); }

std::size_t UTF16String::RFind(char16_t c) const noexcept { return units.rfind(c); }

std::size_t UTF16String::Find(std::u16string_view needle, std::size_t from) const noexcept {
  return units.find(needle, from);
}

UTF16String UTF16String::Substr(std::size_t pos, std::size_t length) const {
  // std::u16string::substr throws when pos is past the end, hence the test. A length that is too
  // large is cut: "abcd" from 2 with length 9 gives "cd".
  if (pos >= units.size()) return UTF16String();
  return UTF16String(units.substr(pos, length));
}

UTF16String operator+(const UTF16String& a, const UTF16String& b) {
  std::u16string joined;
  // Room for both parts is made once, so the appends do not reallocate.
  joined.reserve(a.Length() + b.Length());
  joined.append(a.View()).append(b.View());
  return UTF16String(std::move(joined));
}

}  // namespace Ovrin

#pragma once

#include <string>
#include <string_view>

#include "framework/Export.h"

namespace Ovrin::Unicode {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-16 form of UTF-8 bytes. Each maximal subpart of an
// ill-formed sequence (bad lead byte, truncation, overlong form, surrogate,
// beyond U+10FFFF) becomes one U+FFFD, and decoding resumes at the first byte
// that could not continue it.
OVRIN_API void AppendUTF8AsUTF16(std::string_view bytes, std::u16string& out);
// Appends the UTF-8 form of UTF-16 units; an unpaired surrogate becomes U+FFFD.
OVRIN_API void AppendUTF16AsUTF8(std::u16string_view units, std::string& out);
// One code point; a surrogate or a value past U+10FFFF becomes U+FFFD.
OVRIN_API void AppendCodePointAsUTF16(char32_t codePoint, std::u16string& out);
// Code points (UTF-32) to UTF-16; surrogates and values past U+10FFFF become U+FFFD.
OVRIN_API void AppendUTF32AsUTF16(std::u32string_view codePoints, std::u16string& out);
// UTF-16 to code points; an unpaired surrogate becomes U+FFFD.
OVRIN_API void AppendUTF16AsUTF32(std::u16string_view units, std::u32string& out);

}  // namespace Ovrin::Unicode

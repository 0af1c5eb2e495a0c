#pragma once

#include <string>
#include <string_view>

#include "framework/Export.h"

namespace Ovrin::Unicode {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Bytes that are not part of well-formed UTF-8 travel in UTF-16 as the lone
// surrogates U+DC80..U+DCFF, byte 0x80 + k as U+DC80 + k, and turn back into
// those bytes on the way out, so that a file name in any encoding survives
// (the "surrogateescape" convention). Other unpaired surrogates become U+FFFD.
inline constexpr char32_t kEscapedByteBase = 0xDC00;

// Appends the UTF-16 form of UTF-8 bytes. Each byte of an ill-formed
// sequence (bad lead byte, truncation, overlong form, surrogate, beyond
// U+10FFFF) becomes its escape, and decoding resumes at the next byte.
OVRIN_API void AppendUTF8AsUTF16(std::string_view bytes, std::u16string& out);
// Appends the UTF-8 form of UTF-16 units; an escaped byte becomes that byte,
// any other unpaired surrogate U+FFFD.
OVRIN_API void AppendUTF16AsUTF8(std::u16string_view units, std::string& out);
// One code point; an escaped byte stays, any other surrogate or a value past
// U+10FFFF becomes U+FFFD.
OVRIN_API void AppendCodePointAsUTF16(char32_t codePoint, std::u16string& out);
// Code points (UTF-32) to UTF-16, each as AppendCodePointAsUTF16 takes it.
OVRIN_API void AppendUTF32AsUTF16(std::u32string_view codePoints, std::u16string& out);
// UTF-16 to code points; an escaped byte stays, any other unpaired surrogate
// becomes U+FFFD.
OVRIN_API void AppendUTF16AsUTF32(std::u16string_view units, std::u32string& out);

// Whether the bytes are well-formed UTF-8 throughout.
OVRIN_API bool IsValidUTF8(std::string_view bytes) noexcept;
// Appends the UTF-8 form of Windows-1252 text; the five bytes that code page
// leaves undefined read as Latin-1 (the C1 controls of the same value).
OVRIN_API void AppendWindows1252AsUTF8(std::string_view bytes, std::string& out);
// A name as read from a file, made valid UTF-8: left alone when it is, read
// as Windows-1252 when not (as names written on Windows are).
OVRIN_API void MakeReadableUTF8(std::string& name);

}  // namespace Ovrin::Unicode

#pragma once

#include <string>
#include <string_view>

namespace Ovrin {

// Length of the well-formed UTF-8 sequence that starts at position, or 0 when
// the byte there starts none (overlong forms, surrogates and values above
// U+10FFFF are not well formed).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t position) noexcept;

// The text as valid UTF-8 for the JSON report: every byte that is not part
// of a well-formed sequence is written as the four characters \xhh
// (lower-case hexadecimal); the rest is kept.
std::string ValidUtf8(std::string_view text);

// The text as it may be shown on a terminal: control characters (C0, DEL,
// C1) and bytes outside well-formed UTF-8 are written as \xhh, one per byte,
// as listings of file names do, so that no name can move the cursor or
// recolour the screen.
std::string TerminalText(std::string_view text);

}  // namespace Ovrin

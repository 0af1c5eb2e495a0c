/*
 * Turns arbitrary bytes into valid UTF-8 in one left-to-right pass that copies well-formed
 * sequences and spells out the rest byte by byte. Both escaping functions share this pass and
 * differ only in which well-formed sequences they escape as well. Utf8SequenceLength decides what
 * is well formed; its 0 moves the pass on by a single byte, so decoding resumes at the very next
 * one.
 */
#include "tools/TextEscape.h"

#include <cstdint>

namespace Ovrin {

namespace {

void AppendEscapedByte(std::string& out, unsigned char byte) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xf];
}

bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xc0) == 0x80; }

// Escapes what escapeSequence says must not stand as it is; every byte of a
// sequence that is not well formed is escaped.
template <class EscapeSequence>
std::string Escaped(std::string_view text, EscapeSequence escapeSequence) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      AppendEscapedByte(out, static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    if (escapeSequence(sequence)) {
      for (const char byte : sequence) AppendEscapedByte(out, static_cast<unsigned char>(byte));
    } else {
      out += sequence;
    }
    i += length;
  }
  return out;
}

}  // namespace

// The position must be less than text.size(), since the lead byte is read before any length check.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t position) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[position + k]); };
  const std::size_t left = text.size() - position;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  std::uint32_t value = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 2;
    minimum = 0x80;
    value = lead & 0x1fu;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    minimum = 0x800;
    value = lead & 0x0fu;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    minimum = 0x10000;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsContinuation(byte(k))) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    value = (value << 6) | (byte(k) & 0x3fu);
  }
  // C0 AF decodes to 0x2F, below the two-byte minimum 0x80, and ED A0 80 to the surrogate 0xD800,
  // so both give 0.
  if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  return length;
}

std::string ValidUtf8(std::string_view text) {
  return Escaped(text, [](std::string_view) { return false; });
}

// Tab and newline are escaped too, as \x09 and \x0a.
std::string TerminalText(std::string_view text) {
  return Escaped(text, [](std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return lead < 0x20 || lead == 0x7f;
    // U+0080 to U+009F: C2 80 to C2 9F.
    return lead == 0xc2 && static_cast<unsigned char>(sequence[1]) < 0xa0;
  });
}

}  // namespace Ovrin

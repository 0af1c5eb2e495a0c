#pragma once

#include <cstddef>
#include <string_view>

namespace Ovrin {

// Reads one line the way an std::istringstream in the classic locale reads
// it, with the same state: words split on C white space, numbers as num_get
// takes them. A read that fails leaves its target untouched and the stream
// failed; one that reaches the end of the text sets end-of-file, so Good()
// tells whether anything may follow.
class WordStream {
 public:
  explicit WordStream(std::string_view line, std::size_t start = 0) noexcept
      : text(line), position(start <= line.size() ? start : line.size()), fail(start > line.size()) {}

  // `stream >> word`.
  bool ReadWord(std::string_view& word) noexcept;
  // `stream >> value`: the value is written as num_get writes it (0 for no
  // number, the largest finite value on overflow, both failing).
  bool ReadDouble(double& value) noexcept;
  bool ReadFloat(float& value) noexcept;

  bool Good() const noexcept { return !eof && !fail; }
  bool Eof() const noexcept { return eof; }
  bool Fail() const noexcept { return fail; }
  std::size_t Position() const noexcept { return position; }
  // `stream.seekg(position)`, which also clears end-of-file.
  void Seek(std::size_t newPosition) noexcept;
  std::string_view Text() const noexcept { return text; }

 private:
  // The sentry: skips white space; false (and failed) when nothing is left.
  bool Prepare() noexcept;

  std::string_view text;
  std::size_t position;
  bool eof = false;
  bool fail = false;
};

}  // namespace Ovrin

#include "text/NormalizeLine.h"

#include "text/CharacterClasses.h"

namespace Ovrin {

std::size_t NormalizeLine(char* data, std::size_t size) noexcept {
  if (size == 0) {
    return 0;
  }
  if (data[size - 1] == '\r') {
    --size;
  }
  std::size_t first = 0;
  std::size_t last = size;
  while (first != last && IsBlank(data[first])) {
    ++first;
  }
  if (first == last) {
    first = 0;  // all blanks: halved, not trimmed
  } else {
    while (IsBlank(data[last - 1])) {
      --last;
    }
  }
  // In a run of blanks every odd one survives: the pair replacement resumes
  // after the blank it wrote, so that blank never pairs again.
  std::size_t out = 0;
  std::size_t run = 0;
  for (std::size_t in = first; in != last; ++in) {
    const char c = data[in] == '\t' ? ' ' : data[in];
    if (c == ' ') {
      if (run++ % 2 != 0) {
        continue;
      }
    } else {
      run = 0;
    }
    data[out++] = c;
  }
  return out;
}

void NormalizeLine(std::string& line) { line.resize(NormalizeLine(line.data(), line.size())); }

}  // namespace Ovrin

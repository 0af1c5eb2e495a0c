#include "reader/TextLineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reader/NormalizeLine.h"

namespace Ovrin {
namespace {

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// The line as NormalizeLine would bound it: one final carriage return and
// the blanks and tabs at both ends dropped; empty for a line of blanks.
std::string_view Trim(std::string_view line) noexcept {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  std::size_t first = 0;
  while (first != line.size() && IsBlank(line[first])) {
    ++first;
  }
  std::size_t last = line.size();
  while (last != first && IsBlank(line[last - 1])) {
    --last;
  }
  return line.substr(first, last - first);
}

// Continues when its first backslash is its last character.
bool EndsInContinuation(std::string_view line) noexcept {
  return !line.empty() && line.back() == '\\' && std::memchr(line.data(), '\\', line.size() - 1) == nullptr;
}

}  // namespace

TextLineReader::TextLineReader() = default;

TextLineReader::~TextLineReader() { Close(); }

bool TextLineReader::Open(const std::string& utf8Path) {
  Close();
  // Non-blocking, so that a pipe without a writer cannot stall the open.
  const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  file = fd;
  if (!buffer) {
    buffer = std::make_unique_for_overwrite<char[]>(kBlockSize);
    capacity = kBlockSize;
  }
  head = tail = scanFrom = 0;
  endOfFile = false;
  atStart = true;
  physical = {};
  joinedLine = false;
  return true;
}

void TextLineReader::Close() noexcept {
  if (file >= 0) {
    ::close(file);
    file = -1;
  }
  endOfFile = true;
  head = tail = scanFrom = 0;
}

void TextLineReader::Fill() {
  if (head != 0) {
    std::memmove(buffer.get(), buffer.get() + head, tail - head);
    tail -= head;
    scanFrom -= head;
    head = 0;
  }
  if (tail == capacity) {
    // One line fills the buffer: grow it geometrically, so a line of any
    // length costs linear time.
    auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
    std::memcpy(larger.get(), buffer.get(), tail);
    buffer = std::move(larger);
    capacity *= 2;
  }
  for (;;) {
    const ssize_t n = ::read(file, buffer.get() + tail, capacity - tail);
    if (n > 0) {
      tail += static_cast<std::size_t>(n);
      break;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    endOfFile = true;
    break;
  }
  if (atStart && (tail >= 3 || endOfFile)) {
    atStart = false;
    if (tail >= 3 && std::memcmp(buffer.get(), "\xEF\xBB\xBF", 3) == 0) {
      head = scanFrom = 3;
    }
  }
}

bool TextLineReader::NextPhysical(std::string_view& line) {
  for (;;) {
    if (!atStart && scanFrom < tail) {
      char* const begin = buffer.get();
      const void* found = std::memchr(begin + scanFrom, '\n', tail - scanFrom);
      if (found != nullptr) {
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
        line = std::string_view(begin + head, end - head);
        head = scanFrom = end + 1;
        return true;
      }
      scanFrom = tail;
    }
    if (endOfFile) {
      if (head == tail) {
        return false;
      }
      line = std::string_view(buffer.get() + head, tail - head);
      head = scanFrom = tail;
      return true;
    }
    Fill();
  }
}

bool TextLineReader::Next(std::string_view& line) {
  for (;;) {
    if (!NextPhysical(physical)) {
      return false;
    }
    const std::string_view trimmed = Trim(physical);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '$') {
      continue;
    }
    if (EndsInContinuation(trimmed)) {
      Join();
      line = joined;
      return true;
    }
    joinedLine = false;
    line = trimmed;
    return true;
  }
}

void TextLineReader::Join() {
  joinedLine = true;
  joined.assign(physical);
  NormalizeLine(joined);
  joined.back() = ' ';
  std::string_view next;
  while (NextPhysical(next)) {
    const std::size_t offset = joined.size();
    joined.append(next);
    joined.resize(offset + NormalizeLine(joined.data() + offset, next.size()));
    if (joined.size() == offset) {
      continue;  // an empty line inside a continuation is passed over
    }
    // Text before `offset` holds no backslash any more.
    if (!EndsInContinuation(std::string_view(joined).substr(offset))) {
      return;
    }
    joined.back() = ' ';
  }
  // The file ended inside the continuation: the line is taken as if it had
  // no final backslash.
  while (!joined.empty() && joined.back() == ' ') {
    joined.pop_back();
  }
}

std::string_view TextLineReader::Normalized() {
  if (joinedLine) {
    return joined;
  }
  normalized.assign(physical);
  NormalizeLine(normalized);
  return normalized;
}

}  // namespace Ovrin

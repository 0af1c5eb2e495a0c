#include "text/TextLineReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/PlatformFile.h"
#include "text/NormalizeLine.h"

namespace Ovrin {

TextLineReader::TextLineReader(std::size_t block, BufferPool* pool)
    : blockSize(block < 64 ? 64 : block), bufferPool(pool) {}

TextLineReader::~TextLineReader() {
  Close();
  GiveBackBuffer();
}

void TextLineReader::BufferPool::Clear() noexcept {
  std::vector<Kept> gone;
  {
    std::lock_guard lock(mutex);
    gone.swap(kept);
  }
}

void TextLineReader::BufferPool::LetGoOfOne() noexcept {
  SystemPages gone;
  std::lock_guard lock(mutex);
  if (kept.empty()) return;
  gone = std::move(kept.back().pages);
  kept.pop_back();
}

void TextLineReader::GiveBackBuffer() noexcept {
  if (!buffer) return;
  if (bufferPool != nullptr) {
    try {
      std::lock_guard lock(bufferPool->mutex);
      bufferPool->kept.push_back({std::move(buffer), capacity});
    } catch (...) {
      // No room to keep it: it goes back to the system.
    }
  }
  buffer.reset();
  capacity = 0;
}

bool TextLineReader::Open(const std::string& utf8Path, std::uint64_t from, std::uint64_t to) {
  Close();
  const PlatformFileHandle opened = OpenFileForReading(utf8Path);
  if (opened == kNoPlatformFile) {
    return false;
  }
  if (!QueryFileSize(opened, fileSize)) {
    CloseFile(opened);
    return false;
  }
  file = opened;
  readFrom = from;
  unread = to > from ? to - from : 0;
  if (!buffer && bufferPool != nullptr) {
    std::lock_guard lock(bufferPool->mutex);
    auto& kept = bufferPool->kept;
    const auto fits = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.capacity >= blockSize; });
    if (fits != kept.end()) {
      buffer = std::move(fits->pages);
      capacity = fits->capacity;
      kept.erase(fits);
    }
  }
  if (!buffer) {
    // Zeroed by the system, so that a search past the text reads defined
    // bytes (a buffer used before holds text that was read).
    buffer = SystemPages(blockSize + kSlack);
    capacity = blockSize;
  }
  head = tail = scanFrom = 0;
  physicalLines = 0;
  endOfFile = false;
  atStart = from == 0;
  physical = {};
  joinedLine = false;
  return true;
}

void TextLineReader::Close() noexcept {
  if (file != kNoPlatformFile) {
    CloseFile(file);
    file = kNoPlatformFile;
  }
  endOfFile = true;
  head = tail = scanFrom = 0;
}

void TextLineReader::Release() noexcept {
  Close();
  GiveBackBuffer();
  std::string().swap(joined);
  std::string().swap(normalized);
  physical = {};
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
    SystemPages larger(capacity * 2 + kSlack);
    std::memcpy(larger.get(), buffer.get(), tail);
    buffer = std::move(larger);
    capacity *= 2;
  }
  // The first fill reads at least three bytes unless the file is shorter,
  // so that a byte-order mark is judged before any line is handed out.
  do {
    const std::size_t room = capacity - tail < unread ? capacity - tail : static_cast<std::size_t>(unread);
    const std::int64_t n = room == 0 ? 0 : ReadFileAt(file, buffer.get() + tail, room, readFrom);
    if (n > 0) {
      tail += static_cast<std::size_t>(n);
      unread -= static_cast<std::uint64_t>(n);
      readFrom += static_cast<std::uint64_t>(n);
    } else {
      endOfFile = true;
    }
  } while (!endOfFile && (tail == head || (atStart && tail < 3)));
  if (atStart) {
    atStart = false;
    if (tail >= 3 && std::memcmp(buffer.get(), "\xEF\xBB\xBF", 3) == 0) {
      head = scanFrom = 3;
    }
  }
}

std::vector<std::uint64_t> TextLineReader::ChunkStarts(const std::string& utf8Path, std::uint64_t size,
                                                       std::uint64_t chunkBytes, std::uint64_t shrinkBy) {
  std::vector<std::uint64_t> starts{0};
  if (chunkBytes == 0 || size <= chunkBytes) return starts;
  const PlatformFileHandle fd = OpenFileForReading(utf8Path);
  if (fd == kNoPlatformFile) return starts;
  struct Closing {
    PlatformFileHandle fd;
    ~Closing() { CloseFile(fd); }
  } closing{fd};
  // A line that starts before the bytes read is judged by its visible end:
  // a little is read before each cut, so that a cut can fall on its target.
  constexpr std::uint64_t kLookBack = 256;
  constexpr std::size_t kWindow = 64 * 1024;
  const auto window = std::make_unique<char[]>(kWindow);
  const auto partFrom = [&](std::uint64_t start) {
    return shrinkBy == 0 ? chunkBytes : std::max(chunkBytes, (size - start) / shrinkBy);
  };
  std::uint64_t target = partFrom(0);
  while (target < size) {
    const std::uint64_t firstFeed = target - 1;  // a cut at the byte after it
    std::uint64_t at = std::max(starts.back(), firstFeed > kLookBack ? firstFeed - kLookBack : 0);
    // The last byte of the line so far that is no blank, and that byte as it
    // was before the line's latest byte: a carriage return before the line
    // feed is trimmed with the blanks before it.
    char text = 0;
    char textBefore = 0;
    char previous = 0;
    bool cut = false;
    while (!cut && at < size) {
      const std::int64_t n =
          ReadFileAt(fd, window.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size - at)), at);
      if (n <= 0) return starts;
      for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        const char c = window[i];
        if (c != '\n') {
          textBefore = text;
          if (!IsBlank(c)) text = c;
          previous = c;
          continue;
        }
        const char last = previous == '\r' ? textBefore : text;
        const std::uint64_t next = at + i + 1;
        if (at + i >= firstFeed && last != 0 && last != '\\' && next < size) {
          starts.push_back(next);
          target = next + partFrom(next);
          cut = true;
          break;
        }
        text = textBefore = previous = 0;
      }
      if (!cut) at += static_cast<std::uint64_t>(n);
    }
    if (!cut) break;
  }
  return starts;
}

bool TextLineReader::IsContinued(std::string_view line) noexcept {
  return !line.empty() && line.back() == '\\' && std::memchr(line.data(), '\\', line.size() - 1) == nullptr;
}

std::size_t TextLineReader::FindLineFeed(std::size_t from) const noexcept {
  // Sixteen bytes at a time, reading up to kSlack bytes past the text: a
  // line feed found there does not count.
  for (; from < tail; from += 16) {
    const unsigned found = LineFeedBits(buffer.get() + from);
    if (found != 0) {
      const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(found));
      return at < tail ? at : tail;
    }
  }
  return tail;
}

// NextPhysical found no line feed in the text read so far.
bool TextLineReader::NextPhysicalSlow(std::string_view& line) {
  for (;;) {
    if (endOfFile) {
      if (head == tail) {
        return false;
      }
      line = std::string_view(buffer.get() + head, tail - head);
      head = scanFrom = tail;
      ++physicalLines;
      return true;
    }
    Fill();
    if (TakeLine<true>(line)) {
      return true;
    }
  }
}

void TextLineReader::Join() {
  joinedLine = true;
  joined.assign(physical);
  NormalizeLine(joined);
  joined.back() = ' ';
  std::string_view next;
  while (NextPhysical<true>(next)) {
    const std::size_t offset = joined.size();
    joined.append(next);
    joined.resize(offset + NormalizeLine(joined.data() + offset, next.size()));
    if (joined.size() == offset) {
      continue;  // an empty line inside a continuation is passed over
    }
    // Text before `offset` holds no backslash any more.
    if (!IsContinued(std::string_view(joined).substr(offset))) {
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

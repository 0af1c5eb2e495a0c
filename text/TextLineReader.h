#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/MemoryPages.h"
#include "platform/PlatformFile.h"
#include "text/CharacterClasses.h"

namespace Ovrin {

// The logical lines of an OBJ or MTL file, read in large blocks.
//
// Comment lines ("#" or "$" first), empty lines and lines of blanks are
// skipped; a line whose first backslash is its last character is joined with
// the next non-empty physical line, the backslash becoming a blank. A UTF-8
// byte-order mark at the start of the file is skipped.
//
// For speed, Next() hands out a plain line trimmed at both ends (blanks, tabs,
// one final carriage return) but otherwise untouched: for everything that
// splits a line on white space it reads exactly like the normalised line.
// Normalized() gives the line exactly as NormalizeLine and the joining make
// it, for statements that keep blanks. A joined line always comes normalised.
class TextLineReader {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  // Buffers given back by the readers that used it, for the next: the
  // readers of a file cut into many parts then map and clear fresh memory
  // about once per thread. They go back to the system with the pool, or at
  // Clear. Safe from several threads.
  class BufferPool {
   public:
    BufferPool() = default;
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;
    void Clear() noexcept;
    // Gives one buffer kept back to the system, for a reader that opens no
    // more.
    void LetGoOfOne() noexcept;

   private:
    friend class TextLineReader;
    struct Kept {
      SystemPages pages;
      std::size_t capacity;
    };
    std::mutex mutex;
    std::vector<Kept> kept;
  };

  // With a pool, the buffer is taken from it and given back to it.
  explicit TextLineReader(std::size_t blockSize = kBlockSize, BufferPool* pool = nullptr);
  ~TextLineReader();
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  static constexpr std::uint64_t kToTheEnd = UINT64_MAX;

  // Opens a regular file by its UTF-8 path; a directory, pipe or device
  // counts as a file that cannot be opened. Reads the bytes [from, to) only;
  // a part that starts past 0 has no byte-order mark.
  bool Open(const std::string& utf8Path, std::uint64_t from = 0, std::uint64_t to = kToTheEnd);
  // The size of the open file.
  std::uint64_t FileSize() const noexcept { return fileSize; }
  // Where to cut a file of fileSize bytes into parts of about chunkBytes each
  // that read, one after the other, exactly the lines of the whole: 0, then
  // offsets of physical lines before which no logical line continues (the
  // line before has text and does not end with a backslash), increasing.
  // With shrinkBy, a part is instead about the bytes from its start to the
  // end over shrinkBy, and never under chunkBytes: parts handed out in order
  // to threads grow smaller towards the end, so that the threads end close
  // together. Read from a descriptor of its own; just 0 when the file cannot
  // be read.
  static std::vector<std::uint64_t> ChunkStarts(const std::string& utf8Path, std::uint64_t fileSize,
                                                std::uint64_t chunkBytes, std::uint64_t shrinkBy = 0);
  void Close() noexcept;
  // Closes and gives the buffers back; the next Open makes them again.
  void Release() noexcept;

  // The next logical line, never empty, valid until the next call; false at
  // the end of the file. A read error ends the file. With kCountLines, which
  // every call on the open file must then have, LineNumber() says where the
  // line begins.
  template <bool kCountLines = false>
  bool Next(std::string_view& line) {
    for (;;) {
      if (!NextPhysical<kCountLines>(physical)) {
        return false;
      }
      std::string_view trimmed = physical;
      if (!trimmed.empty() && trimmed.back() == '\r') {
        trimmed.remove_suffix(1);
      }
      while (!trimmed.empty() && IsBlank(trimmed.front())) {
        trimmed.remove_prefix(1);
      }
      while (!trimmed.empty() && IsBlank(trimmed.back())) {
        trimmed.remove_suffix(1);
      }
      if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '$') {
        continue;  // blank, or a comment
      }
      if (trimmed.back() == '\\' && IsContinued(trimmed)) {
        joinedFrom = physicalLines;
        Join();
        if (joined.empty()) {
          continue;  // only a backslash before the end of the file
        }
        line = joined;
        return true;
      }
      joinedLine = false;
      line = trimmed;
      return true;
    }
  }
  // Calls visit(line) for every line Next() would give from here to the end.
  // The usual line (no blank at either end, no backslash at its end) is taken
  // straight from the buffer, line feeds found 64 bytes at a time across
  // lines; any other is left to Next(). With kCountLines, as for
  // Next<kCountLines>, LineNumber() says where the visited line begins.
  // A visit that returns false stops the walk after its line, the line and
  // its number still valid: ForEachLine then returns false, and a second call
  // goes on with the next line. True at the end of the file.
  template <bool kCountLines = false, class Visit>
  [[gnu::always_inline]] bool ForEachLine(Visit&& visit) {
    const auto goOn = [&](std::string_view visited) __attribute__((always_inline)) {
      if constexpr (std::is_void_v<decltype(visit(visited))>) {
        visit(visited);
        return true;
      } else {
        return visit(visited);
      }
    };
    std::string_view line;
    for (;;) {
      const char* const text = buffer.get();
      joinedLine = false;  // for every line taken from the buffer
      bool handOver = false;
      for (std::size_t window = head; window < tail && !handOver; window += 64) {
        std::uint64_t feeds = WindowBits<false>(text + window);
        if (tail - window < 64) feeds &= (std::uint64_t{1} << (tail - window)) - 1;
        for (; feeds != 0; feeds &= feeds - 1) {
          const std::size_t end = window + static_cast<std::size_t>(std::countr_zero(feeds));
          const char first = text[head];
          if (kEdges[static_cast<unsigned char>(first)] & kOddStart) [[unlikely]] {
            if (first == '#' || first == '$' || first == '\n') {
              head = end + 1;  // a comment, or empty
              if constexpr (kCountLines) ++physicalLines;
              continue;
            }
            handOver = true;  // for Next() to trim
            break;
          }
          // One past the text of the line, which holds a byte that is no
          // carriage return.
          const std::size_t last = text[end - 1] == '\r' ? end - 1 : end;
          if (kEdges[static_cast<unsigned char>(text[last - 1])] & kOddEnd) [[unlikely]] {
            handOver = true;  // for Next() to trim or join
            break;
          }
          const std::size_t start = head;
          head = end + 1;
          if constexpr (kCountLines) ++physicalLines;
          physical = std::string_view(text + start, end - start);
          if (!goOn(std::string_view(text + start, last - start))) [[unlikely]]
            return false;
        }
      }
      // The line at head is Next()'s: it reads on, trims and joins.
      scanFrom = head;
      if (!Next<kCountLines>(line)) return true;
      if (!goOn(line)) [[unlikely]]
        return false;
    }
  }
  // The words of line, runs of C white space separating them; with padded,
  // 64 bytes past the line may be read, as past every line but a joined one.
  [[gnu::always_inline]] static std::size_t CountWords(std::string_view line, bool padded) noexcept {
    std::size_t count = 0;
    std::uint64_t afterSpace = 1;
    std::size_t i = 0;
    for (; i < line.size() && (padded || line.size() - i >= 64); i += 64) {
      const std::uint64_t spaces = WindowBits<true>(line.data() + i);
      std::uint64_t starts = ~spaces & ((spaces << 1) | afterSpace);
      if (line.size() - i < 64) starts &= (std::uint64_t{1} << (line.size() - i)) - 1;
      count += static_cast<std::size_t>(std::popcount(starts));
      afterSpace = spaces >> 63;
    }
    for (; i < line.size(); ++i) {
      const std::uint64_t space = IsCSpace(line[i]) ? 1 : 0;
      count += ~space & afterSpace & 1;
      afterSpace = space;
    }
    return count;
  }
  std::string_view Normalized();
  // Whether 64 bytes past the end of the line Next() gave may be read: true
  // for every line but a joined one.
  bool Padded() const noexcept { return !joinedLine; }

  // With Next<true>: the 1-based physical line, counted from the start of the
  // part read, on which the line Next() gave begins; once Next() has said the
  // end, the physical lines of the whole part.
  std::uint64_t LineNumber() const noexcept { return joinedLine ? joinedFrom : physicalLines; }
  std::uint64_t LinesRead() const noexcept { return physicalLines; }

 private:
  // Room read past the text when searching it 64 bytes at a time.
  static constexpr std::size_t kSlack = 64;

  // What the first and last byte of a line say: whether it can be handed
  // out as it stands in the buffer.
  static constexpr unsigned char kOddStart = 1;  // blank, comment, carriage return, empty
  static constexpr unsigned char kOddEnd = 2;    // blank, backslash
  static constexpr auto kEdges = [] {
    std::array<unsigned char, 256> edges{};
    for (const char c : {' ', '\t', '#', '$', '\r', '\n'}) edges[static_cast<unsigned char>(c)] |= kOddStart;
    for (const char c : {' ', '\t', '\\'}) edges[static_cast<unsigned char>(c)] |= kOddEnd;
    return edges;
  }();

  // Bits of the line feeds, or with kSpaces of the C white space, among the
  // 64 bytes at p, the first the lowest; the buffer holds kSlack bytes past
  // the text for this.
  template <bool kSpaces>
  static std::uint64_t WindowBits(const char* p) noexcept {
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      __m128i found;
      if constexpr (kSpaces) {
        // '\t' to '\r', then the blank.
        const __m128i control = _mm_sub_epi8(chunk, _mm_set1_epi8('\t'));
        const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8('\r' - '\t')), control);
        found = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')), isControl);
      } else {
        found = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'));
      }
      bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(found))} << (16 * k);
    }
#else
    for (unsigned i = 0; i < 64; ++i) bits |= std::uint64_t{kSpaces ? IsCSpace(p[i]) : p[i] == '\n'} << i;
#endif
    return bits;
  }

  // Continues when its first backslash is its last character.
  static bool IsContinued(std::string_view line) noexcept;

  // Lines are counted one by one, which costs less than counting line feeds
  // in the text; the slow paths count whatever the caller asked.
  template <bool kCountLines>
  bool NextPhysical(std::string_view& line) {
    return (scanFrom < tail && TakeLine<kCountLines>(line)) || NextPhysicalSlow(line);
  }
  // The line up to the next line feed in the text read so far, if it has one.
  template <bool kCountLines>
  bool TakeLine(std::string_view& line) noexcept {
    const std::size_t end = FindLineFeed(scanFrom);
    if (end == tail) {
      scanFrom = tail;
      return false;
    }
    line = std::string_view(buffer.get() + head, end - head);
    head = scanFrom = end + 1;
    if constexpr (kCountLines) ++physicalLines;
    return true;
  }
  // Bits of the line feeds among the sixteen bytes at p (the first the
  // lowest); the buffer holds kSlack bytes past the text for this.
  static unsigned LineFeedBits(const char* p) noexcept {
#if defined(__SSE2__)
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
#else
    unsigned bits = 0;
    for (unsigned i = 0; i < 16; ++i) bits |= static_cast<unsigned>(p[i] == '\n') << i;
    return bits;
#endif
  }
  // Offset of the first line feed in [from, tail), or tail.
  std::size_t FindLineFeed(std::size_t from) const noexcept;
  bool NextPhysicalSlow(std::string_view& line);
  void Fill();
  void Join();

  // The buffer back to the pool, if any, or to the system.
  void GiveBackBuffer() noexcept;

  std::size_t blockSize;
  BufferPool* bufferPool;
  PlatformFileHandle file = kNoPlatformFile;
  std::uint64_t fileSize = 0;
  std::uint64_t readFrom = 0;  // the offset of the next read
  std::uint64_t unread = 0;    // bytes of the part still to read
  SystemPages buffer;
  std::size_t capacity = 0;
  std::size_t head = 0;      // start of the unread text
  std::size_t tail = 0;      // end of the text read so far
  std::size_t scanFrom = 0;  // where the search for the next line feed resumes
  bool endOfFile = true;
  bool atStart = true;
  std::string_view physical;  // the current line's first physical line
  bool joinedLine = false;
  std::uint64_t physicalLines = 0;  // read so far, with Next<true>
  std::uint64_t joinedFrom = 0;     // the line number of the joined line
  std::string joined;
  std::string normalized;
};

}  // namespace Ovrin

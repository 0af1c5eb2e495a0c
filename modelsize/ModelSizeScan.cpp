/*
 * Estimates a model's extents by mapping the file window by window and widening one box by the
 * vertex lines found in each. ScanModelSize calls ScanBoundingBox, which chooses between reading
 * everything and sampling, and passes each window to ScanVertexLines in a VertexScanState. That
 * state carries the box across windows and brings back the position from which an unsampled scan
 * continues. The helpers stop at `end`, since a window may cut a line or a number anywhere.
 */
#include "modelsize/ModelSizeScan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "modelsize/CoordinateNumber.h"
#include "modelsize/MappedFileView.h"
#include "modelsize/MappedWindow.h"
#include "platform/SystemMemoryInfo.h"
#include "text/CharacterClasses.h"
#include "text/DecimalDigits.h"

namespace Ovrin {

namespace {

constexpr std::uint64_t kUnsampledWindowMegabytes = 50;
constexpr std::uint64_t kDefaultPageSize = 4096;

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// High bit set in every byte of `word` that equals `byte`. Bits above the
// first match may be set falsely, so only the lowest set bit is to be used.
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) noexcept {
  // Matching bytes become zero, and subtracting one from zero sets the high bit; `& ~x` drops
  // bytes whose high bit was already set. The borrow is what falsifies higher bytes: in a search
  // for 0x0A, a 0x0B right after a match is flagged too.
  const std::uint64_t x = word ^ (kEachByte * byte);
  return (x - kEachByte) & ~x & kHighBits;
}

// The first line feed or carriage return in [p, end), or end.
inline const char* FindLineEnd(const char* p, const char* const end) noexcept {
#if defined(__SSE2__)
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  const __m128i carriageReturns = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int found =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeeds), _mm_cmpeq_epi8(bytes, carriageReturns)));
    if (found != 0) {
      return p + std::countr_zero(static_cast<unsigned>(found));
    }
    p += 16;
  }
#endif
  if constexpr (kLittleEndianWords) {
    while (end - p >= 8) {
      const std::uint64_t word = LoadEightBytes(p);
      const std::uint64_t found = BytesEqual(word, '\n') | BytesEqual(word, '\r');
      if (found != 0) {
        // The lowest bits hold the first byte, and the lowest bit of either mask is a true match,
        // so that of their union is too. A match in byte 2 sets bit 23, and 23 / 8 is 2.
        return p + std::countr_zero(found) / 8;
      }
      p += 8;
    }
  }
  while (p < end && !IsLineEnd(*p)) {
    ++p;
  }
  return p;
}

// Past the next line end: a line feed, a carriage return, or both in that order.
inline const char* SkipLine(const char* p, const char* const end) noexcept {
  // Most vertex lines end right after their last number.
  if (p < end && *p == '\n') {
    return p + 1;
  }
  p = FindLineEnd(p, end);
  if (p < end && *p++ == '\r' && p < end && *p == '\n') {
    ++p;
  }
  return p;
}

inline const char* SkipBlanks(const char* p, const char* const end) noexcept {
  while (p < end && IsBlank(*p)) {
    ++p;
  }
  return p;
}

inline const char* SkipWord(const char* p, const char* const end) noexcept {
  while (p < end && !IsBlankOrLineEnd(*p)) {
    ++p;
  }
  return p;
}

// Reads one coordinate word at p. Null when the word is empty or runs to the
// end of the range, where it may be cut short.
inline const char* ReadCoordinate(const char* p, const char* const end, float& value) noexcept {
  p = SkipBlanks(p, end);
  if (p == end || IsBlankOrLineEnd(*p)) {
    return nullptr;
  }
  // Text glued to the number is passed over, so "1.5abc" reads as 1.5. A word that touches `end`
  // is refused, as "12" could be the start of "123".
  p = SkipWord(ParseNumber(p, end, value), end);
  return p == end ? nullptr : p;
}

}  // namespace

float ParseFloatToken(const char* text, std::size_t length) {
  float value = 0.0F;
  if (text != nullptr) {
    const char* const end = text + length;
    while (text < end && *text == ' ') {
      ++text;
    }
    ParseNumber(text, end, value);
  }
  return value;
}

void ScanVertexLines(VertexScanState& state, std::uint64_t rangeStart, std::uint64_t rangeEnd) {
  rangeEnd = std::min(rangeEnd, state.available);
  if (state.data == nullptr || rangeStart >= rangeEnd) {
    return;
  }
  const char* const data = state.data;
  const char* const end = data + rangeEnd;
  const char* p = data + rangeStart;
  // At position 0 there is no earlier byte to look at, so the caller's flag decides; further on,
  // the byte before the range does.
  if (rangeStart == 0 ? !state.atLineStart : !IsLineEnd(p[-1])) {
    p = SkipLine(p, end);
  } else if (rangeStart == 0 && end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
    p += 3;  // the byte-order mark of a file written as UTF-8
  }
  BoundingBox& box = state.box;
  while (p < end) {
    p = SkipBlanks(p, end);
    const char* const word = p;
    p = SkipWord(p, end);
    if (p - word != 1 || *word != 'v') {
      p = SkipLine(p, end);
      continue;
    }
    float xyz[3];
    // `next` runs ahead while `p` stays just after the keyword, so a line with too few coordinates
    // is skipped from `p` and leaves the box untouched.
    const char* next = p;
    for (float& coordinate : xyz) {
      next = ReadCoordinate(next, end, coordinate);
      if (next == nullptr) {
        break;
      }
    }
    if (next == nullptr) {
      p = SkipLine(p, end);
      continue;
    }
    // Both tests are needed: the first vertex has to replace the inverted minimum and maximum
    // alike.
    for (int axis = 0; axis < 3; ++axis) {
      if (xyz[axis] < box.minimum[axis]) {
        box.minimum[axis] = xyz[axis];
      }
      if (xyz[axis] > box.maximum[axis]) {
        box.maximum[axis] = xyz[axis];
      }
    }
    p = next;
    state.resumePosition = static_cast<std::uint64_t>(p - data);
    p = SkipLine(p, end);
  }
}

bool ScanBoundingBox(const UTF16String& path, BoundingBox& box, std::uint64_t sampleBudget,
                     std::uint32_t pagesPerWindow, ModelSizeStatistics* statistics) {
  box = BoundingBox{};
  ModelSizeStatistics local;
  ModelSizeStatistics& stats = statistics != nullptr ? *statistics : local;
  stats = ModelSizeStatistics{};

  MappedFileView view;
  if (!view.Open(path)) {
    view.Close();
    return false;
  }
  std::uint64_t pageSize = QuerySystemMemoryInfo().pageSize;
  if (pageSize == 0) {
    pageSize = kDefaultPageSize;
  }
  const std::uint64_t windowBytes = std::max<std::uint32_t>(pagesPerWindow, 1U) * pageSize;
  const std::uint64_t fileSize = view.FileSize();
  std::uint64_t gap = 0;
  if (fileSize > sampleBudget) {
    // Windows larger than the whole budget still sample: one per gap.
    const std::uint64_t windowsInBudget = std::max<std::uint64_t>(sampleBudget / windowBytes, 1);
    // With 4096-byte pages, 4 per window and a 2 MiB budget, a 10 MiB file has 128 windows in
    // budget and a gap of 8 MiB / 128 = 65536 bytes. An excess smaller than the window count
    // divides to 0, and the file is then read whole.
    gap = (fileSize - sampleBudget) / windowsInBudget;
  }
  const bool sampled = gap != 0;
  if (sampled) {
    view.SetWindowSize(windowBytes);
  } else {
    view.SetWindowSizeMegabytes(kUnsampledWindowMegabytes);
  }
  stats.sampled = sampled;
  stats.windowSize = view.WindowSize();
  stats.gap = gap;

  VertexScanState state;
  MappedWindow window;
  std::uint64_t offset = 0;
  bool mapped = view.Map(offset, window);
  while (mapped) {
    state.data = window.data;
    state.available = window.available;
    state.atLineStart = offset == 0;
    state.resumePosition = window.available;
    ScanVertexLines(state, 0, window.available);
    ++stats.windowsMapped;
    stats.bytesScanned += window.available;

    std::uint64_t step = 0;
    if (sampled) {
      step = window.available + gap;
    } else {
      // Continuing right after the last vertex taken lets a vertex line cut by the window's end be
      // read again from its start; the overlap counts twice in bytesScanned.
      step = state.resumePosition != 0 ? state.resumePosition : window.available;
    }
    view.Unmap(window);
    // A wrapped offset would send the scan back toward the start of the file.
    if (step > std::numeric_limits<std::uint64_t>::max() - offset) {
      break;
    }
    offset += step;
    mapped = view.Map(offset, window);
  }
  view.Unmap(window);
  view.Close();
  box = state.box;
  return true;
}

void ScanModelSize(const UTF16String& path, float* const out) {
  if (out == nullptr) {
    return;
  }
  BoundingBox box;
  if (!ScanBoundingBox(path, box, kModelSizeSampleBudget, kModelSizePagesPerWindow)) {
    return;
  }
  for (int axis = 0; axis < 3; ++axis) {
    // A box from -2 to 3 gives 5; fabs matters only for a box that no vertex has widened, whose
    // difference is negative.
    const float extent = box.maximum[axis] - box.minimum[axis];
    out[axis] = std::fabs(extent);
  }
}

}  // namespace Ovrin

#include "modelsize/ModelSizeScan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/NumericConverter.h"
#include "modelsize/MappedFileView.h"
#include "modelsize/MappedWindow.h"
#include "platform/SystemMemoryInfo.h"

namespace Ovrin {

namespace {

constexpr std::uint64_t kUnsampledWindowMegabytes = 50;
constexpr std::uint64_t kDefaultPageSize = 4096;

// Digits are gathered in an integer while the value stays below 2^53, where
// every step of value * 10 + digit in double precision is exact too; beyond
// that the gathering goes on in double, rounding at each step.
constexpr std::uint64_t kExactMantissaLimit = ((std::uint64_t{1} << 53) - 9) / 10;
// An exponent this large is far out of range whatever the digit count, and
// capping it keeps a run of exponent digits from overflowing.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
constexpr std::int64_t kLowestExponent = -1021;
constexpr std::int64_t kHighestExponent = 1024;

constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool IsDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

inline bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// Blank, tab, line feed, carriage return.
inline bool IsWhiteSpace(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && ((std::uint64_t{0x100002600} >> byte) & 1U) != 0;
}

inline bool IsLineEnd(char c) noexcept { return c == '\n' || c == '\r'; }

// 10^n by repeated squaring; below 23 the powers are exact and the squaring
// would give the same values.
double PowerOfTen(std::uint64_t n) noexcept {
  if (n < std::size(kExactPowers)) {
    return kExactPowers[n];
  }
  double result = 1.0;
  double base = 10.0;
  while (n != 0) {
    if ((n & 1U) != 0) {
      result *= base;
    }
    n >>= 1U;
    if (n != 0) {
      base *= base;
    }
  }
  return result;
}

// Parses the number at the start of [p, end) and returns where it stopped.
const char* ParseNumber(const char* p, const char* const end, float& result) noexcept {
  while (p < end && *p == ' ') {
    ++p;
  }
  result = 0.0F;
  if (p == end) {
    return p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    if (++p == end) {
      return p;
    }
  }

  std::uint64_t mantissa = 0;
  double wide = 0.0;
  bool isWide = false;
  std::int64_t digits = 0;
  std::int64_t exponent = 0;
  const auto addDigit = [&](char c) {
    const auto digit = static_cast<unsigned>(c - '0');
    if (!isWide) {
      if (mantissa <= kExactMantissaLimit) {
        mantissa = mantissa * 10 + digit;
        return;
      }
      wide = static_cast<double>(mantissa);
      isWide = true;
    }
    wide = wide * 10.0 + static_cast<double>(digit);
  };

  for (; p < end && IsDigit(*p); ++p) {
    addDigit(*p);
    ++digits;
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p) {
      addDigit(*p);
      ++digits;
      --exponent;
    }
  }
  if (digits == 0) {
    return p;
  }
  double value = isWide ? wide : static_cast<double>(mantissa);
  if (negative) {
    value = -value;
  }

  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negativeExponent = false;
    if (p < end && (*p == '+' || *p == '-')) {
      negativeExponent = *p == '-';
      ++p;
    }
    std::int64_t written = 0;
    for (; p < end && IsDigit(*p); ++p) {
      if (written < kExponentCap) {
        written = written * 10 + (*p - '0');
      }
    }
    exponent += negativeExponent ? -written : written;
  }

  // A zero stays zero whatever its exponent (0 times an overflowed power
  // would be NaN); a decimal exponent past the double range saturates in the
  // direction of the value: huge keeps its sign, tiny becomes zero.
  if (value == 0.0) {
    result = NumericConverter::DoubleToFloat(value);
  } else if (exponent < kLowestExponent) {
    result = negative ? -0.0F : 0.0F;
  } else if (exponent > kHighestExponent) {
    result = negative ? -3.40282347e38F : 3.40282347e38F;
  } else if (exponent >= 0) {
    result = NumericConverter::DoubleToFloat(value * PowerOfTen(static_cast<std::uint64_t>(exponent)));
  } else {
    result = NumericConverter::DoubleToFloat(value / PowerOfTen(static_cast<std::uint64_t>(-exponent)));
  }
  return p;
}

// Past the next line end: a line feed, a carriage return, or both in that order.
inline const char* SkipLine(const char* p, const char* const end) noexcept {
  while (p < end && !IsLineEnd(*p)) {
    ++p;
  }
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
  while (p < end && !IsWhiteSpace(*p)) {
    ++p;
  }
  return p;
}

// Reads one coordinate word at p. Null when the word is empty or runs to the
// end of the range, where it may be cut short.
inline const char* ReadCoordinate(const char* p, const char* const end, float& value) noexcept {
  p = SkipBlanks(p, end);
  if (p == end || IsWhiteSpace(*p)) {
    return nullptr;
  }
  p = SkipWord(ParseNumber(p, end, value), end);
  return p == end ? nullptr : p;
}

}  // namespace

float ParseFloatToken(const char* text, std::size_t length) {
  float value = 0.0F;
  if (text != nullptr) {
    ParseNumber(text, text + length, value);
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
  if (rangeStart == 0 ? !state.atLineStart : !IsLineEnd(p[-1])) {
    p = SkipLine(p, end);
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
      step = state.resumePosition != 0 ? state.resumePosition : window.available;
    }
    view.Unmap(window);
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
    const float extent = box.maximum[axis] - box.minimum[axis];
    out[axis] = std::fabs(extent);
  }
}

}  // namespace Ovrin

#include "modelsize/ModelSizeScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/NumericConverter.h"
#include "modelsize/MappedFileView.h"
#include "modelsize/MappedWindow.h"
#include "platform/SystemMemoryInfo.h"
#include "text/CharacterClasses.h"
#include "text/DecimalDigits.h"

namespace Ovrin {

namespace {

constexpr std::uint64_t kUnsampledWindowMegabytes = 50;
constexpr std::uint64_t kDefaultPageSize = 4096;

constexpr std::int64_t kLowestExponent = -1021;
constexpr std::int64_t kHighestExponent = 1024;

// 10^n by repeated squaring; below 23 the powers are exact and the squaring
// would give the same values.
double PowerOfTen(std::uint64_t n) noexcept {
  if (n < std::size(kExactPowersOfTen)) {
    return kExactPowersOfTen[n];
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

constexpr bool kWordLoads = std::endian::native == std::endian::little;
constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// High bit set in every byte of `word` that equals `byte`. Bits above the
// first match may be set falsely, so only the lowest set bit is to be used.
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) noexcept {
  const std::uint64_t x = word ^ (kEachByte * byte);
  return (x - kEachByte) & ~x & kHighBits;
}

constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;

// The largest mantissa that `count` more digits keep below 2^53.
constexpr auto kMantissaLimits = [] {
  std::array<std::uint64_t, std::size(kIntegerPowersOfTen)> limits{};
  for (std::size_t count = 0; count < limits.size(); ++count) {
    limits[count] = (kExactLimit - kIntegerPowersOfTen[count]) / kIntegerPowersOfTen[count];
  }
  return limits;
}();

// Gathers the digits of the mantissa: value = value * 10 + digit for each one,
// in an integer while that stays exact in double precision (below 2^53), then
// in double.
class MantissaDigits {
 public:
  // Takes the run of digits at p and returns where it ends.
  const char* Take(const char* p, const char* const end) noexcept {
    if constexpr (kWordLoads) {
      while (end - p >= 8) {
        std::uint64_t values;
        const unsigned count = LeadingDigits(LoadEightBytes(p), values);
        if (count == 0) {
          return p;
        }
        if (!isWide && mantissa <= kMantissaLimits[count]) {
          mantissa = mantissa * kIntegerPowersOfTen[count] + LeadingDigitsValue(values, count);
        } else {
          for (unsigned i = 0; i < count; ++i) {
            Add(static_cast<unsigned>(p[i] - '0'));
          }
        }
        digits += count;
        p += count;
        if (count < 8) {
          return p;
        }
      }
    }
    for (; p < end && IsDecimalDigit(*p); ++p) {
      Add(static_cast<unsigned>(*p - '0'));
      ++digits;
    }
    return p;
  }

  std::int64_t Count() const noexcept { return digits; }
  double Value() const noexcept { return isWide ? wide : static_cast<double>(mantissa); }

 private:
  void Add(unsigned digit) noexcept {
    if (!isWide) {
      if (mantissa <= kMantissaLimits[1]) {
        mantissa = mantissa * 10 + digit;
        return;
      }
      wide = static_cast<double>(mantissa);
      isWide = true;
    }
    wide = wide * 10.0 + static_cast<double>(digit);
  }

  std::uint64_t mantissa = 0;
  double wide = 0.0;
  bool isWide = false;
  std::int64_t digits = 0;
};

// The common shape of a coordinate, fewer than 8 digits before and after the
// point with room to load both runs whole: the value is exact in an integer
// and gathered without a loop. False, with p left as it was, for anything
// else.
inline bool TakeShortDecimal(const char*& p, const char* const end, double& value, std::int64_t& exponent) noexcept {
  if constexpr (kWordLoads) {
    if (end - p < 17) {
      return false;
    }
    std::uint64_t integerValues;
    const unsigned integerDigits = LeadingDigits(LoadEightBytes(p), integerValues);
    if (integerDigits == 8 || p[integerDigits] != '.') {
      return false;
    }
    std::uint64_t fractionValues;
    const unsigned fractionDigits = LeadingDigits(LoadEightBytes(p + integerDigits + 1), fractionValues);
    if (fractionDigits == 8 || integerDigits + fractionDigits == 0) {
      return false;
    }
    std::uint64_t mantissa = integerDigits == 0 ? 0 : LeadingDigitsValue(integerValues, integerDigits);
    if (fractionDigits != 0) {
      mantissa = mantissa * kIntegerPowersOfTen[fractionDigits] + LeadingDigitsValue(fractionValues, fractionDigits);
    }
    value = static_cast<double>(mantissa);
    exponent = -static_cast<std::int64_t>(fractionDigits);
    p += integerDigits + 1 + fractionDigits;
    return true;
  } else {
    static_cast<void>(p);
    static_cast<void>(end);
    static_cast<void>(value);
    static_cast<void>(exponent);
    return false;
  }
}

// NumericConverter::DoubleToFloat, with the common case of a value that fits
// kept inline: there the conversion leaves the value as it is.
inline float Narrow(double value) noexcept {
  return std::fabs(value) <= static_cast<double>(FLT_MAX) ? static_cast<float>(value)
                                                          : NumericConverter::DoubleToFloat(value);
}

// Parses the number that starts at p, before `end`, and returns where it
// stopped.
const char* ParseNumber(const char* p, const char* const end, float& result) noexcept {
  result = 0.0F;
  if (p == end) {
    return p;
  }
  // Signs are as common as not in coordinates, so they are taken without a
  // branch. The value is scaled unsigned and the sign set last: rounding to
  // nearest is symmetric, so that gives what scaling the signed value would.
  const bool negative = *p == '-';
  p += static_cast<int>(negative || *p == '+');
  if (p == end) {
    return p;
  }

  double value = 0.0;
  std::int64_t exponent = 0;
  if (!TakeShortDecimal(p, end, value, exponent)) {
    MantissaDigits mantissa;
    p = mantissa.Take(p, end);
    if (p < end && *p == '.') {
      const std::int64_t before = mantissa.Count();
      p = mantissa.Take(p + 1, end);
      exponent = before - mantissa.Count();
    }
    if (mantissa.Count() == 0) {
      return p;
    }
    value = mantissa.Value();
  }

  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negativeExponent = false;
    if (p < end && (*p == '+' || *p == '-')) {
      negativeExponent = *p == '-';
      ++p;
    }
    std::int64_t written = 0;
    for (; p < end && IsDecimalDigit(*p); ++p) {
      if (written < kExponentCap) {
        written = written * 10 + (*p - '0');
      }
    }
    exponent += negativeExponent ? -written : written;
  }

  // A zero stays zero whatever its exponent (0 times an overflowed power
  // would be NaN); a decimal exponent past the double range saturates in the
  // direction of the value: huge keeps its sign, tiny becomes zero.
  float magnitude;
  if (value == 0.0 || exponent < kLowestExponent) {
    magnitude = 0.0F;
  } else if (exponent > kHighestExponent) {
    magnitude = 3.40282347e38F;
  } else if (exponent >= 0) {
    magnitude = Narrow(value * PowerOfTen(static_cast<std::uint64_t>(exponent)));
  } else {
    magnitude = Narrow(value / PowerOfTen(static_cast<std::uint64_t>(-exponent)));
  }
  result = std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) | (std::uint32_t{negative} << 31U));
  return p;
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
  if constexpr (kWordLoads) {
    while (end - p >= 8) {
      const std::uint64_t word = LoadEightBytes(p);
      const std::uint64_t found = BytesEqual(word, '\n') | BytesEqual(word, '\r');
      if (found != 0) {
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

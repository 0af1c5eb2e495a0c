#pragma once

#include <cmath>
#include <string_view>
#include <type_traits>

#include "framework/MathUtil.h"
#include "text/NumberScan.h"

namespace Ovrin {

// How a coordinate line was read, for an account of what it did not take.
struct VertexLineReading {
  int read = 0;                          // components read
  ScanStatus failure = ScanStatus::kOk;  // of the first one not read
  std::string_view rest;                 // the text after the last one read
};

// The value of a "v ", "vn " or "vt " line: up to three numbers after the
// keyword, each read where the previous one stopped. Whatever cannot be read
// is 0, and the first unreadable or out-of-range number ends the reading, so
// every coordinate line still yields one element and the indices of later
// faces stay aligned with the file. A "vt " line reads two numbers; its third
// component is always 0, and a two-component Value leaves it out. Values within MathUtil::kZEROTOLERANCE of 0 become 0.
// With kCheck, usual says whether every number wanted was read with nothing
// after them; ReadVertexLine says how an unusual line was read. Always
// inlined: where the reader calls it for every line, the keyword is known and
// the reading stays in registers.
template <class Value, bool kCheck = false>
[[gnu::always_inline]] inline Value ParseVertexLineInline(std::string_view line, std::string_view keyword,
                                                          bool* usual = nullptr) noexcept {
  double components[3] = {0.0, 0.0, 0.0};
  // As keyword.find("vt") would say, without a library search per line.
  bool texture = false;
  for (std::size_t i = 0; i + 1 < keyword.size(); ++i) texture |= keyword[i] == 'v' && keyword[i + 1] == 't';
  const int count = texture ? 2 : 3;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* p = begin + (keyword.size() <= line.size() ? keyword.size() : line.size());
  [[maybe_unused]] bool complete = true;
  // Unrolled, the components stay in registers.
#pragma GCC unroll 3
  for (int i = 0; i < count; ++i) {
    double value;
    ScanStatus status;
    const char* const stop = ScanDoubleAt(p, begin, end, value, status);
    if (status != ScanStatus::kOk) {
      if constexpr (kCheck) complete = false;
      break;
    }
    // MathUtil::IsEqual(value, 0.0, kZEROTOLERANCE), without its subtraction
    // and select.
    components[i] = std::fabs(value) <= MathUtil::kZEROTOLERANCE ? 0.0 : value;
    p = stop;
  }
  if constexpr (kCheck) *usual = complete && p == end;
  if constexpr (std::is_constructible_v<Value, double, double, double>) {
    return Value(components[0], components[1], components[2]);
  } else {
    return Value(components[0], components[1]);
  }
}

// How the numbers of a coordinate line were read, as ParseVertexLineInline
// reads them.
inline VertexLineReading ReadVertexLine(std::string_view line, std::string_view keyword) noexcept {
  VertexLineReading reading;
  const int count = keyword.find("vt") != std::string_view::npos ? 2 : 3;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* p = begin + (keyword.size() <= line.size() ? keyword.size() : line.size());
  for (; reading.read < count; ++reading.read) {
    double value;
    const char* const stop = ScanDoubleAt(p, begin, end, value, reading.failure);
    if (reading.failure != ScanStatus::kOk) break;
    p = stop;
  }
  reading.rest = std::string_view(p, static_cast<std::size_t>(end - p));
  return reading;
}

template <class Value>
Value ParseVertexLine(std::string_view line, std::string_view keyword) noexcept {
  return ParseVertexLineInline<Value>(line, keyword);
}

}  // namespace Ovrin

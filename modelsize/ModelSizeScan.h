#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/UTF16String.h"
#include "modelsize/BoundingBox.h"
#include "modelsize/ModelSizeStatistics.h"
#include "modelsize/VertexScanState.h"

namespace Ovrin {

// Files larger than this are sampled: windows spread evenly over the file that
// add up to about this many bytes.
inline constexpr std::uint64_t kModelSizeSampleBudget = 0x200000;
inline constexpr std::uint32_t kModelSizePagesPerWindow = 4;

// The extents of the box of the "v" positions of an OBJ file, |max - min| per
// axis in single precision, written to out[0..2]. Large files are sampled, so
// the result is an estimate. A file that cannot be opened leaves `out` as it
// was; an empty file throws FileException (error code 5). A file without any
// usable vertex gives infinite extents.
void ScanModelSize(const UTF16String& path, float* const out);

// The scan under ScanModelSize. False when the file cannot be opened; `box`
// starts from its inverted start values either way. `statistics`, when
// given, receives how the file was read.
bool ScanBoundingBox(const UTF16String& path, BoundingBox& box, std::uint64_t sampleBudget,
                     std::uint32_t pagesPerWindow, ModelSizeStatistics* statistics = nullptr);

// Widens state.box by every "v x y z" line of state.data[rangeStart, rangeEnd).
// The first, possibly partial, line is passed over unless it begins at the
// start of the file (where a UTF-8 byte-order mark is skipped) or right after
// a line end. A vertex whose z word is not
// followed by white space inside the range is not taken. Never reads outside
// the range.
void ScanVertexLines(VertexScanState& state, std::uint64_t rangeStart, std::uint64_t rangeEnd);

// Decimal text to float, independent of the locale:
//   blanks* [sign] digits* ["." digits*] [("e"|"E") [sign] digits*]
// with at least one digit before the exponent, else 0. Whatever follows the
// number is ignored. Decimal exponents beyond 1024 give the largest finite
// float of the number's sign, below -1021 a zero of that sign.
float ParseFloatToken(const char* text, std::size_t length);

}  // namespace Ovrin

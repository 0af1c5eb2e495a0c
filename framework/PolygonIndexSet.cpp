/*
 * Keeps a sequence of indices as runs, each knowing its position in the whole, so appending
 * usually just lengthens the last run and lookup is a binary search. Both ways of adding split
 * runs at the same points, so equal sequences compare equal run by run.
 */
#include "framework/PolygonIndexSet.h"

#include <algorithm>
#include <limits>

#include "framework/GeneralException.h"
#include "framework/NumericConverter.h"

namespace Ovrin {

void PolygonIndexSet::Add(std::uint32_t polygonIndex) {
  if (!runs.empty()) {
    Run& last = runs.back();
    // 64-bit sum: a run ending at the largest index must not wrap round to 0.
    if (static_cast<std::uint64_t>(last.first) + last.count == polygonIndex &&
        last.count < std::numeric_limits<std::uint32_t>::max()) {
      ++last.count;
      ++size;
      return;
    }
  }
  runs.push_back(Run{polygonIndex, 1, size});
  ++size;
}

void PolygonIndexSet::AddConsecutive(std::size_t first, std::size_t count) {
  if (count == 0) return;
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  constexpr std::uint32_t kLongest = std::numeric_limits<std::uint32_t>::max();
  // Checks the last index before anything changes; a sum that would wrap is replaced by the
  // largest size_t.
  NumericConverter::SizeToULong(count - 1 > kMost - first ? kMost : first + (count - 1));
  // At most 2^32 indices from here on: a run holds up to kLongest of them.
  auto next = static_cast<std::uint32_t>(first);
  // Needs 64 bits: first 0 with count 2^32 gives a run of 4294967295 indices and a second run
  // holding only index 4294967295.
  std::uint64_t left = count;
  if (!runs.empty()) {
    Run& last = runs.back();
    if (static_cast<std::uint64_t>(last.first) + last.count == first) {
      const auto taken = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kLongest - last.count));
      last.count += taken;
      next += taken;
      left -= taken;
    }
  }
  while (left != 0) {
    const auto taken = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kLongest));
    runs.push_back(Run{next, taken, size + (count - left)});
    next += taken;
    left -= taken;
  }
  size += count;
}

std::uint32_t PolygonIndexSet::At(std::size_t position) const {
  if (position >= size) throw GeneralException("Invalid index to PolygonIndexSet.");
  // The last run that starts at or before position holds it.
  const auto after =
      std::upper_bound(runs.begin(), runs.end(), position, [](std::size_t p, const Run& run) { return p < run.start; });
  // The first run starts at 0, so after is never begin().
  const Run& run = *(after - 1);
  // With runs 5-7 and 9-10, position 4 falls in the second, which starts at 3: 9 + (4 - 3) = 10.
  return run.first + static_cast<std::uint32_t>(position - run.start);
}

std::vector<std::uint32_t> PolygonIndexSet::ToVector() const {
  std::vector<std::uint32_t> all;
  all.reserve(size);
  for (const Run& run : runs) {
    for (std::uint32_t i = 0; i < run.count; ++i) all.push_back(run.first + i);
  }
  return all;
}

}  // namespace Ovrin

/*
 * Works out how the meshes' index lists lie in their source, which decides how the shared block
 * may be made. SpreadOf reduces a list to its range and whether it is consecutive, and ScanMesh
 * turns that into flags. ScanMesh writes just the slots of mesh m, so different meshes can be
 * scanned at once. CheckOnce may then add a flag, and FinishScan, which combines the slots of all
 * meshes, has to come last.
 */
#include "objects/OBJSliceStarts.h"

#include <algorithm>

namespace Ovrin {

namespace {

constexpr std::uint8_t kInOrder = 1;
constexpr std::uint8_t kInSlice = 2;
constexpr std::uint8_t kOnce = 4;  // or too small to be checked
constexpr std::uint8_t kToCheck = 8;

// indices, all in [start, start + indices.size()), name each element once.
bool EachOnce(std::span<const std::int32_t> indices, std::size_t start) {
  // One bit an element: the set stays in the cache for slices of millions.
  std::vector<std::uint64_t> seen((indices.size() + 63) / 64, 0);
  for (const std::int32_t index : indices) {
    // Below indices.size() only because the caller has established that the indices lie in the
    // slice; another index would fall outside the bit set.
    const std::size_t at = static_cast<std::size_t>(index) - start;
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    if ((seen[at / 64] & bit) != 0) return false;
    seen[at / 64] |= bit;
  }
  return true;
}

}  // namespace

OBJIndexSpread SpreadOf(std::span<const std::int32_t> indices) noexcept {
  OBJIndexSpread spread;
  if (indices.empty()) return spread;
  std::uint32_t apart = 0;
  const auto first = static_cast<std::uint32_t>(indices[0]);
  for (std::size_t at = 0; at < indices.size(); ++at) {
    const auto element = static_cast<std::uint32_t>(indices[at]);
    spread.least = std::min(spread.least, element);
    spread.greatest = std::max(spread.greatest, element);
    // Gathers differing bits instead of leaving early, which keeps the loop free of branches. From
    // 5, the list 5, 6, 7 leaves 0, while 5, 7, 6 leaves 1.
    apart |= element ^ (first + static_cast<std::uint32_t>(at));
  }
  spread.consecutive = apart == 0;
  return spread;
}

void ScanMesh(std::span<const std::int32_t> indices, const OBJIndexSpread& spread, std::size_t m,
              OBJSliceStarts& slices, std::uint8_t& kind, std::size_t checkFrom) noexcept {
  const std::size_t start = slices.starts[m];
  const bool none = indices.empty();
  // An empty mesh gets values that cannot change the minimum taken over later meshes.
  slices.leastAfter[m] = none ? SIZE_MAX : spread.least;
  slices.greatest[m] = none ? 0 : spread.greatest;
  const bool identity = none || (spread.consecutive && spread.least == start);
  const bool inSlice = none || (spread.least >= start && spread.greatest < start + indices.size());
  const bool once = identity || indices.size() <= checkFrom;
  kind = static_cast<std::uint8_t>((identity ? kInOrder : 0) | (inSlice ? kInSlice : 0) | (once ? kOnce : 0) |
                                   (!once && inSlice ? kToCheck : 0));
}

bool OnceToCheck(std::uint8_t kind) noexcept { return (kind & kToCheck) != 0; }

void CheckOnce(std::span<const std::int32_t> indices, std::size_t start, std::uint8_t& kind) {
  if (EachOnce(indices, start)) kind |= kOnce;
}

void FinishScan(OBJSliceStarts& slices, const std::vector<std::uint8_t>& kinds, std::size_t sourceSize) noexcept {
  slices.leastAfter.back() = sourceSize;
  // Runs backwards to carry the minimum along: leasts 0, 5, 3 with a source of 8 become 0, 3, 3,
  // 8.
  for (std::size_t m = kinds.size(); m-- > 0;) {
    slices.leastAfter[m] = std::min(slices.leastAfter[m], slices.leastAfter[m + 1]);
    const std::size_t count = slices.starts[m + 1] - slices.starts[m];
    slices.largest = std::max(slices.largest, count);
    if ((kinds[m] & kOnce) == 0) slices.largestRepeating = std::max(slices.largestRepeating, count);
  }
  const bool whole = slices.Total() == sourceSize;
  const auto all = [&](std::uint8_t flag) {
    return std::all_of(kinds.begin(), kinds.end(), [flag](std::uint8_t kind) { return (kind & flag) != 0; });
  };
  slices.identity = whole && all(kInOrder);
  slices.local = whole && all(kInSlice);
  std::size_t readBefore = 0;  // past the greatest element read so far
  for (std::size_t m = 0; m < kinds.size() && slices.behind; ++m) {
    slices.behind = readBefore <= slices.starts[m];
    // Empty slices are skipped, since their greatest of 0 would count as element 0 having been
    // read.
    if (slices.starts[m + 1] > slices.starts[m]) readBefore = std::max(readBefore, slices.greatest[m] + 1);
  }
}

}  // namespace Ovrin

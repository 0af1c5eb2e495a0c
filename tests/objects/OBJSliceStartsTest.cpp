#include "objects/OBJSliceStarts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace Ovrin {
namespace {

using Lists = std::vector<std::vector<std::int32_t>>;

// The scan as the hand-out runs it: every mesh, then the checks it leaves.
OBJSliceStarts Scan(const Lists& meshes, std::size_t sourceSize, std::size_t checkFrom) {
  const auto of = [](const std::vector<std::int32_t>& list) { return std::span<const std::int32_t>(list); };
  OBJSliceStarts slices = StartsOf(meshes, of);
  std::vector<std::uint8_t> kinds(meshes.size());
  for (std::size_t m = 0; m < meshes.size(); ++m)
    ScanMesh(meshes[m], SpreadOf(meshes[m]), m, slices, kinds[m], checkFrom);
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    if (OnceToCheck(kinds[m])) CheckOnce(meshes[m], slices.starts[m], kinds[m]);
  }
  FinishScan(slices, kinds, sourceSize);
  return slices;
}

// 0 .. count - 1 from the last down, from offset on.
std::vector<std::int32_t> Reversed(int count, int offset) {
  std::vector<std::int32_t> list(static_cast<std::size_t>(count));
  std::iota(list.rbegin(), list.rend(), offset);
  return list;
}

// Only a slice past the size checked that names some element twice counts
// as repeating; the set of elements seen spans several words, and elements
// 64 apart are told apart.
TEST(OBJSliceStarts, ASliceRepeatsOnlyWhereItNamesAnElementTwice) {
  std::vector<std::int32_t> repeatsAcrossWords = Reversed(130, 3);
  repeatsAcrossWords[0] = 3 + 65;  // 132 unused, 68 twice
  struct Case {
    const char* label;
    Lists meshes;
    std::size_t sourceSize;
    std::size_t checkFrom;
    bool local;
    std::size_t largestRepeating;
  };
  const std::vector<Case> cases = {
      {"each once, out of order", {{0, 1, 2}, {5, 3, 6, 4}}, 7, 3, true, 0},
      {"one named twice", {{0, 1, 2}, {3, 3, 6, 4}}, 7, 3, true, 4},
      {"one named twice, too small to check", {{0, 1, 2}, {3, 3, 6, 4}}, 7, 4, true, 0},
      {"in order", {{0, 1, 2}, {3, 4, 5, 6}}, 7, 0, true, 0},
      {"an element of the slice before", {{0, 1, 2}, {2, 3, 5, 4}}, 7, 3, false, 4},
      {"each once, across words", {{0, 1, 2}, Reversed(130, 3)}, 133, 3, true, 0},
      {"one named twice, 64 apart", {{0, 1, 2}, repeatsAcrossWords}, 133, 3, true, 130},
      {"every slice named twice in part", {{0, 0, 1}, {3, 4, 4, 5}}, 7, 2, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const OBJSliceStarts slices = Scan(c.meshes, c.sourceSize, c.checkFrom);
    EXPECT_EQ(slices.local, c.local);
    EXPECT_EQ(slices.largestRepeating, c.largestRepeating);
  }
}

}  // namespace
}  // namespace Ovrin

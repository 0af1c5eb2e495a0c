/*
 * Checks that PolygonIndexSet gives back the indices added to it, in order and with repeats, while
 * it stores them as runs of consecutive values. Sets are built with Add or AddConsecutive and read
 * through Size, At and ToVector, with a plain vector or a second set as the reference. Much of the
 * attention goes to the edges of runs: gaps, repeats, the largest 32-bit index and a run that is
 * full.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/FaceSegmentInfo.h"
#include "framework/GeneralException.h"
#include "framework/PolygonIndexSet.h"

namespace Ovrin {
namespace {

// Adds one index at a time, so the result can serve as the reference for AddConsecutive.
PolygonIndexSet Make(const std::vector<std::uint32_t>& indices) {
  PolygonIndexSet set;
  for (std::uint32_t index : indices) set.Add(index);
  return set;
}

TEST(PolygonIndexSet, KeepsTheIndicesInTheOrderAdded) {
  const std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  const std::vector<std::vector<std::uint32_t>> cases = {
      {},
      {7},
      {0, 1, 2, 3},
      {5, 6, 7, 2, 3, 9},
      {4, 4, 4},
      {3, 2, 1, 0},
      {10, 11, 20, 21, 22, 11, 12},
      // A run reaching the largest index must not continue at 0.
      {top - 1, top, 0, 1},
  };
  // The same sequence must come back both whole and position by position; the empty case also
  // covers a set to which nothing was added.
  for (const auto& indices : cases) {
    SCOPED_TRACE(::testing::PrintToString(indices));
    const PolygonIndexSet set = Make(indices);
    EXPECT_EQ(set.Size(), indices.size());
    EXPECT_EQ(set.IsEmpty(), indices.empty());
    EXPECT_EQ(set.ToVector(), indices);
    for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(set.At(i), indices[i]) << i;
  }
}

TEST(PolygonIndexSet, LongRunsAndManyRunsAnswerAtEverywhere) {
  PolygonIndexSet set;
  std::vector<std::uint32_t> expected;
  for (std::uint32_t i = 0; i < 100000; ++i) {
    // Gives 0, 1, 2, 5, 6, 7, 10 and so on: 33334 short runs, the last of a single index, 166665.
    // The million indices from 1000000 on then form one long run.
    const std::uint32_t index = (i / 3) * 5 + i % 3;  // runs of three with gaps
    set.Add(index);
    expected.push_back(index);
  }
  for (std::uint32_t i = 1000000; i < 2000000; ++i) {
    set.Add(i);
    expected.push_back(i);
  }
  ASSERT_EQ(set.Size(), expected.size());
  // A step of 997 keeps the test quick and, not being a multiple of 3, lands on the first, middle
  // and last index of the short runs.
  for (std::size_t i = 0; i < expected.size(); i += 997) ASSERT_EQ(set.At(i), expected[i]) << i;
  // The steps stop at position 1099691, so the last position, 1099999, is checked on its own.
  EXPECT_EQ(set.At(expected.size() - 1), 1999999U);
  EXPECT_EQ(set.ToVector(), expected);
}

// AddConsecutive is a shortcut: the set it gives must be the one Add gives,
// run for run, wherever the indices meet what the set holds already.
TEST(PolygonIndexSet, ConsecutiveIndicesAddedAtOnceGiveTheSetAddedOneByOne) {
  const std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::vector<std::uint32_t> before;
    std::uint32_t first;
    std::uint32_t count;
  };
  // The added range continues the last run, leaves a gap, overlaps it, lies before it or is empty.
  // Others end exactly at the largest index, or start at 0 after it, where the run must not carry
  // on.
  const std::vector<Case> cases = {
      {{}, 0, 0},        {{}, 0, 1},    {{}, 5, 1000},    {{1, 2, 3}, 4, 10},   {{1, 2, 3}, 5, 10},
      {{1, 2, 3}, 3, 2}, {{9}, 2, 3},   {{4}, 4, 1},      {{0, 1}, 2, 0},       {{top - 5}, top - 4, 5},
      {{}, top - 2, 3},  {{top}, 0, 3}, {{7, 8}, top, 1}, {{3, 8, 9}, 10, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before) + " then " + std::to_string(c.first) + " x " +
                 std::to_string(c.count));
    PolygonIndexSet atOnce = Make(c.before);
    PolygonIndexSet oneByOne = Make(c.before);
    atOnce.AddConsecutive(c.first, c.count);
    // The sum never wraps, as each range in the table ends at the largest index or below.
    for (std::uint32_t i = 0; i < c.count; ++i) oneByOne.Add(c.first + i);
    EXPECT_TRUE(atOnce == oneByOne);
    EXPECT_EQ(atOnce.Size(), oneByOne.Size());
    EXPECT_EQ(atOnce.ToVector(), oneByOne.ToVector());
    for (std::size_t i = 0; i < oneByOne.Size(); ++i) ASSERT_EQ(atOnce.At(i), oneByOne.At(i)) << i;
  }
}

TEST(PolygonIndexSet, ConsecutiveIndicesUpToTheLastOf32Bits) {
  // 2^32 itself does not fit in 32 bits, so the count is kept in 64.
  const std::uint64_t all = std::uint64_t{1} << 32;
  const std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  // Every 32-bit index at once is more than one run holds: it ends as
  // adding them one by one ends, the last index in a run of its own.
  PolygonIndexSet atOnce;
  atOnce.AddConsecutive(0, all);
  PolygonIndexSet nearlyAll;
  // Builds the expected set in steps: 0 to top - 2 at once, then top - 1, which fills the run to
  // its limit of 2^32 - 1 indices, then top, which has to open a second run.
  nearlyAll.AddConsecutive(0, top - 1);
  nearlyAll.Add(top - 1);
  nearlyAll.Add(top);
  EXPECT_TRUE(atOnce == nearlyAll);
  EXPECT_EQ(atOnce.Size(), all);
  EXPECT_EQ(atOnce.At(0), 0U);
  EXPECT_EQ(atOnce.At(all - 2), top - 1);
  EXPECT_EQ(atOnce.At(all - 1), top);
  // A full run continued: the rest starts a run of its own.
  PolygonIndexSet continued;
  // Covers 0 to top - 1, exactly a full run, so the one index added next cannot join it although
  // it is consecutive.
  continued.AddConsecutive(0, top);
  continued.AddConsecutive(top, 1);
  EXPECT_TRUE(continued == atOnce);

  // Indices past 32 bits are refused before anything is added.
  const std::vector<std::pair<std::size_t, std::size_t>> refused = {
      {top, 2}, {top - 1, 3}, {all, 1}, {0, all + 1}, {std::numeric_limits<std::size_t>::max(), 2}, {5, all * 4}};
  // Each range ends past 2^32. For the largest 64-bit first with count 2 the sum wraps to 1, so a
  // check on the sum alone would let it through; all * 4 would become 0 if cut to 32 bits.
  for (const auto& [first, count] : refused) {
    SCOPED_TRACE(std::to_string(first) + " x " + std::to_string(count));
    PolygonIndexSet set = Make({1, 2});
    EXPECT_THROW(set.AddConsecutive(first, count), GeneralException);
    EXPECT_TRUE(set == Make({1, 2}));
  }
}

TEST(PolygonIndexSet, AtPastTheEndThrows) {
  const PolygonIndexSet set = Make({1, 2});
  // Position 2 is the first past the end of a set of two; the largest value would wrap to 0 if the
  // lookup added 1 to it.
  for (std::size_t position : {std::size_t{2}, std::size_t{1000}, std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(position);
    try {
      set.At(position);
      ADD_FAILURE() << "no exception";
    } catch (const GeneralException& e) {
      EXPECT_EQ(e.Message().Str(), "Invalid index to PolygonIndexSet.");
    }
  }
}

// Length and order both count: a shorter prefix and the same indices reversed are unequal.
TEST(PolygonIndexSet, EqualityComparesTheSequence) {
  EXPECT_TRUE(Make({1, 2, 3}) == Make({1, 2, 3}));
  EXPECT_FALSE(Make({1, 2, 3}) == Make({1, 2}));
  EXPECT_FALSE(Make({1, 2}) == Make({2, 1}));
  // A set handed to a FaceSegmentInfo must read back from it with the same sequence.
  FaceSegmentInfo segment;
  segment.SetPolygonIndexSet(Make({4, 5}));
  EXPECT_EQ(segment.PolygonIndices().ToVector(), (std::vector<std::uint32_t>{4, 5}));
}

}  // namespace
}  // namespace Ovrin

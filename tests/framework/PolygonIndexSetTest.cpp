#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "framework/FaceSegmentInfo.h"
#include "framework/GeneralException.h"
#include "framework/PolygonIndexSet.h"

namespace Ovrin {
namespace {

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
    const std::uint32_t index = (i / 3) * 5 + i % 3;  // runs of three with gaps
    set.Add(index);
    expected.push_back(index);
  }
  for (std::uint32_t i = 1000000; i < 2000000; ++i) {
    set.Add(i);
    expected.push_back(i);
  }
  ASSERT_EQ(set.Size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); i += 997) ASSERT_EQ(set.At(i), expected[i]) << i;
  EXPECT_EQ(set.At(expected.size() - 1), 1999999U);
  EXPECT_EQ(set.ToVector(), expected);
}

TEST(PolygonIndexSet, AtPastTheEndThrows) {
  const PolygonIndexSet set = Make({1, 2});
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

TEST(PolygonIndexSet, EqualityComparesTheSequence) {
  EXPECT_TRUE(Make({1, 2, 3}) == Make({1, 2, 3}));
  EXPECT_FALSE(Make({1, 2, 3}) == Make({1, 2}));
  EXPECT_FALSE(Make({1, 2}) == Make({2, 1}));
  FaceSegmentInfo segment;
  segment.SetPolygonIndexSet(Make({4, 5}));
  EXPECT_EQ(segment.PolygonIndices().ToVector(), (std::vector<std::uint32_t>{4, 5}));
}

}  // namespace
}  // namespace Ovrin

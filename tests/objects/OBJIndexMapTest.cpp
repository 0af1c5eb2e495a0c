#include "objects/OBJIndexMap.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace Ovrin {
namespace {

using Indices = std::vector<std::int32_t>;

TEST(OBJIndexMap, EntersOnlyIndicesInRangeAndWithoutEntry) {
  OBJIndexMap map;
  map.Resize(4);
  EXPECT_TRUE(map.Enter(2, 0));
  EXPECT_TRUE(map.Enter(0, 1));
  struct Case {
    std::int32_t modelIndex;
    const char* why;
  };
  for (const Case& c : {Case{2, "entered already"}, Case{4, "past the end"}, Case{-1, "negative"}}) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(map.Enter(c.modelIndex, 7));
    EXPECT_EQ(map.Find(c.modelIndex), c.modelIndex == 2 ? 0u : OBJIndexMap::kNone);
  }
  EXPECT_EQ(map.Find(0), 1u);
  EXPECT_EQ(map.Find(1), OBJIndexMap::kNone);
  EXPECT_EQ(map.Entered(), (Indices{2, 0}));
}

TEST(OBJIndexMap, TakeEnteredHandsOverAnExactListAndForgetsTheEntries) {
  OBJIndexMap map;
  map.Resize(8);
  for (std::int32_t modelIndex : {5, 1, 6}) map.Enter(modelIndex, static_cast<std::uint32_t>(map.Entered().size()));

  const Indices taken = map.TakeEntered();
  EXPECT_EQ(taken, (Indices{5, 1, 6}));
  EXPECT_EQ(taken.capacity(), taken.size());
  EXPECT_TRUE(map.IsEmpty());
  for (std::int32_t modelIndex = 0; modelIndex < 8; ++modelIndex) {
    SCOPED_TRACE(modelIndex);
    EXPECT_EQ(map.Find(modelIndex), OBJIndexMap::kNone);
  }

  // The next mesh numbers its vertices from 0 again.
  EXPECT_TRUE(map.Enter(1, 0));
  EXPECT_EQ(map.Find(1), 0u);
  EXPECT_EQ(map.TakeEntered(), (Indices{1}));
  EXPECT_EQ(taken, (Indices{5, 1, 6}));
}

}  // namespace
}  // namespace Ovrin

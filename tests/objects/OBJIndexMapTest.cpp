#include "objects/OBJIndexMap.h"

#include <cstdint>
#include <vector>

#include "framework/GeneralException.h"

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

namespace Ovrin {
namespace {

// A map whose room follows the indices entered answers as one with room for
// the whole model, mesh after mesh, whichever way the indices go: up, down,
// around the last mesh's room, from both ends, out of range.
TEST(OBJIndexMap, RoomThatFollowsTheIndicesAnswersAsRoomForAll) {
  constexpr std::int32_t kModel = 200000;
  const std::vector<std::vector<std::int32_t>> meshes = {
      {5, 6, 7, 5, 8},
      {150000, 150001, 149999, 140000, 160000, 150000},
      {199999, 0, 199999, 100000},
      {-1, kModel, 3, kModel + 5, 3},
      {1000, 999, 998, 2000, 500, 1000},
      {},
      {70000, 70000 + 5000, 70000 - 5000, 71024, 68976},
  };
  OBJIndexMap all;
  all.Resize(kModel);
  OBJIndexMap following;
  following.Follow(kModel, kModel);
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    SCOPED_TRACE(m);
    for (const std::int32_t index : meshes[m]) {
      ASSERT_EQ(following.FindOrEnter(index, 10), all.FindOrEnter(index, 10)) << index;
    }
    for (const std::int32_t index : meshes[m]) EXPECT_EQ(following.Find(index), all.Find(index)) << index;
    EXPECT_FALSE(following.Overflowed());
    EXPECT_EQ(following.TakeEntered(), all.TakeEntered());
  }
}

// Mesh indices are 32 bits wide: an entry past them throws, whether it is a
// mesh's first or comes after others, and leaves the entries as they were.
TEST(OBJIndexMap, MeshIndexPast32BitsThrowsAndEntersNothing) {
  const std::size_t past = std::size_t{1} << 32;
  OBJIndexMap map;
  map.Follow(100, 100);
  EXPECT_THROW(map.FindOrEnter(7, past), GeneralException);
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.Find(7), OBJIndexMap::kNone);
  for (const std::int32_t index : {1, 2, 3}) map.FindOrEnter(index, 0);
  for (const std::size_t base : {past - 3, past, past * 2}) {
    SCOPED_TRACE(base);
    EXPECT_THROW(map.FindOrEnter(4, base), GeneralException);
    EXPECT_EQ(map.Find(4), OBJIndexMap::kNone);
    EXPECT_EQ(map.Entered(), (Indices{1, 2, 3}));
  }
  EXPECT_EQ(map.FindOrEnter(4, past - 5), 0xFFFFFFFEu);
  EXPECT_EQ(map.Entered(), (Indices{1, 2, 3, 4}));
}

// The room grows around the indices of the mesh at hand, never around those
// of a mesh before: one far from where the last mesh was used is no overflow.
TEST(OBJIndexMap, RoomMadeForOneMeshForgetsWhereTheMeshesBeforeWere) {
  OBJIndexMap map;
  map.Follow(1000000, 3000);
  for (const std::int32_t index : {10, 2000, 2500}) map.FindOrEnter(index, 0);
  map.Clear();
  const std::vector<std::int32_t> far = {900000, 901500, 902900, 900100};
  for (std::size_t i = 0; i < far.size(); ++i) {
    SCOPED_TRACE(far[i]);
    EXPECT_EQ(map.FindOrEnter(far[i], 0), i);
    EXPECT_FALSE(map.Overflowed());
  }
  EXPECT_EQ(map.FindOrEnter(899000, 0), OBJIndexMap::kNone);  // 3901 apart
  EXPECT_TRUE(map.Overflowed());
}

TEST(OBJIndexMap, RoomPastItsMostOverflowsAndEntersNothing) {
  OBJIndexMap map;
  map.Follow(100, 10);
  EXPECT_EQ(map.FindOrEnter(50, 0), 0u);
  EXPECT_EQ(map.FindOrEnter(59, 0), 1u);  // ten apart: the most
  EXPECT_FALSE(map.Overflowed());
  EXPECT_EQ(map.FindOrEnter(60, 0), OBJIndexMap::kNone);
  EXPECT_TRUE(map.Overflowed());
  EXPECT_EQ(map.Find(50), 0u);
  EXPECT_EQ(map.Entered(), (Indices{50, 59}));
  // The next mesh starts anew, wherever its indices are.
  map.Clear();
  EXPECT_FALSE(map.Overflowed());
  EXPECT_EQ(map.FindOrEnter(95, 0), 0u);
  EXPECT_EQ(map.FindOrEnter(99, 0), 1u);
  EXPECT_EQ(map.FindOrEnter(90, 0), 2u);
  EXPECT_FALSE(map.Overflowed());
}

}  // namespace
}  // namespace Ovrin

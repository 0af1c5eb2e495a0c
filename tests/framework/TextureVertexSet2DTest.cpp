/*
 * Exercises a set of 2D texture vertices whose AddVertex either appends blindly or, when asked to
 * check, returns the index of an equal vertex already held. Vertices can be added one by one,
 * handed over as a whole vector, or viewed as a slice of a block shared with other sets. The tests
 * follow indices through mixed checked and unchecked adds, since the check must know of vertices
 * however they arrived. They also watch the shared block's lifetime while sets stop viewing it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "framework/GeneralException.h"
#include "framework/TextureVertexSet2D.h"

namespace Ovrin {
namespace {

TEST(TextureVertexSet2D, WithoutCheckEveryVertexIsAppended) {
  TextureVertexSet2D set;
  EXPECT_EQ(set.AddVertex({0.5, 0.5}, false), 0U);
  EXPECT_EQ(set.AddVertex({0.5, 0.5}, false), 1U);
  EXPECT_EQ(set.AddVertex({1.0, 0.0}, false), 2U);
  EXPECT_EQ(set.VertexCount(), 3U);
  EXPECT_TRUE(set.VertexAt(2) == MeshTextureVertex2D(1.0, 0.0));
}

// A failed search appends and returns the new index, so the returned numbers show whether the set
// grew.
TEST(TextureVertexSet2D, WithCheckAnEqualHeldVertexIsReturned) {
  TextureVertexSet2D set;
  EXPECT_EQ(set.AddVertex({0.25, 0.75}, true), 0U);
  EXPECT_EQ(set.AddVertex({0.75, 0.25}, true), 1U);
  EXPECT_EQ(set.AddVertex({0.25, 0.75}, true), 0U);
  // Equality is that of the values: -0.0 equals 0.0, NaN equals nothing.
  EXPECT_EQ(set.AddVertex({0.0, -0.0}, true), 2U);
  EXPECT_EQ(set.AddVertex({-0.0, 0.0}, true), 2U);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A vertex with a NaN coordinate never matches, so the same one added twice takes indices 3 and
  // 4 even with the check on.
  EXPECT_EQ(set.AddVertex({nan, 0.0}, true), 3U);
  EXPECT_EQ(set.AddVertex({nan, 0.0}, true), 4U);
  EXPECT_EQ(set.VertexCount(), 5U);
}

TEST(TextureVertexSet2D, CheckSeesVerticesAddedWithoutCheckAndAnswersTheFirst) {
  TextureVertexSet2D set;
  set.AddVertex({1.0, 1.0}, false);
  set.AddVertex({2.0, 2.0}, false);
  set.AddVertex({1.0, 1.0}, false);
  // Equal vertices sit at 0 and 2 here, and the lowest index must be the answer.
  EXPECT_EQ(set.AddVertex({1.0, 1.0}, true), 0U);  // builds the index
  EXPECT_EQ(set.AddVertex({3.0, 3.0}, false), 3U);
  EXPECT_EQ(set.AddVertex({3.0, 3.0}, true), 3U);  // found through the kept index
  EXPECT_EQ(set.AddVertex({2.0, 2.0}, true), 1U);
  EXPECT_EQ(set.VertexCount(), 4U);
}

TEST(TextureVertexSet2D, ManyVerticesDeduplicate) {
  TextureVertexSet2D set;
  set.Reserve(20000);
  // The first round fills the set and the second must find all of it again. The second coordinate
  // repeats after 97 vertices, so i = 0 and i = 97 share 0.0 there and differ only in the first; a
  // match on one coordinate alone would return a wrong index.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 10000; ++i) {
      const MeshTextureVertex2D vertex(i * 0.001, (i % 97) * 0.01);
      ASSERT_EQ(set.AddVertex(vertex, true), static_cast<std::uint32_t>(i));
    }
  }
  EXPECT_EQ(set.VertexCount(), 10000U);
}

TEST(TextureVertexSet2D, TakenVerticesKeepTheirOrderAndAreSeenByTheCheck) {
  TextureVertexSet2D set(TextureVertexSet2D::Vertices{{0.5, 0.5}, {1.0, 0.0}, {0.5, 0.5}});
  EXPECT_EQ(set.VertexCount(), 3U);
  EXPECT_TRUE(set.VertexAt(1) == MeshTextureVertex2D(1.0, 0.0));
  EXPECT_TRUE(set.VertexAt(2) == MeshTextureVertex2D(0.5, 0.5));
  EXPECT_EQ(set.AddVertex({0.5, 0.5}, true), 0U);
  EXPECT_EQ(set.AddVertex({2.0, 2.0}, false), 3U);
}

// Sets of several meshes view slices of one block; a set added to makes the
// vertices its own and leaves the block, and the sets that view it, alone.
TEST(TextureVertexSet2D, SharedSlicesAreViewedUntilAddedTo) {
  auto block = std::make_shared<std::vector<MeshTextureVertex2D>>(
      std::vector<MeshTextureVertex2D>{{0.0, 0.0}, {0.5, 0.5}, {1.0, 0.0}, {0.5, 0.5}});
  // Observes the block without owning it, so expired() tells when the last owner has let go.
  const std::weak_ptr<std::vector<MeshTextureVertex2D>> alive = block;
  const std::span<const MeshTextureVertex2D> whole(*block);
  // The slices overlap: this set views block entries 1 and 2, the next one entries 1 to 3. A write
  // through either into the block would show up in the other.
  TextureVertexSet2D first(block, whole.subspan(1, 2));
  TextureVertexSet2D second(block, whole.subspan(1, 3));
  // Drops the test's own reference, leaving the two sets as the only owners.
  block.reset();
  ASSERT_FALSE(alive.expired());
  EXPECT_EQ(first.VertexCount(), 2U);
  EXPECT_TRUE(first.VertexAt(1) == MeshTextureVertex2D(1.0, 0.0));
  // The limit is the slice's length, not the block's: index 2 would be entry 3 of the block, which
  // exists but lies outside this set.
  EXPECT_THROW(first.VertexAt(2), GeneralException);
  // The check sees the viewed vertices.
  EXPECT_EQ(first.AddVertex({1.0, 0.0}, true), 1U);
  // The first vertex not found forces the set to copy its two viewed vertices, and the new one
  // follows them at index 2.
  EXPECT_EQ(first.AddVertex({0.25, 0.25}, true), 2U);
  EXPECT_EQ(first.AddVertex({0.25, 0.25}, true), 2U);
  EXPECT_EQ(first.AddVertex({0.5, 0.5}, false), 3U);
  ASSERT_EQ(first.VertexCount(), 4U);
  const MeshTextureVertex2D firstHolds[] = {{0.5, 0.5}, {1.0, 0.0}, {0.25, 0.25}, {0.5, 0.5}};
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(first.VertexAt(i) == firstHolds[i]) << i;
  ASSERT_EQ(second.VertexCount(), 3U);
  EXPECT_TRUE(second.VertexAt(2) == MeshTextureVertex2D(0.5, 0.5));
  EXPECT_FALSE(alive.expired());
  // Reserving is enough to make this set take its own copy, even before a vertex is added. The
  // first set left the block earlier, so this releases the last owner.
  second.Reserve(8);
  EXPECT_TRUE(alive.expired());  // no set views the block any more
  EXPECT_EQ(second.AddVertex({2.0, 2.0}, false), 3U);
  const MeshTextureVertex2D secondHolds[] = {{0.5, 0.5}, {1.0, 0.0}, {0.5, 0.5}, {2.0, 2.0}};
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(second.VertexAt(i) == secondHolds[i]) << i;
}

TEST(TextureVertexSet2D, VertexAtPastTheEndThrows) {
  TextureVertexSet2D set;
  set.AddVertex({0.0, 0.0}, false);
  try {
    set.VertexAt(1);
    // Reached only if VertexAt returns normally; the catch below then has nothing to handle and
    // the test still fails.
    FAIL() << "no exception";
  } catch (const GeneralException& e) {
    EXPECT_EQ(e.Message().Str(), "Invalid texture vertex index.");
  }
}

}  // namespace
}  // namespace Ovrin

/*
 * Checks how polygons are created, filled and destroyed, and how the slabs that small polygons are
 * carved from come and go. Polygons start at PolygonFactory, are read back through Read and
 * compared with Sequence values chosen so that a misplaced index shows. The slab tests note
 * PolygonMemory's counts first and compare against them at the end, so they hold whatever ran
 * earlier in the process. Polygons there are made on a thread that is joined before the checks,
 * since a slab still held by a running thread would count as live. Pointers from these threads are
 * raw, and each test calls Destroy itself.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/EditablePolygon.h"
#include "framework/GeneralException.h"
#include "framework/PolygonFactory.h"
#include "framework/PolygonMemory.h"

namespace Ovrin {
namespace {

using PolygonPtr = std::unique_ptr<EditablePolygon, PolygonDestroyer>;

std::vector<std::uint32_t> Sequence(std::uint32_t count, std::uint32_t first) {
  std::vector<std::uint32_t> values(count);
  std::iota(values.begin(), values.end(), first);
  return values;
}

// Turns a null array into an empty vector, so that a test can compare an array the polygon does
// not have with {} instead of reading through null.
std::vector<std::uint32_t> Read(const std::uint32_t* values, std::uint32_t count) {
  return values ? std::vector<std::uint32_t>(values, values + count) : std::vector<std::uint32_t>{};
}

// Runs the action and returns the text of the GeneralException it throws, so that a test compares
// whole messages. An action that throws nothing gives "no exception", which differs from the
// messages expected here and so fails the comparison. Exceptions of other types pass through to
// the test framework.
template <class Action>
std::string MessageOf(Action action) {
  try {
    action();
  } catch (const GeneralException& e) {
    return e.Message().Str();
  }
  return "no exception";
}

// One parameter set: the corner count and which optional arrays the polygon has room for.
struct Layout {
  std::uint32_t corners;
  bool normals;
  bool textures;
};

class PolygonLayout : public ::testing::TestWithParam<Layout> {};

// Having room for an array and having the array are different states: the first half checks a new
// polygon, the second the same polygon once its arrays are set.
TEST_P(PolygonLayout, KeepsEachKindOfIndexApart) {
  const Layout layout = GetParam();
  const std::uint32_t c = layout.corners;
  PolygonPtr polygon(PolygonFactory::Create(c, layout.normals, layout.textures));
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(polygon->VertexCount(), c);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(polygon->VertexIndices()) % alignof(std::uint32_t), 0U);
  // A new polygon reads as zeros in its vertex indices, before anything is set.
  EXPECT_EQ(Read(polygon->VertexIndices(), c), std::vector<std::uint32_t>(c, 0));
  // Room alone does not count as presence: even a layout with normals and textures reports
  // neither, and returns null for both, until they are set.
  EXPECT_FALSE(polygon->HasNormals());
  EXPECT_FALSE(polygon->HasTextureVertices());
  EXPECT_EQ(polygon->NormalIndices(), nullptr);
  EXPECT_EQ(polygon->TextureVertexIndices(), nullptr);

  // The three ranges stay apart even at 5000 corners: vertices end at 5099, normals run from
  // 200000 to 204999 and textures start at 3000000. An index read from the wrong array therefore
  // cannot match.
  const auto vertices = Sequence(c, 100);
  const auto normals = Sequence(c, 200000);
  const auto textures = Sequence(c, 3000000);
  const std::uint32_t setIndex = 0;
  polygon->SetVertexIndices(c, vertices.data());
  // Textures go in before normals. If an array's place depended on which arrays were set so far,
  // instead of on the room made at creation, the normals would land on the textures and the reads
  // below would differ.
  if (layout.textures) polygon->SetTextureVertexIndices(1, 1, &setIndex, c, textures.data());
  if (layout.normals) polygon->SetNormalIndices(c, normals.data());

  EXPECT_EQ(Read(polygon->VertexIndices(), c), vertices);
  EXPECT_EQ(polygon->HasNormals(), layout.normals);
  EXPECT_EQ(polygon->HasTextureVertices(), layout.textures);
  // Without room the getter must still return null, which Read turns into the empty vector
  // expected here.
  EXPECT_EQ(Read(polygon->NormalIndices(), c), layout.normals ? normals : std::vector<std::uint32_t>{});
  EXPECT_EQ(Read(polygon->TextureVertexIndices(), c), layout.textures ? textures : std::vector<std::uint32_t>{});
}

// Made with its indices in one step, a polygon answers as one made and then
// set; its arrays may be set again.
TEST_P(PolygonLayout, MadeWithItsIndicesAnswersAsOneSetAfterwards) {
  const Layout layout = GetParam();
  const std::uint32_t c = layout.corners;
  const auto vertices = Sequence(c, 100);
  const auto normals = Sequence(c, 200000);
  const auto textures = Sequence(c, 3000000);
  // A null normal or texture array means the polygon is made without that kind, while the vertex
  // array is required.
  PolygonPtr polygon(PolygonFactory::CreateWithIndices(c, vertices.data(), layout.normals ? normals.data() : nullptr,
                                                       layout.textures ? textures.data() : nullptr));
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(polygon->VertexCount(), c);
  EXPECT_EQ(Read(polygon->VertexIndices(), c), vertices);
  EXPECT_EQ(polygon->HasNormals(), layout.normals);
  EXPECT_EQ(polygon->HasTextureVertices(), layout.textures);
  EXPECT_EQ(Read(polygon->NormalIndices(), c), layout.normals ? normals : std::vector<std::uint32_t>{});
  EXPECT_EQ(Read(polygon->TextureVertexIndices(), c), layout.textures ? textures : std::vector<std::uint32_t>{});
  // Replaces the textures of a finished polygon and then reads the normals again, to show that a
  // second write stays inside its own array.
  if (layout.textures) {
    const auto other = Sequence(c, 7);
    const std::uint32_t setIndex = 0;
    polygon->SetTextureVertexIndices(1, 1, &setIndex, c, other.data());
    EXPECT_EQ(Read(polygon->TextureVertexIndices(), c), other);
    EXPECT_EQ(Read(polygon->NormalIndices(), c), layout.normals ? normals : std::vector<std::uint32_t>{});
  }
}

// From 342 corners with three arrays, 512 with two and 1024 with one, a
// polygon is too large for a slab and is allocated on its own.
const Layout kLayouts[] = {
    {1, false, false},    {3, false, false},  {3, true, false},     {3, false, true},    {3, true, true},
    {4, true, true},      {5, false, true},   {341, true, true},    {342, true, true},   {1023, false, false},
    {1024, false, false}, {1000, true, true}, {2000, false, false}, {2000, false, true}, {5000, true, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PolygonLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& param) {
                           // Test names must be unique and made of letters, digits and
                           // underscores, so the layout is spelled out: {3, true, false} becomes
                           // Corners3Normals.
                           return "Corners" + std::to_string(param.param.corners) +
                                  (param.param.normals ? "Normals" : "") + (param.param.textures ? "Textures" : "");
                         });

// The calls throw before a polygon is returned, so there is no pointer to keep or destroy.
TEST(PolygonFactory, CreateWithIndicesRejectsWhatThePolygonCannotHold) {
  const std::uint32_t indices[] = {1, 2, 3};
  EXPECT_EQ(MessageOf([&] { PolygonFactory::CreateWithIndices(0, indices, nullptr, nullptr); }),
            "A polygon needs at least one corner.");
  // Normals are given here, so the message must come from the missing vertex array alone.
  EXPECT_EQ(MessageOf([&] { PolygonFactory::CreateWithIndices(3, nullptr, indices, nullptr); }),
            "Cannot set vertex indices from a null array.");
}

// The overload that takes only a corner count makes room for both optional arrays; had it not, the
// setters below would throw.
TEST(PolygonFactory, CreateWithoutLayoutHasRoomForEverything) {
  PolygonPtr polygon(PolygonFactory::Create(3));
  const std::uint32_t indices[] = {7, 8, 9};
  const std::uint32_t setIndex = 0;
  polygon->SetNormalIndices(3, indices);
  polygon->SetTextureVertexIndices(1, 1, &setIndex, 3, indices);
  EXPECT_EQ(Read(polygon->NormalIndices(), 3), Read(indices, 3));
  EXPECT_EQ(Read(polygon->TextureVertexIndices(), 3), Read(indices, 3));
}

TEST(PolygonFactory, RejectsWhatThePolygonCannotHold) {
  EXPECT_EQ(MessageOf([] { PolygonFactory::Create(0); }), "A polygon needs at least one corner.");
  EXPECT_EQ(MessageOf([] { PolygonFactory::Create(0, false, false); }), "A polygon needs at least one corner.");

  // One polygon without optional room and one with all of it: bare serves the two "no room" cases,
  // full the others, where room must not be the reason for the refusal.
  PolygonPtr bare(PolygonFactory::Create(3, false, false));
  PolygonPtr full(PolygonFactory::Create(3, true, true));
  const std::uint32_t indices[] = {1, 2, 3, 4};
  const std::uint32_t setZero = 0;
  const std::uint32_t setOne = 1;
  const std::uint32_t twoSets[] = {0, 1};
  struct Case {
    const char* what;
    std::function<void()> action;
    std::string message;
  };
  // Each case breaks a single requirement and keeps the other arguments valid, so the message
  // shows which check refused the call. The count 0 is refused like any other count that is not 3.
  const std::vector<Case> cases = {
      {"vertex count", [&] { full->SetVertexIndices(4, indices); },
       "Cannot set vertex indices: 4 indices given for a polygon of 3 corners."},
      {"normal count", [&] { full->SetNormalIndices(2, indices); },
       "Cannot set normal indices: 2 indices given for a polygon of 3 corners."},
      {"texture count", [&] { full->SetTextureVertexIndices(1, 1, &setZero, 0, indices); },
       "Cannot set texture vertex indices: 0 indices given for a polygon of 3 corners."},
      {"no room for normals", [&] { bare->SetNormalIndices(3, indices); },
       "Cannot set normal indices: the polygon has no room for them."},
      {"no room for textures", [&] { bare->SetTextureVertexIndices(1, 1, &setZero, 3, indices); },
       "Cannot set texture vertex indices: the polygon has no room for them."},
      {"two sets", [&] { full->SetTextureVertexIndices(2, 1, twoSets, 3, indices); },
       "Cannot set texture vertex indices: only one set (index 0) of dimension 1 is supported."},
      {"dimension 2", [&] { full->SetTextureVertexIndices(1, 2, &setZero, 3, indices); },
       "Cannot set texture vertex indices: only one set (index 0) of dimension 1 is supported."},
      {"set index 1", [&] { full->SetTextureVertexIndices(1, 1, &setOne, 3, indices); },
       "Cannot set texture vertex indices: only one set (index 0) of dimension 1 is supported."},
      {"null set indices", [&] { full->SetTextureVertexIndices(1, 1, nullptr, 3, indices); },
       "Cannot set texture vertex indices: only one set (index 0) of dimension 1 is supported."},
      {"null vertices", [&] { full->SetVertexIndices(3, nullptr); }, "Cannot set vertex indices from a null array."},
      {"null normals", [&] { full->SetNormalIndices(3, nullptr); }, "Cannot set normal indices from a null array."},
      {"null textures", [&] { full->SetTextureVertexIndices(1, 1, &setZero, 3, nullptr); },
       "Cannot set texture vertex indices from a null array."},
  };
  // The cases run in turn on the same two polygons, so the checks after the loop cover all the
  // refused calls together.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MessageOf(c.action), c.message);
  }
  // A rejected call changes nothing.
  EXPECT_FALSE(full->HasNormals());
  EXPECT_FALSE(full->HasTextureVertices());
  // Still the zeros from creation: had the refused call with 4 indices copied before checking its
  // count, this would read 1, 2, 3.
  EXPECT_EQ(Read(full->VertexIndices(), 3), std::vector<std::uint32_t>(3, 0));
}

// Every count a slab holds, with every layout, made one after another on a
// fresh thread: each polygon takes exactly its header and arrays, so that
// neighbours in a slab lie end to end, and none writes into another.
TEST(PolygonFactory, PolygonsOfEveryCountAndLayoutKeepTheirIndicesNextToEachOther) {
  // What was asked of one polygon, kept beside its pointer so that the checks can rebuild the
  // expected contents after the maker thread has ended.
  struct Made {
    EditablePolygon* polygon;
    std::uint32_t corners;
    bool roomForNormals, roomForTextures, normalsSet, texturesSet;
    std::uint32_t first;  // vertex i is first + i, normal first + 1024 + i, texture first + 2048 + i
    // The size a polygon must take: four bytes of header and four for each index it has room for,
    // set or not. Three corners with both optional arrays give 4 * (1 + 3 * 3) = 40; 341 such
    // corners give 4096 and 342 give 4108.
    std::size_t Bytes() const {
      return 4 * (1 + std::size_t{corners} * (1 + std::size_t{roomForNormals} + std::size_t{roomForTextures}));
    }
  };
  const std::size_t before = PolygonMemory::LiveSlabCount();
  std::vector<Made> made;
  std::thread maker([&] {
    const std::uint32_t setIndex = 0;
    for (std::uint32_t c = 1; c <= 1023; ++c) {
      // The two bits of room go through the four layouts: bit 0 is room for normals, bit 1 room
      // for textures.
      for (int room = 0; room < 4; ++room) {
        // Each polygon gets 4096 values of its own. With at most 1023 corners its arrays use first
        // to first + 1022, first + 1024 to first + 2046 and first + 2048 to first + 3070, so no
        // value occurs twice and a write into a neighbour shows. The last of the 4092 polygons
        // stays near 16.8 million, well within 32 bits.
        Made m{nullptr, c, (room & 1) != 0, (room & 2) != 0, false, false, std::uint32_t(made.size()) * 4096};
        const auto vertices = Sequence(c, m.first);
        const auto normals = Sequence(c, m.first + 1024);
        const auto textures = Sequence(c, m.first + 2048);
        // Even counts are made with their indices in one step and odd counts are made first and
        // set afterwards, so that both ways of making a polygon mix within the same slabs.
        if (c % 2 == 0) {
          m.polygon = PolygonFactory::CreateWithIndices(c, vertices.data(), m.roomForNormals ? normals.data() : nullptr,
                                                        m.roomForTextures ? textures.data() : nullptr);
          m.normalsSet = m.roomForNormals;
          m.texturesSet = m.roomForTextures;
        } else {
          // Room left unset on some: its flags and arrays are still its own.
          m.polygon = PolygonFactory::Create(c, m.roomForNormals, m.roomForTextures);
          m.polygon->SetVertexIndices(c, vertices.data());
          // Among the odd counts, multiples of 3 leave the normals unset and multiples of 5 the
          // textures: 9 corners get only textures, 25 only normals and 15 neither.
          m.normalsSet = m.roomForNormals && c % 3 != 0;
          m.texturesSet = m.roomForTextures && c % 5 != 0;
          if (m.texturesSet) m.polygon->SetTextureVertexIndices(1, 1, &setIndex, c, textures.data());
          if (m.normalsSet) m.polygon->SetNormalIndices(c, normals.data());
        }
        made.push_back(m);
      }
    }
  });
  maker.join();
  // Clears the offset inside a slab. Slabs are aligned to their size, so two addresses with equal
  // masked values lie in the same slab.
  constexpr auto kSlabMask = ~static_cast<std::uintptr_t>(PolygonMemory::kSlabSize - 1);
  std::uintptr_t previousAt = 0;
  std::size_t previousBytes = 0;
  std::size_t endToEnd = 0;
  // The loop must follow the order of creation, because the address check compares each polygon
  // with the one carved just before it.
  for (const Made& m : made) {
    SCOPED_TRACE(std::to_string(m.corners) + " corners, room " + std::to_string(m.roomForNormals) +
                 std::to_string(m.roomForTextures) + ", set " + std::to_string(m.normalsSet) +
                 std::to_string(m.texturesSet));
    ASSERT_EQ(m.polygon->VertexCount(), m.corners);
    ASSERT_EQ(m.polygon->HasNormals(), m.normalsSet);
    ASSERT_EQ(m.polygon->HasTextureVertices(), m.texturesSet);
    ASSERT_EQ(Read(m.polygon->VertexIndices(), m.corners), Sequence(m.corners, m.first));
    ASSERT_EQ(Read(m.polygon->NormalIndices(), m.corners),
              m.normalsSet ? Sequence(m.corners, m.first + 1024) : std::vector<std::uint32_t>{});
    ASSERT_EQ(Read(m.polygon->TextureVertexIndices(), m.corners),
              m.texturesSet ? Sequence(m.corners, m.first + 2048) : std::vector<std::uint32_t>{});
    // The next polygon carved from a slab follows at once, in this slab or a fresh one.
    const std::size_t bytes = m.Bytes();
    // Larger polygons do not come from a slab. Skipping them without touching previousAt leaves
    // the last slab polygon as the neighbour of the next one.
    if (bytes > PolygonMemory::kLargestSlabBlock) continue;
    const auto at = reinterpret_cast<std::uintptr_t>(m.polygon);
    // The first slab polygon has no predecessor, and one that opened a new slab has no fixed
    // distance to the last, so neither is compared.
    if (previousAt != 0 && (at & kSlabMask) == (previousAt & kSlabMask)) {
      ASSERT_EQ(at - previousAt, previousBytes);
      ++endToEnd;
    }
    previousAt = at;
    previousBytes = bytes;
  }
  // Keeps the distance check from passing without having run. Of the 4092 polygons 1023 + 2 * 511
  // + 341 = 2386 fit in a slab, and more than 2046 of them must have been found directly behind
  // their predecessor.
  EXPECT_GT(endToEnd, made.size() / 2);
  // The fixed seed gives the same order of destruction on each run, so a failure can be repeated.
  std::shuffle(made.begin(), made.end(), std::mt19937(7));
  for (const Made& m : made) m.polygon->Destroy();
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before);
}

// A helper that keeps posted work until told to run it; refuses when full.
class HeldWork final : public PolygonMemory::Helper {
 public:
  // The capacity is the number of works held at once; 0 makes a helper that refuses everything.
  explicit HeldWork(std::size_t capacity) : room(capacity) {}
  // Returning false tells the poster that the work was not taken and will not run. There is no
  // lock: the tests use a helper on the maker thread and touch it elsewhere only after the join.
  bool Post(void (*work)(void*), void* context) noexcept override {
    if (held.size() == room) return false;
    held.push_back({work, context});
    return true;
  }
  // Runs the held work in the order posted, on the calling thread. Work must not post to this
  // helper while it runs, since growing the vector would invalidate the loop's iterators.
  void RunAll() {
    for (const auto& [work, context] : held) work(context);
    held.clear();
  }
  std::size_t Posted() const noexcept { return held.size(); }

 private:
  std::size_t room;
  std::vector<std::pair<void (*)(void*), void*>> held;
};

// Polygons made on a thread of their own, so that no slab stays with the
// thread that checks the count; with a helper, every other slab's work runs
// at once and the rest is held, run after the thread has ended.
std::vector<EditablePolygon*> CreateOnAnotherThread(std::uint32_t count, HeldWork* helper = nullptr) {
  std::vector<EditablePolygon*> polygons;
  std::thread maker([&] {
    if (helper != nullptr) PolygonMemory::SetHelper(helper);
    polygons.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      // Corner counts cycle through 3 to 8, normals have room on every second polygon and textures
      // on every third. ExpectIntact repeats the corner formula, so the two must change together.
      const std::uint32_t corners = 3 + i % 6;
      EditablePolygon* polygon = PolygonFactory::Create(corners, i % 2 == 0, i % 3 == 0);
      // Starting values lie 16 apart and a polygon has at most 8 corners, so no two polygons share
      // a vertex index.
      const auto values = Sequence(corners, i * 16);
      polygon->SetVertexIndices(corners, values.data());
      polygons.push_back(polygon);
      // Two works must be waiting before they run, so a helper with room for only one never gets
      // here and keeps its work until the caller runs it after the join.
      if (helper != nullptr && helper->Posted() == 2) helper->RunAll();
    }
  });
  maker.join();
  return polygons;
}

// Works out the expected contents from a polygon's position, so the vector must still be in the
// order of creation: call it before any shuffle. A failed ASSERT leaves this function only, and
// the calling test goes on to its own clean-up.
void ExpectIntact(const std::vector<EditablePolygon*>& polygons) {
  for (std::uint32_t i = 0; i < polygons.size(); ++i) {
    const std::uint32_t corners = 3 + i % 6;
    ASSERT_EQ(polygons[i]->VertexCount(), corners) << i;
    ASSERT_EQ(Read(polygons[i]->VertexIndices(), corners), Sequence(corners, i * 16)) << i;
  }
}

TEST(PolygonFactory, SlabsAreReturnedOnceTheirLastPolygonIsDestroyedInAnyOrder) {
  const std::size_t before = PolygonMemory::LiveSlabCount();
  // Some 42 bytes a polygon, seven slabs' worth: many slabs, all alive while
  // their polygons are.
  std::vector<EditablePolygon*> polygons =
      CreateOnAnotherThread(static_cast<std::uint32_t>(8 * PolygonMemory::kSlabSize / 48));
  // Over six polygons the sizes are 40, 20, 44, 52, 60 and 36 bytes, 42 on average, so 8 *
  // kSlabSize / 48 of them fill about 8 * 42 / 48 = 7 slabs. Asking for more than 5 leaves some
  // slack.
  EXPECT_GT(PolygonMemory::LiveSlabCount(), before + 5);
  ExpectIntact(polygons);
  std::shuffle(polygons.begin(), polygons.end(), std::mt19937(12345));
  const std::size_t half = polygons.size() / 2;
  for (std::size_t i = 0; i < half; ++i) polygons[i]->Destroy();
  // Half of the polygons are still alive, so some slabs must be too; only the second half may
  // bring the count back.
  EXPECT_GT(PolygonMemory::LiveSlabCount(), before);
  for (std::size_t i = half; i < polygons.size(); ++i) polygons[i]->Destroy();
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before);
}

// Slabs made ready by a helper are used when ready and never waited for;
// those the thread did not take, or that were ready only after the thread
// ended, go back: no slab is lost (the leak check sees the memory).
TEST(PolygonFactory, SlabsMadeReadyByAHelperAreUsedOrGivenBack) {
  const std::size_t before = PolygonMemory::LiveSlabCount();
  // Room 0 refuses every post, so the thread must manage without help. Room 1 holds one work until
  // after the thread has ended. Room 8 lets the thread run the works in pairs while it is still
  // making polygons.
  for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{8}}) {
    HeldWork helper(room);
    std::vector<EditablePolygon*> polygons =
        CreateOnAnotherThread(static_cast<std::uint32_t>(6 * PolygonMemory::kSlabSize / 48), &helper);
    // Work still held now completes for a thread that is gone. It must run before the helper is
    // destroyed, or whatever it was to finish or give back would stay undone.
    helper.RunAll();
    ExpectIntact(polygons);
    for (EditablePolygon* polygon : polygons) polygon->Destroy();
    EXPECT_EQ(PolygonMemory::LiveSlabCount(), before) << room;
  }
}

// A thread that lets go of its slab lets go of the one being made ready for
// it too, whether that is ready yet or not; it has the next made ready only
// once it makes a large mesh again.
TEST(PolygonFactory, ASlabMadeReadyGoesWhenItsThreadLetsGoOfItsSlab) {
  const std::size_t before = PolygonMemory::LiveSlabCount();
  const std::size_t readyBefore = PolygonMemory::ReadySlabMemoryCount();
  // The same steps run twice, with the posted work done before the thread lets go of its slab and
  // then after it.
  for (const bool readyFirst : {true, false}) {
    SCOPED_TRACE(readyFirst ? "ready before the thread lets go" : "ready after the thread lets go");
    HeldWork helper(8);
    std::vector<EditablePolygon*> polygons;
    std::size_t readyHeld = 0;
    std::size_t readyAfterLettingGo = 0;
    std::size_t postedAfterLettingGo = 0;
    std::thread maker([&] {
      PolygonMemory::SetHelper(&helper);
      // Three slabs' worth: the thread is past its first slab.
      while (helper.Posted() == 0) polygons.push_back(PolygonFactory::Create(8, true, true));
      if (readyFirst) {
        helper.RunAll();
        readyHeld = PolygonMemory::ReadySlabMemoryCount();
      }
      // In the first pass a finished slab is waiting and must be given back here. In the second
      // the work is still held, and its slab must go back when RunAll completes it below.
      PolygonMemory::LetGoOfThreadSlab();
      readyAfterLettingGo = PolygonMemory::ReadySlabMemoryCount();
      helper.RunAll();
      // Needs a new slab, since the thread holds none, yet must not cause a post: RunAll has just
      // emptied the helper, so Posted counts only what this polygon brings about.
      polygons.push_back(PolygonFactory::Create(3));
      postedAfterLettingGo = helper.Posted();
      // Takes the helper away before the thread ends, as it is a local of this loop pass and is
      // destroyed with it.
      PolygonMemory::SetHelper(nullptr);
    });
    maker.join();
    // readyHeld is taken only in the first pass. It shows that a slab really was waiting, without
    // which the check after letting go would prove nothing.
    if (readyFirst) {
      EXPECT_EQ(readyHeld, readyBefore + 1);
    }
    EXPECT_EQ(readyAfterLettingGo, readyBefore);
    EXPECT_EQ(PolygonMemory::ReadySlabMemoryCount(), readyBefore);
    EXPECT_EQ(postedAfterLettingGo, 0u);
    for (EditablePolygon* polygon : polygons) polygon->Destroy();
    EXPECT_EQ(PolygonMemory::LiveSlabCount(), before);
  }
}

TEST(PolygonFactory, PolygonsMayBeDestroyedOnOtherThreadsAtOnce) {
  const std::size_t before = PolygonMemory::LiveSlabCount();
  const std::vector<EditablePolygon*> polygons = CreateOnAnotherThread(40000);
  constexpr std::size_t kThreads = 4;
  std::vector<std::thread> destroyers;
  for (std::size_t t = 0; t < kThreads; ++t) {
    // Interleaved shares: neighbours in a slab die on different threads.
    destroyers.emplace_back([&polygons, t] {
      // Thread t destroys polygons t, t + 4, t + 8 and so on, so each polygon is destroyed once.
      // The vector is only read, which is why the threads can share it without a lock.
      for (std::size_t i = t; i < polygons.size(); i += kThreads) polygons[i]->Destroy();
    });
  }
  for (std::thread& destroyer : destroyers) destroyer.join();
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before);
}

// A slab's worth of memory aligned to its size and mapped on its own, as
// another owner gives it up.
void* MapSlabPage() {
  constexpr std::size_t kSize = PolygonMemory::kSlabSize;
  // mmap aligns only to system pages, so twice the size is mapped: a stretch of kSize aligned to
  // kSize lies somewhere inside, and the rest is unmapped.
  void* mapped = ::mmap(nullptr, 2 * kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(mapped);
  // Rounds up to the next multiple of kSize, a power of two. If kSize were 0x10000 and the address
  // 0x7000, this gives 0x10000, with 0x9000 bytes to unmap before it and 0x7000 after it.
  const std::uintptr_t aligned = (address + kSize - 1) & ~std::uintptr_t{kSize - 1};
  // An address that is already aligned leaves nothing in front, and munmap fails on a length of 0.
  // The tail needs no such test, as aligned is always less than kSize past address.
  if (aligned > address) ::munmap(mapped, aligned - address);
  ::munmap(reinterpret_cast<void*>(aligned + kSize), address + kSize - aligned);
  std::memset(reinterpret_cast<void*>(aligned), 0xA5, kSize);  // what the owner left there
  return reinterpret_cast<void*>(aligned);
}

TEST(PolygonFactory, AdoptedPagesBecomeTheNextSlabsAndFewWait) {
  // Drops memory adopted earlier, so that the counts below start from 0.
  PolygonMemory::ReleaseAdoptedSlabMemory();
  const std::size_t before = PolygonMemory::LiveSlabCount();
  auto* const page = static_cast<unsigned char*>(MapSlabPage());
  // Ownership passes to PolygonMemory here: the test never unmaps the page and later uses the
  // pointer only to compare addresses.
  PolygonMemory::AdoptSlabMemory(page);
  EXPECT_EQ(1u, PolygonMemory::AdoptedSlabMemoryCount());
  std::vector<EditablePolygon*> polygons = CreateOnAnotherThread(1000);
  EXPECT_EQ(0u, PolygonMemory::AdoptedSlabMemoryCount());
  const auto* const first = reinterpret_cast<const unsigned char*>(polygons.front());
  // The maker thread's first polygon must lie inside the adopted page, which shows that adopted
  // memory is used ahead of a fresh mapping.
  EXPECT_TRUE(first >= page && first < page + PolygonMemory::kSlabSize);
  ExpectIntact(polygons);
  for (EditablePolygon* polygon : polygons) polygon->Destroy();
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before);

  // Sixteen pages are offered but only some may wait. The exact limit is left open: at least one
  // is kept and at least one is not.
  for (int i = 0; i < 16; ++i) PolygonMemory::AdoptSlabMemory(MapSlabPage());
  EXPECT_GT(PolygonMemory::AdoptedSlabMemoryCount(), 0u);
  EXPECT_LT(PolygonMemory::AdoptedSlabMemoryCount(), 16u);
  PolygonMemory::ReleaseAdoptedSlabMemory();
  EXPECT_EQ(0u, PolygonMemory::AdoptedSlabMemoryCount());
}

// A thread that lets go of its slab carves the next polygon from another;
// the polygons made before are intact, and every slab goes with its last.
TEST(PolygonFactory, AThreadThatLetsGoOfItsSlabStartsAnother) {
  const std::size_t before = PolygonMemory::LiveSlabCount();
  std::vector<EditablePolygon*> polygons;
  std::thread maker([&] {
    for (std::uint32_t i = 0; i < 100; ++i) polygons.push_back(PolygonFactory::Create(3 + i % 6));
    PolygonMemory::LetGoOfThreadSlab();
    PolygonMemory::LetGoOfThreadSlab();  // nothing held: nothing happens
    polygons.push_back(PolygonFactory::Create(3));
  });
  maker.join();
  constexpr auto kMask = ~static_cast<std::uintptr_t>(PolygonMemory::kSlabSize - 1);
  // The hundred polygons have 546 corners in all and room for three arrays, so they take 4 * (100
  // + 3 * 546) = 6952 bytes and share one slab.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(polygons[0]) & kMask,
            reinterpret_cast<std::uintptr_t>(polygons[99]) & kMask);
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(polygons[0]) & kMask,
            reinterpret_cast<std::uintptr_t>(polygons.back()) & kMask);
  // One slab for the first hundred and one for the last polygon. Both outlive the thread, because
  // polygons in them are alive.
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before + 2);
  // Writes to the polygons after their thread has let go of the slab and ended, to show that the
  // memory is still theirs.
  for (std::uint32_t i = 0; i < 100; ++i) {
    const auto values = Sequence(3 + i % 6, i);
    polygons[i]->SetVertexIndices(3 + i % 6, values.data());
    ASSERT_EQ(Read(polygons[i]->VertexIndices(), 3 + i % 6), values) << i;
  }
  for (EditablePolygon* polygon : polygons) polygon->Destroy();
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before);
}

// A slab with polygons in it stays when its thread ends and goes with the last of them, here
// destroyed by another thread.
TEST(PolygonFactory, ASlabInUseOutlivesItsThreadUntilItsPolygonsGo) {
  const std::size_t before = PolygonMemory::LiveSlabCount();
  std::vector<EditablePolygon*> polygons = CreateOnAnotherThread(10);
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before + 1);
  ExpectIntact(polygons);
  for (EditablePolygon* polygon : polygons) polygon->Destroy();
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before);

  // Large polygons take no slab at all.
  std::vector<EditablePolygon*> large;
  // With room for all three arrays this takes 4 * (1 + 3 * 100000) = 1200004 bytes, far above what
  // a slab hands out, so the count must not move.
  std::thread maker([&] { large.push_back(PolygonFactory::Create(100000)); });
  maker.join();
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before);
  large.front()->Destroy();
}

}  // namespace
}  // namespace Ovrin

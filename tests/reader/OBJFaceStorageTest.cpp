/*
 * Tests the two stores that hold a model's faces: the list of corners and the record of which
 * material each face uses. The list tests fill a large list with corners computed from their
 * indices, release parts of it in various orders, and recompute the corners to see that the faces
 * still held are unchanged. Pages released with a taker pass into the taker's ownership, and the
 * tests overwrite and free them to prove it. The material tests apply the same assignments to a
 * std::map and expect each lookup to agree with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/MemoryPages.h"
#include "reader/OBJFaceList.h"
#include "reader/OBJFaceMaterials.h"
#include "reader/ReaderTestFiles.h"

namespace Ovrin {
namespace {

TEST(OBJFaceList, KeepsFacesOfEverySizeInOrder) {
  OBJFaceList faces;
  EXPECT_TRUE(faces.empty());
  const std::vector<std::vector<OBJFaceVertex>> written = {
      {{0, -1, -1}, {1, -1, -1}, {2, -1, -1}},
      {{3, 0, 1}, {4, 1, 2}, {5, 2, 3}, {6, 3, 4}, {7, 4, 5}},
      {},
      {{8, -1, 0}, {9, -1, 0}, {10, -1, 0}},
  };
  for (const auto& face : written) {
    faces.Append(face);
  }
  ASSERT_EQ(written.size(), faces.size());
  // 3 + 5 + 0 + 3 corners: the empty face adds none but still takes an index, so the face after it
  // stays number 3.
  EXPECT_EQ(11u, faces.CornerCount());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written[i], std::vector<OBJFaceVertex>(faces[i].begin(), faces[i].end()));
  }
  faces.Clear();
  EXPECT_TRUE(faces.empty());
  EXPECT_EQ(0u, faces.CornerCount());
  faces.Append(written[0]);
  EXPECT_EQ(written[0], std::vector<OBJFaceVertex>(faces[0].begin(), faces[0].end()));
}

// Large lists hand their page blocks over as the faces on them are released.
namespace handover {

// Shared by the tests that pass Take, and kept between them, so each clears it before use. There
// is no lock: the test with threads passes no taker.
std::vector<void*> taken;
void Take(void* page) noexcept { taken.push_back(page); }

OBJFaceVertex CornerOf(std::size_t face, std::size_t corner) {
  // A face has at most 5 corners, so a factor of 7 keeps the values of different corners apart.
  // Face 2, corner 1 gives 15, 16, -15. A corner read from the wrong place therefore shows.
  const auto value = static_cast<std::int32_t>(face * 7 + corner);
  return {value, value + 1, -value};
}

// faceCount faces of 3 to 5 corners each, written by Put.
std::size_t Fill(OBJFaceList& faces, std::size_t faceCount) {
  // Resize needs both totals before the first Put, so the corners are counted in a pass of their
  // own. Sizes repeat as 3, 4, 5, which puts the first faces at offsets 0, 3, 7 and 12; 600,000
  // faces have 2,400,000 corners.
  std::size_t cornerCount = 0;
  for (std::size_t face = 0; face < faceCount; ++face) cornerCount += 3 + face % 3;
  faces.Resize(faceCount, cornerCount);
  std::vector<OBJFaceVertex> corners;
  for (std::size_t face = 0, offset = 0; face < faceCount; ++face) {
    corners.clear();
    for (std::size_t corner = 0; corner < 3 + face % 3; ++corner) corners.push_back(CornerOf(face, corner));
    faces.Put(face, offset, corners);
    offset += corners.size();
  }
  return cornerCount;
}

bool Intact(const OBJFaceList& faces, std::size_t face) {
  const OBJFaceList::Face read = faces[face];
  // The size is compared first, so that a damaged end fails here and is not used to index the
  // corners.
  if (read.size() != 3 + face % 3) return false;
  for (std::size_t corner = 0; corner < read.size(); ++corner) {
    if (!(read[corner] == CornerOf(face, corner))) return false;
  }
  return true;
}

}  // namespace handover

TEST(OBJFaceList, LargeListHandsEachPageOverOnceAllItsFacesAreReleased) {
  constexpr std::size_t kFaces = 600000;  // about 7 MB of corners: four page blocks
  constexpr std::size_t kStep = 10000;
  struct Order {
    const char* name;
    bool backwards;
    bool shuffled;
    bool endsLater = false;  // corners each step, the ends of four steps at once
  };
  for (const Order order : {Order{"forwards", false, false}, Order{"backwards", true, false},
                            Order{"shuffled", false, true}, Order{"forwards, ends later", false, false, true}}) {
    SCOPED_TRACE(order.name);
    handover::taken.clear();
    // Outlives the list in the block below, so that the pages can still be written and freed once
    // the list is gone.
    std::vector<void*> pages;
    {
      OBJFaceList faces;
      const std::size_t cornerBytes = handover::Fill(faces, kFaces) * sizeof(OBJFaceVertex);
      const std::size_t pageCount = (cornerBytes + kPageBlockSize - 1) / kPageBlockSize;
      ASSERT_GE(pageCount, 3u);
      std::vector<std::size_t> steps;
      for (std::size_t first = 0; first < kFaces; first += kStep) steps.push_back(first);
      if (order.backwards) std::reverse(steps.begin(), steps.end());
      if (order.shuffled) std::shuffle(steps.begin(), steps.end(), std::mt19937(3));
      std::vector<bool> released(kFaces, false);
      for (const std::size_t first : steps) {
        if (!order.endsLater) {
          faces.ReleaseFaces(first, first + kStep, handover::Take);
        } else {
          faces.ReleaseCorners(first, first + kStep, handover::Take);
          const std::size_t end = first + kStep;
          // Works because the steps run forwards here: when end is 40,000, the corners of faces 0
          // to 39,999 have gone, and their ends follow in one call.
          if (end % (4 * kStep) == 0) faces.ReleaseEnds(end - 4 * kStep, end);
        }
        std::fill(released.begin() + static_cast<std::ptrdiff_t>(first),
                  released.begin() + static_cast<std::ptrdiff_t>(first + kStep), true);
        // Whoever took a page writes over it; the faces still held keep
        // their corners.
        for (void* page : handover::taken) std::memset(page, 0xA5, kPageBlockSize);
        pages.insert(pages.end(), handover::taken.begin(), handover::taken.end());
        handover::taken.clear();
        // A sample of about ten faces in each step of 10,000, since checking all faces after each
        // step would be slow.
        for (std::size_t face = 0; face < kFaces; face += 997) {
          if (!released[face]) {
            ASSERT_TRUE(handover::Intact(faces, face)) << face;
          }
        }
      }
      std::sort(pages.begin(), pages.end());
      // As many distinct pages as pages in total means that none was handed over twice. The count
      // covers corner storage alone, so the taker must not be given the memory of the ends.
      EXPECT_EQ(pageCount, static_cast<std::size_t>(std::unique(pages.begin(), pages.end()) - pages.begin()));
      EXPECT_EQ(pageCount, pages.size());
      for (void* page : pages) EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(page) % kPageBlockSize);
    }
    // The list gone, the pages it handed over are still the takers'.
    for (void* page : pages) {
      std::memset(page, 0x5A, kPageBlockSize);
      ReleasePageBlock(page);
    }
  }
}

TEST(OBJFaceList, LargeListReleasedWithoutTakerOrPartlyStaysSound) {
  constexpr std::size_t kFaces = 600000;
  {
    // Pages released to the system, the rest of the faces still read.
    OBJFaceList faces;
    handover::Fill(faces, kFaces);
    // Without a taker the list frees the pages itself. A page holding corners from both sides of
    // face 300,000 has to stay, or the first faces checked below would be lost.
    faces.ReleaseFaces(0, kFaces / 2);
    for (std::size_t face = kFaces / 2; face < kFaces; face += 101) ASSERT_TRUE(handover::Intact(faces, face)) << face;
  }
  {
    // A list made at its size still grows by Append.
    OBJFaceList faces;
    handover::Fill(faces, kFaces);
    const std::vector<OBJFaceVertex> added = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    faces.Append(added);
    ASSERT_EQ(kFaces + 1, faces.size());
    EXPECT_EQ(added, std::vector<OBJFaceVertex>(faces[kFaces].begin(), faces[kFaces].end()));
    // The faces made by Resize must survive whatever Append does to find room.
    for (std::size_t face = 0; face < kFaces; face += 101) ASSERT_TRUE(handover::Intact(faces, face)) << face;
  }
  {
    // Cleared with some pages handed over: those stay the taker's.
    handover::taken.clear();
    OBJFaceList faces;
    handover::Fill(faces, kFaces);
    faces.ReleaseFaces(0, kFaces / 2, handover::Take);
    ASSERT_FALSE(handover::taken.empty());
    faces.Clear();
    EXPECT_TRUE(faces.empty());
    for (void* page : handover::taken) {
      std::memset(page, 0x5A, kPageBlockSize);
      ReleasePageBlock(page);
    }
  }
}

// Corners and ends given back with other threads' faces: a page block stays
// mapped until every range of it waiting has gone, and the faces still held
// keep their corners.
TEST(OBJFaceList, LargeListGivenBackWithOthersKeepsEachBlockUntilItsRangesGo) {
  constexpr std::size_t kFaces = 600000;
  constexpr std::size_t kStep = 10000;
  struct Case {
    const char* name;
    std::size_t gatherBytes;
    std::size_t step;  // long enough, at the end, for every range to wait
  };
  // The gather size sets how much may wait before it is given back: nothing, 1 MiB, or 1 TiB,
  // which this list never reaches, so all of it waits for Flush.
  for (const Case c : {Case{"each at once", 0, kStep}, Case{"a few together", std::size_t{1} << 20, kStep},
                       Case{"all at the end", std::size_t{1} << 40, kFaces / 4}}) {
    SCOPED_TRACE(c.name);
    OBJFaceList faces;
    handover::Fill(faces, kFaces);
    PageGiveBack together(c.gatherBytes);
    // Two threads, each its own half, in steps.
    std::vector<std::thread> threads;
    for (std::size_t half = 0; half < 2; ++half) {
      threads.emplace_back([&, half] {
        // Each step divides the 300,000 faces of a half evenly, so no range reaches into the other
        // thread's half. Both threads share one PageGiveBack, which must therefore take calls from
        // both at once.
        for (std::size_t first = half * kFaces / 2; first < (half + 1) * kFaces / 2; first += c.step) {
          faces.ReleaseCorners(first, first + c.step, nullptr, &together);
          faces.ReleaseEnds(first, first + c.step, &together);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    // True for the last case alone. In the others, pages may already be gone and reading the faces
    // would be invalid.
    if (c.gatherBytes > (std::size_t{1} << 30)) {
      // Nothing went yet: every block is still there to read.
      for (std::size_t face = 0; face < kFaces; face += 997) ASSERT_TRUE(handover::Intact(faces, face)) << face;
    }
    together.Flush();
  }
  {
    // Half given back: the other half reads intact once the first has gone.
    OBJFaceList faces;
    handover::Fill(faces, kFaces);
    PageGiveBack together(std::size_t{1} << 20);
    for (std::size_t first = 0; first < kFaces / 2; first += kStep) {
      faces.ReleaseCorners(first, first + kStep, nullptr, &together);
      faces.ReleaseEnds(first, first + kStep, &together);
    }
    together.Flush();
    for (std::size_t face = kFaces / 2; face < kFaces; face += 101) ASSERT_TRUE(handover::Intact(faces, face)) << face;
  }
}

// Lookups answer as the ordered map the runs stand for.
void ExpectSameAsMap(const OBJFaceMaterials& runs, const std::map<std::uint32_t, std::string>& map,
                     std::uint32_t faceCount) {
  // The assertions that stop on failure leave only this function, so a caller that loops has to
  // check for failure itself. Faces without an entry are checked too: Find gives null and
  // NameIndex gives kNoName.
  EXPECT_EQ(map.size(), runs.size());
  EXPECT_EQ(map.empty(), runs.empty());
  for (std::uint32_t face = 0; face < faceCount; ++face) {
    SCOPED_TRACE(face);
    const auto found = map.find(face);
    const std::string* name = runs.Find(face);
    ASSERT_EQ(found != map.end(), name != nullptr);
    EXPECT_EQ(found != map.end(), runs.Contains(face));
    if (name != nullptr) {
      EXPECT_EQ(found->second, *name);
      ASSERT_NE(OBJFaceMaterials::kNoName, runs.NameIndex(face));
      EXPECT_EQ(found->second, runs.Names()[runs.NameIndex(face)]);
    } else {
      EXPECT_EQ(OBJFaceMaterials::kNoName, runs.NameIndex(face));
    }
    // The faces said to share the answer do.
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    const std::uint32_t index = runs.NameIndex(face, first, end);
    EXPECT_EQ(runs.NameIndex(face), index);
    ASSERT_LE(first, face);
    ASSERT_LT(face, end);
    // The range is half-open and may end beyond faceCount, hence the second bound.
    for (std::uint32_t other = first; other < end && other < faceCount; ++other) {
      EXPECT_EQ(index, runs.NameIndex(other)) << other;
    }
  }
  // A caller's hint, left where its last lookup ended, changes no answer:
  // faces in order, backwards, and jumping about, from any first hint.
  std::vector<std::uint32_t> forwards(faceCount);
  for (std::uint32_t face = 0; face < faceCount; ++face) forwards[face] = face;
  std::vector<std::uint32_t> backwards(forwards.rbegin(), forwards.rend());
  std::vector<std::uint32_t> jumping = forwards;
  std::shuffle(jumping.begin(), jumping.end(), std::mt19937(faceCount));
  for (const std::vector<std::uint32_t>* order : {&forwards, &backwards, &jumping}) {
    for (const std::size_t startHint : {std::size_t{0}, std::size_t{3}, std::numeric_limits<std::size_t>::max()}) {
      std::size_t hint = startHint;
      for (const std::uint32_t face : *order) {
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        // Start at 1 where the plain lookup's start at 0, so that a hinted lookup that fails to
        // set them is noticed.
        std::uint32_t hintedFirst = 1;
        std::uint32_t hintedEnd = 1;
        const std::uint32_t index = runs.NameIndex(face, first, end);
        ASSERT_EQ(runs.NameIndex(face, hintedFirst, hintedEnd, hint), index) << face;
        ASSERT_EQ(hintedFirst, first) << face;
        ASSERT_EQ(hintedEnd, end) << face;
      }
    }
  }
}

TEST(OBJFaceMaterials, AnswersAsAnOrderedMap) {
  OBJFaceMaterials runs;
  std::map<std::uint32_t, std::string> map;
  // Covers a run (2, 3), a gap (5, 6), a return to an earlier name (7) and a face set twice, where
  // the later name wins (8 becomes green). Names lists each name once, in order of first use.
  const std::pair<std::uint32_t, const char*> sets[] = {
      {2, "red"}, {3, "red"}, {4, "blue"}, {7, "red"}, {8, "red"}, {8, "green"}, {9, "green"}, {12, "blue"},
  };
  for (const auto& [face, name] : sets) {
    runs.Set(face, name);
    map[face] = name;
  }
  ExpectSameAsMap(runs, map, 16);
  EXPECT_EQ((std::vector<std::string>{"red", "blue", "green"}), runs.Names());
}

TEST(OBJFaceMaterials, AnswersAsAnOrderedMapWhateverTheOrder) {
  std::mt19937 random(5);
  const char* const names[] = {"a", "b", "a long material name beyond small strings"};
  for (int round = 0; round < 200; ++round) {
    OBJFaceMaterials runs;
    std::map<std::uint32_t, std::string> map;
    std::uint32_t face = 0;
    for (int i = 0; i < 40; ++i) {
      // One draw in four jumps anywhere below 50; the others move on by 0, 1 or 2, so faces are
      // set again, extend a run or leave a gap.
      face = random() % 4 == 0 ? static_cast<std::uint32_t>(random() % 50)
                               : face + static_cast<std::uint32_t>(random() % 3);
      const char* name = names[random() % 3];
      runs.Set(face, name);
      map[face] = name;
    }
    ExpectSameAsMap(runs, map, 60);
    // Stops at the first bad round, which would otherwise be buried under the failures of the
    // rounds after it.
    if (testing::Test::HasFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace Ovrin

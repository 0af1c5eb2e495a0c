#include "objects/OBJFaceRelease.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "producer/WorkThreads.h"

namespace Ovrin {
namespace {

using Faces = std::vector<std::int32_t>;

// Faces go back to the system early only when one mesh reads them and they
// are one run of the file's: a release with another reader left would hand
// that mesh zeros.
TEST(OBJFaceRelease, ReadOnceOnlyForARunThatOneMeshReads) {
  OBJFaceRelease release(10);
  release.ExpectReader(Faces{0, 1, 2});
  release.ExpectReader(Faces{3, 4});
  release.ExpectReader(Faces{4, 5});
  release.ExpectReader(Faces{7, 6});
  release.ExpectReader(Faces{8, 12});
  struct Case {
    Faces faces;
    bool once;
    const char* why;
  };
  const std::vector<Case> cases = {
      {{0, 1, 2}, true, "one reader, one run"},     {{1, 2}, true, "part of it"},
      {{3, 4}, false, "face 4 has another reader"}, {{7, 6}, false, "not in file order"},
      {{8, 12}, false, "an index past the faces"},  {{8, 9, 10}, false, "a run past the faces"},
      {{9}, false, "no reader expected"},           {{}, false, "nothing"},
      {{-1, 0}, false, "a negative index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(release.ReadOnce(c.faces), c.once);
  }
}

// A face's count of readers stops where it would wrap round: faces read by
// hundreds of meshes must never look read once again, whether the lists that
// read them are runs or not, counted one by one or at once.
TEST(OBJFaceRelease, FacesReadByManyMeshesAreNeverReadOnce) {
  const Faces run = {2, 3, 4, 5};
  const Faces scattered = {5, 2, 4, 3};
  for (const int readers : {1, 2, 255, 256, 257, 511, 512, 513}) {
    for (const Faces* read : {&run, &scattered}) {
      SCOPED_TRACE(std::to_string(readers) + (read == &run ? " runs" : " scattered lists"));
      OBJFaceRelease oneByOne(8);
      for (int r = 0; r < readers; ++r) oneByOne.ExpectReader(*read);
      EXPECT_EQ(oneByOne.ReadOnce(run), readers == 1);
      EXPECT_EQ(oneByOne.ReadOnce(Faces{3, 4}), readers == 1);
      for (const std::uint32_t budget : {1u, 3u}) {
        WorkThreads threads(budget);
        OBJFaceRelease atOnce(8);
        const std::vector<std::span<const std::int32_t>> lists(static_cast<std::size_t>(readers), *read);
        const std::vector<std::uint8_t> once = atOnce.ExpectReaders(lists, threads);
        EXPECT_EQ(once.front(), readers == 1 && read == &run ? 1 : 0) << "budget " << budget;
        EXPECT_EQ(atOnce.ReadOnce(run), readers == 1) << "budget " << budget;
      }
    }
  }
}

// Lists counted at once by threads give what one thread counting them one by
// one gives: lists sharing faces with lists of other pieces, runs, runs out
// of order, indices out of range, empty lists.
TEST(OBJFaceRelease, ListsCountedAtOnceReadOnceAsCountedOneByOne) {
  constexpr std::int32_t kFaces = 300000;
  std::vector<Faces> lists;
  std::uint32_t random = 12345;
  const auto next = [&](std::uint32_t below) {
    random = random * 1664525u + 1013904223u;
    return (random >> 8) % below;
  };
  for (std::int32_t first = 0; first < kFaces;) {
    const auto size = static_cast<std::int32_t>(next(3000));
    Faces list;
    for (std::int32_t face = first; face < first + size; ++face) list.push_back(face);
    switch (next(6)) {
      case 0:  // also read by a list far away
        lists.push_back({first, static_cast<std::int32_t>(next(static_cast<std::uint32_t>(kFaces)))});
        break;
      case 1:
        if (!list.empty()) std::swap(list.front(), list.back());
        break;
      case 2:
        list.push_back(kFaces + 5);
        break;
      default:
        break;
    }
    lists.push_back(std::move(list));
    first += size;
  }
  std::vector<std::span<const std::int32_t>> spans(lists.begin(), lists.end());
  OBJFaceRelease oneByOne(kFaces);
  for (const Faces& list : lists) oneByOne.ExpectReader(list);
  std::vector<std::uint8_t> expected;
  for (const Faces& list : lists) expected.push_back(oneByOne.ReadOnce(list) ? 1 : 0);
  ASSERT_NE(std::count(expected.begin(), expected.end(), 1), 0);
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 0);
  for (const std::uint32_t budget : {1u, 4u}) {
    WorkThreads threads(budget);
    OBJFaceRelease atOnce(kFaces);
    EXPECT_EQ(atOnce.ExpectReaders(spans, threads), expected) << "budget " << budget;
  }
}

}  // namespace
}  // namespace Ovrin

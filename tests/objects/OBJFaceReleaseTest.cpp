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

std::vector<std::uint8_t> ReadOnce(const std::vector<Faces>& lists, std::size_t faceCount, std::uint32_t budget) {
  WorkThreads threads(budget);
  const std::vector<std::span<const std::int32_t>> spans(lists.begin(), lists.end());
  return ListsReadOnce(spans, faceCount, threads);
}

// Faces go back to the system early only when one mesh reads them and they
// are one run of the file's: a release with another reader left would hand
// that mesh zeros. All the lists are looked at together, in this order and
// reversed.
TEST(OBJFaceRelease, ReadOnceOnlyForARunThatNoOtherListReads) {
  struct Case {
    Faces faces;
    bool once;
    const char* why;
  };
  const std::vector<Case> cases = {
      {{0, 1, 2}, true, "one run, one reader"},
      {{3, 4}, false, "sharing face 4 with the next"},
      {{4, 5}, false, "sharing face 4 with the one before"},
      {{7, 6}, false, "not in file order"},
      {{6}, false, "a face that a list out of order reads"},
      {{8, 55}, false, "an index past the faces"},
      {{-1, 9}, false, "a negative index"},
      {{10, 11, 12}, true, "a run after lists that are no runs"},
      {{13, 14, 15}, false, "a run whose end another starts in"},
      {{15}, false, "a run inside the end of another"},
      {{16, 17}, true, "a run just after another's end"},
      {{20, 21}, false, "the same run twice"},
      {{20, 21}, false, "the same run twice, again"},
      {{30, 31, 32, 33, 34, 35, 36, 37, 38, 39}, false, "a long run that others lie in"},
      {{31}, false, "a short run in the long one"},
      {{35, 36}, false, "in the long run, past the short one in it"},
      {{40}, true, "a run after the long one"},
      {{42, 44}, false, "ascending with a gap"},
      {{43}, true, "the face in the gap"},
      {{}, false, "nothing"},
      {{48, 49, 50}, false, "a run past the faces"},
  };
  std::vector<Faces> lists;
  for (const Case& c : cases) lists.push_back(c.faces);
  for (const bool reversed : {false, true}) {
    std::vector<Faces> order = lists;
    if (reversed) std::reverse(order.begin(), order.end());
    for (const std::uint32_t budget : {1u, 3u}) {
      const std::vector<std::uint8_t> once = ReadOnce(order, 50, budget);
      ASSERT_EQ(once.size(), cases.size());
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::size_t at = reversed ? cases.size() - 1 - i : i;
        EXPECT_EQ(once[at] != 0, cases[i].once)
            << cases[i].why << (reversed ? ", reversed" : "") << ", budget " << budget;
      }
    }
  }
}

// Faces read by hundreds of meshes must never look read once, whether the
// lists that read them are runs or not.
TEST(OBJFaceRelease, FacesReadByManyMeshesAreNeverReadOnce) {
  const Faces run = {2, 3, 4, 5};
  const Faces scattered = {5, 2, 4, 3};
  for (const int readers : {1, 2, 255, 256, 257, 512}) {
    for (const Faces* read : {&run, &scattered}) {
      SCOPED_TRACE(std::to_string(readers) + (read == &run ? " runs" : " scattered lists"));
      std::vector<Faces> lists(static_cast<std::size_t>(readers), *read);
      if (read == &scattered) lists.push_back(run);
      for (const std::uint32_t budget : {1u, 3u}) {
        const std::vector<std::uint8_t> once = ReadOnce(lists, 8, budget);
        EXPECT_EQ(once.front(), readers == 1 && read == &run ? 1 : 0) << "budget " << budget;
        EXPECT_EQ(once.back(), readers == 1 && read == &run ? 1 : 0) << "budget " << budget;
      }
    }
  }
}

// Many lists looked at in pieces at once give what counting every face's
// readers gives: lists sharing faces with lists of other pieces, runs out of
// order or with a gap, indices out of range, empty lists, in file order and
// shuffled.
TEST(OBJFaceRelease, ListsLookedAtInPiecesAgreeWithCountingEveryFace) {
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
    switch (next(8)) {
      case 0:  // also read by a list far away
        lists.push_back({first, static_cast<std::int32_t>(next(static_cast<std::uint32_t>(kFaces)))});
        break;
      case 1:
        if (!list.empty()) std::swap(list.front(), list.back());
        break;
      case 2:
        list.push_back(kFaces + 5);
        break;
      case 3:  // a run that overlaps the next one
        list.push_back(first + size);
        break;
      case 4:  // ascending, with a face left out
        if (list.size() > 2) list.erase(list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2));
        break;
      default:
        break;
    }
    lists.push_back(std::move(list));
    first += size;
  }
  for (const bool shuffled : {false, true}) {
    if (shuffled) {
      for (std::size_t i = lists.size() - 1; i > 0; --i)
        std::swap(lists[i], lists[next(static_cast<std::uint32_t>(i + 1))]);
    }
    std::vector<int> readers(kFaces, 0);
    for (const Faces& list : lists) {
      for (const std::int32_t face : list) {
        if (face >= 0 && face < kFaces) ++readers[static_cast<std::size_t>(face)];
      }
    }
    std::vector<std::uint8_t> expected;
    for (const Faces& list : lists) {
      bool once = !list.empty();
      for (std::size_t i = 0; once && i < list.size(); ++i) {
        once = list[i] == list.front() + static_cast<std::int32_t>(i) && list[i] >= 0 && list[i] < kFaces &&
               readers[static_cast<std::size_t>(list[i])] == 1;
      }
      expected.push_back(once ? 1 : 0);
    }
    ASSERT_NE(std::count(expected.begin(), expected.end(), 1), 0);
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 0);
    for (const std::uint32_t budget : {1u, 4u}) {
      EXPECT_EQ(ReadOnce(lists, kFaces, budget), expected) << "budget " << budget << (shuffled ? ", shuffled" : "");
    }
  }
}

}  // namespace
}  // namespace Ovrin

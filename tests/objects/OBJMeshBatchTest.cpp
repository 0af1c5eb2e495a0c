#include "objects/OBJMeshBatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <numeric>
#include <span>
#include <vector>

#include "platform/MemoryPages.h"
#include "reader/OBJFaceIndices.h"

namespace Ovrin {
namespace {

// Lists of faces one after another in a block of pages, as the reader lays
// them out, each the own list of a mesh of the batch; list sizes in faces.
class OwnLists {
 public:
  explicit OwnLists(const std::vector<std::vector<std::size_t>>& meshLists) {
    std::size_t total = 0;
    for (const auto& lists : meshLists) total = std::accumulate(lists.begin(), lists.end(), total);
    block = SystemPages(total * sizeof(std::int32_t));
    data = reinterpret_cast<std::int32_t*>(block.get());
    std::iota(data, data + total, 1);
    std::size_t at = 0;
    for (const auto& lists : meshLists) {
      batch.AddMesh();
      for (const std::size_t size : lists) {
        const std::span<const std::int32_t> list(data + at, size);
        batch.AddRun({list, false}, false);
        batch.AddOwnList(views.emplace_back(list));
        at += size;
      }
    }
    faces = total;
  }

  OBJMeshBatch batch;
  std::deque<OBJFaceIndices> views;
  std::int32_t* data = nullptr;
  std::size_t faces = 0;

 private:
  SystemPages block;
};

// The lists of the meshes before the end given are emptied, the last
// mesh's included, and no other.
TEST(OBJMeshBatch, OwnListsAreEmptiedUpToTheMeshesMade) {
  OwnLists own({{700, 300}, {}, {2000}, {50, 5000}});
  const auto emptied = [&] {
    std::vector<bool> empty;
    for (const OBJFaceIndices& view : own.views) empty.push_back(view.empty());
    return empty;
  };
  own.batch.ReleaseOwnLists(1);
  EXPECT_EQ(emptied(), (std::vector<bool>{true, true, false, false, false}));
  own.batch.ReleaseOwnLists(3);
  EXPECT_EQ(emptied(), (std::vector<bool>{true, true, true, false, false}));
  own.batch.ReleaseOwnLists();
  EXPECT_EQ(emptied(), (std::vector<bool>{true, true, true, true, true}));
}

// Pages that the lists of the meshes given alone cover go back (they read
// as zeros), those shared with a neighbour's list stay, every other list
// reads as it was, and the lists stay as they are until emptied.
TEST(OBJMeshBatch, ListPagesGoBackWithoutTouchingTheNeighboursLists) {
  const std::size_t pageFaces = static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / sizeof(std::int32_t);
  const std::size_t odd = pageFaces / 3;
  OwnLists own({{odd}, {2 * pageFaces, pageFaces + odd}, {}, {3 * pageFaces}, {odd}});
  own.batch.GiveBackListPages(1, 2);
  own.batch.GiveBackListPages(3, 4);
  const std::size_t givenFirst = odd;
  const std::size_t givenEnd = odd + 3 * pageFaces + odd;
  const std::size_t otherFirst = givenEnd;
  const std::size_t otherEnd = otherFirst + 3 * pageFaces;
  std::size_t zeros = 0;
  for (std::size_t f = 0; f < own.faces; ++f) {
    const bool givenBack = (f >= givenFirst && f < givenEnd) || (f >= otherFirst && f < otherEnd);
    if (!givenBack) {
      ASSERT_EQ(own.data[f], static_cast<std::int32_t>(f + 1)) << "face " << f;
    } else if (own.data[f] == 0) {
      ++zeros;
    } else {
      ASSERT_EQ(own.data[f], static_cast<std::int32_t>(f + 1)) << "face " << f;
    }
  }
#ifdef __linux__
  // Each stretch holds two whole pages.
  EXPECT_EQ(zeros, 4 * pageFaces);
#endif
  for (const OBJFaceIndices& view : own.views) EXPECT_FALSE(view.empty());
  // Out of range or empty: nothing.
  own.batch.GiveBackListPages(4, 9);
  own.batch.GiveBackListPages(2, 2);
  EXPECT_EQ(own.data[own.faces - 1], static_cast<std::int32_t>(own.faces));
}

}  // namespace
}  // namespace Ovrin

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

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

// Lookups answer as the ordered map the runs stand for.
void ExpectSameAsMap(const OBJFaceMaterials& runs, const std::map<std::uint32_t, std::string>& map,
                     std::uint32_t faceCount) {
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
    for (std::uint32_t other = first; other < end && other < faceCount; ++other) {
      EXPECT_EQ(index, runs.NameIndex(other)) << other;
    }
  }
}

TEST(OBJFaceMaterials, AnswersAsAnOrderedMap) {
  OBJFaceMaterials runs;
  std::map<std::uint32_t, std::string> map;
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
      face = random() % 4 == 0 ? static_cast<std::uint32_t>(random() % 50)
                               : face + static_cast<std::uint32_t>(random() % 3);
      const char* name = names[random() % 3];
      runs.Set(face, name);
      map[face] = name;
    }
    ExpectSameAsMap(runs, map, 60);
    if (testing::Test::HasFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace Ovrin

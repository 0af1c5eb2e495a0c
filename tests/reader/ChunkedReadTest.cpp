#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "objects/OBJLibraryTable.h"
#include "producer/WorkThreads.h"
#include "reader/OBJFileReader.h"
#include "reader/ReaderTestFiles.h"

namespace Ovrin {
namespace {

using ::testing::ElementsAre;

// Everything the merge of chunks must carry across a border: continuation
// chains, CR LF line ends, a group line and the faces after it, relative
// indices, a run of one material and a material switched back, groups and
// objects met again, a first line and a last line without a line end.
constexpr std::string_view kModel =
    "v 0 0 0\r\n"
    "v 1 0 0\r\n"
    "mtllib m.mtl\n"
    "v 1 1 \\\n"
    "\n"
    "  0\n"
    "v 0 1 0\n"
    "vt 0 0\nvt 1 0\nvn 0 0 1\n"
    "o first\n"
    "g a b\n"
    "usemtl red\n"
    "f -4/-2/-1 -3/-1/-1 -2 \\\n"
    "-1\n"
    "f 1 2 3\r\n"
    "g c\n"
    "f 1 2 0\n"
    "usemtl blue\n"
    "f 2 3 4\n"
    "# a comment \\\n"
    "o second\n"
    "g a b\n"
    "v 2 2 2\n"
    "f -1 1 2 \v\n"
    "usemtl red\n"
    "f 1 2 3 4\n"
    "f 1 2\n"
    "g d\n"
    "f 3 4 5";

constexpr std::string_view kLibrary = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";

// Reads path in chunks of every size from 1 to lastChunkBytes, stepping by
// chunkStep, on each thread count, and checks each read's model against
// expected and its material table with checkMaterials.
void ExpectChunkedReadsMatch(const UTF16String& path, OBJReadScope scope, const OBJModelData& expected,
                             std::initializer_list<unsigned> threadCounts, std::uint64_t lastChunkBytes,
                             std::uint64_t chunkStep,
                             const std::function<void(const MTLMaterialTable&)>& checkMaterials) {
  for (const unsigned threadCount : threadCounts) {
    WorkThreads threads(threadCount);
    for (std::uint64_t chunkBytes = 1; chunkBytes <= lastChunkBytes; chunkBytes += chunkStep) {
      SCOPED_TRACE("scope " + std::to_string(static_cast<int>(scope)) + ", " + std::to_string(threadCount) +
                   " threads, chunks of " + std::to_string(chunkBytes));
      OBJLibraryTable chunkedLibraries;
      OBJFileReader chunked(scope, &chunkedLibraries);
      chunked.SetThreads(&threads);
      chunked.SetChunkBytes(chunkBytes);
      ASSERT_TRUE(chunked.Read(path));
      ASSERT_EQ("", TestSupport::FirstModelDifference(expected, *chunked.ModelData()));
      const MTLMaterialTable* chunkedMaterials = chunkedLibraries.MaterialsOf(chunked);
      ASSERT_NE(nullptr, chunkedMaterials);
      checkMaterials(*chunkedMaterials);
    }
  }
}

// A border at every byte: each chunk size from one byte to the whole file,
// with one thread and with several, gives the model of the one-thread read.
TEST(ChunkedRead, BordersAtEveryByteGiveTheOneThreadModel) {
  TestSupport::TemporaryDirectory files;
  files.Write("m.mtl", kLibrary);
  const UTF16String path = TestSupport::PathOf(files.Write("model.obj", kModel));
  for (const auto scope : {OBJReadScope::kWholeFile, OBJReadScope::kGroups, OBJReadScope::kObjects}) {
    OBJLibraryTable wholeLibraries;
    OBJFileReader whole(scope, &wholeLibraries);
    ASSERT_TRUE(whole.Read(path));
    const OBJModelData& expected = *whole.ModelData();
    ASSERT_EQ(7u, expected.faces.size());
    const MTLMaterialTable* materials = wholeLibraries.MaterialsOf(whole);
    ASSERT_NE(nullptr, materials);
    ExpectChunkedReadsMatch(path, scope, expected, {1u, 3u}, kModel.size(), 1,
                            [&](const MTLMaterialTable& table) { EXPECT_EQ(materials->size(), table.size()); });
  }
}

// The one-thread read of the same text, for what the comparison above rests
// on: relative indices across the continuation, runs of materials and groups.
TEST(ChunkedRead, TheOneThreadModelOfTheFixture) {
  TestSupport::TemporaryDirectory files;
  files.Write("m.mtl", kLibrary);
  OBJLibraryTable libraries;
  OBJFileReader reader(OBJReadScope::kObjects, &libraries);
  ASSERT_TRUE(reader.Read(TestSupport::PathOf(files.Write("model.obj", kModel))));
  const OBJModelData& model = *reader.ModelData();
  ASSERT_EQ(5u, model.positions.size());
  ASSERT_EQ(7u, model.faces.size());
  EXPECT_EQ((OBJFaceVertex{0, 0, 0}), model.faces[0][0]);  // -4/-2/-1 after four positions
  EXPECT_EQ(4u, model.faces[0].size());                    // joined over two lines
  EXPECT_EQ(4u, model.faces[4].size());                    // the vertical tab adds a corner
  EXPECT_EQ(4, model.faces[4][0].position);
  const char* materials[] = {"red", "red", "red", "blue", "blue", "red", "red"};
  for (std::uint32_t face = 0; face < 7; ++face) {
    ASSERT_NE(nullptr, model.faceMaterials.Find(face));
    EXPECT_EQ(materials[face], *model.faceMaterials.Find(face)) << face;
  }
  ASSERT_EQ(3u, model.groups.size());
  EXPECT_THAT(model.groups[0].faceIndices, ElementsAre(0, 1, 4, 5));  // "a b" met again
  EXPECT_THAT(model.groups[1].faceIndices, ElementsAre(2, 3));
  EXPECT_THAT(model.groups[2].faceIndices, ElementsAre(6));
  ASSERT_EQ(2u, model.objects.size());
  // Both have groups, which hold their faces.
  EXPECT_TRUE(model.objects[0].faceIndices.empty());
  EXPECT_TRUE(model.objects[1].faceIndices.empty());
  EXPECT_EQ((std::vector<std::int64_t>{0, 1}), model.objects[0].groupIndices);
  EXPECT_EQ((std::vector<std::int64_t>{2}), model.objects[1].groupIndices);
}

// Libraries named anywhere, a material used before any library, one no
// library defines, one defined by two libraries, one first named late, and
// groups met again in a later object: cut anywhere and read on any number
// of threads, the faces' materials and the table the libraries give are
// those of the one-thread read.
TEST(ChunkedRead, MaterialsAndLibrariesAcrossBordersGiveTheOneThreadTables) {
  constexpr std::string_view kMaterials =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "usemtl red # paint\n"
      "f 1 2 3\n"
      "mtllib a.mtl\n"
      "o one\ng g1\n"
      "usemtl blue\nf 1 2 3\n"
      "usemtl green\nf 1 2 3\n"
      "mtllib b.mtl\n"
      "o two\ng g1\n"
      "usemtl late\nf 1 2 3\n"
      "usemtl red\nf 1 2 3\n"
      "g g2\nusemtl late\nf 1 2 3\n";
  TestSupport::TemporaryDirectory files;
  files.Write("a.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
  files.Write("b.mtl", "newmtl red\nKd 0 1 0\nnewmtl late\nKd 1 1 0\n");
  const UTF16String path = TestSupport::PathOf(files.Write("model.obj", kMaterials));
  const auto diffuse = [](const MTLMaterialTable& table) {
    std::vector<std::pair<std::string, std::vector<float>>> out;
    for (const auto& [name, material] : table) {
      out.emplace_back(name, std::vector<float>(material.diffuse, material.diffuse + 3));
    }
    return out;
  };
  for (const auto scope : {OBJReadScope::kWholeFile, OBJReadScope::kObjects}) {
    OBJLibraryTable wholeLibraries;
    OBJFileReader whole(scope, &wholeLibraries);
    ASSERT_TRUE(whole.Read(path));
    const OBJModelData& expected = *whole.ModelData();
    ASSERT_NE(nullptr, wholeLibraries.MaterialsOf(whole));
    const auto expectedTable = diffuse(*wholeLibraries.MaterialsOf(whole));
    ASSERT_EQ(3u, expectedTable.size());  // red, blue, late
    ASSERT_EQ(6u, expected.faces.size());
    EXPECT_EQ("red", *expected.faceMaterials.Find(0));    // by its first word
    EXPECT_EQ("green", *expected.faceMaterials.Find(2));  // kept, though no library has it
    EXPECT_EQ("late", *expected.faceMaterials.Find(5));
    ExpectChunkedReadsMatch(path, scope, expected, {1u, 3u, 8u}, kMaterials.size(), 3,
                            [&](const MTLMaterialTable& table) { EXPECT_EQ(expectedTable, diffuse(table)); });
  }
}

}  // namespace
}  // namespace Ovrin

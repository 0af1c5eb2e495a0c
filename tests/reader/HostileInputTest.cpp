/*
 * Feeds the reader texts of extreme size or shape and compares the model with counts and values
 * worked out from the loops that built the text. The fixture's Read writes each text to a
 * temporary file, builds a new library table and reader, and returns the reader's model. Model and
 * materials stay owned by the fixture, so a reference from one Read ends with the next. No test
 * measures time: a reader that scales badly shows as a run that hardly ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "reader/OBJFileReader.h"
#include "reader/ReaderTestFiles.h"

namespace Ovrin {
namespace {

using ::testing::ElementsAre;

// Inputs that would take quadratic time, deep recursion or unbounded memory
// in a careless reader. Each must read, and give exactly the model its text
// defines.
class HostileInputTest : public testing::Test {
 protected:
  // A failed read is recorded by EXPECT_TRUE but does not stop the test: the model is dereferenced
  // all the same, which relies on ModelData giving one after a failure too.
  const OBJModelData& Read(std::string_view text, OBJReadScope scope = OBJReadScope::kGroups) {
    libraries = std::make_unique<OBJLibraryTable>();
    reader = std::make_unique<OBJFileReader>(scope, libraries.get());
    const bool read =
        TestSupport::ReadBothWays(*reader, *libraries, TestSupport::PathOf(files.Write("hostile.obj", text)), scope);
    EXPECT_TRUE(read);
    return *reader->ModelData();
  }

  // The materials of the file read last.
  const MTLMaterialTable* Materials() const { return libraries->MaterialsOf(*reader); }

  TestSupport::TemporaryDirectory files;
  std::unique_ptr<OBJLibraryTable> libraries;
  std::unique_ptr<OBJFileReader> reader;
};

// The position counts from zero, so the file's 1 is Position(0), and Position(-1) is a position
// that could not be read. Texture and normal keep their defaults, taken here as none.
OBJFaceVertex Position(std::int32_t position) {
  OBJFaceVertex corner;
  corner.position = position;
  return corner;
}

TEST_F(HostileInputTest, MillionBlanksInsideLines) {
  const std::string blanks(1000000, ' ');
  const OBJModelData& model = Read("v" + blanks + "1" + blanks + "2\t" + blanks + "3\n" + blanks + "\n" + "f 1" +
                                   blanks + "1 1" + blanks + "\n");
  ASSERT_EQ(1u, model.positions.size());
  EXPECT_EQ(PolygonVertex(1, 2, 3), model.positions[0]);
  ASSERT_EQ(1u, model.faces.size());
  EXPECT_EQ(3u, model.faces[0].size());
}

TEST_F(HostileInputTest, DistinctGroupNames) {
  constexpr int kGroups = 200000;
  std::string text = "v 0 0 0\n";
  for (int i = 0; i < kGroups; ++i) {
    text += "g group" + std::to_string(i) + "\nf 1 1 1\n";
  }
  // Naming group7 again must find the existing group, not add one. Counted from zero, the face
  // after it is number 200,000, so group 7 holds faces 7 and 200,000.
  text += "g group7\nf 1 1 1\n";
  const OBJModelData& model = Read(text);
  ASSERT_EQ(static_cast<std::size_t>(kGroups), model.groups.size());
  EXPECT_EQ("group199999", model.groups.back().key);
  EXPECT_THAT(model.groups.back().faceIndices, ElementsAre(199999));
  EXPECT_THAT(model.groups[7].faceIndices, ElementsAre(7, kGroups));
}

TEST_F(HostileInputTest, DistinctObjectsAndUnnamedGroups) {
  constexpr int kObjects = 100000;
  std::string text = "v 0 0 0\n";
  for (int i = 0; i < kObjects; ++i) {
    // The vertical tab leaves the group without a name, so each object gets a new group. The last
    // one still has the key "Group: 0": keys of unnamed groups repeat across objects.
    text += "o object" + std::to_string(i) + "\ng \v\nf 1 1 1\n";
  }
  const OBJModelData& model = Read(text, OBJReadScope::kObjects);
  ASSERT_EQ(static_cast<std::size_t>(kObjects), model.objects.size());
  ASSERT_EQ(static_cast<std::size_t>(kObjects), model.groups.size());
  EXPECT_EQ("Group: 0", model.groups.back().key);
  EXPECT_EQ((std::vector<std::int64_t>{kObjects - 1}), model.objects.back().groupIndices);
}

TEST_F(HostileInputTest, LongContinuationChain) {
  constexpr int kLines = 200000;
  std::string text = "v 0 0 0\nf 1 \\\n";
  for (int i = 0; i < kLines; ++i) {
    text += "1 \\\n";
  }
  text += "1\nv 1 1 1\n";
  const OBJModelData& model = Read(text);
  ASSERT_EQ(1u, model.faces.size());
  EXPECT_EQ(static_cast<std::size_t>(kLines + 2), model.faces[0].size());
  EXPECT_EQ(2u, model.positions.size());
}

TEST_F(HostileInputTest, ContinuationChainRunningIntoTheEndOfTheFile) {
  std::string text = "v 0 0 0\nf 1 1 \\\n";
  for (int i = 0; i < 100000; ++i) {
    // The empty line after each backslash must be passed over without ending the face. The last
    // backslash finds only the end of the file and adds no corner.
    text += "1 \\\n\n";
  }
  const OBJModelData& model = Read(text);
  ASSERT_EQ(1u, model.faces.size());
  EXPECT_EQ(2u + 100000u, model.faces[0].size());
}

TEST_F(HostileInputTest, TwentyMegabyteLine) {
  std::string text = "v 0 0 0\nf";
  constexpr int kCorners = 3500000;
  text.reserve(static_cast<std::size_t>(kCorners) * 6 + 16);
  for (int i = 0; i < kCorners; ++i) {
    text += " 1/1/1";
  }
  text += "\nv 1 1 1";
  const OBJModelData& model = Read(text);
  ASSERT_EQ(1u, model.faces.size());
  ASSERT_EQ(static_cast<std::size_t>(kCorners), model.faces[0].size());
  EXPECT_EQ(Position(0), model.faces[0][kCorners - 1]);  // no texture or normal lines
  EXPECT_EQ(2u, model.positions.size());
}

TEST_F(HostileInputTest, BinaryGarbage) {
  // Random bytes, with every byte that could begin a statement replaced, so
  // that nothing in them may be read; valid lines between them must be.
  std::mt19937 random(1234);
  std::string text;
  for (int block = 0; block < 64; ++block) {
    for (int i = 0; i < 16384; ++i) {
      char c = static_cast<char>(random());
      if (std::string_view("vfgomu").find(c) != std::string_view::npos) {
        c = 'x';
      }
      text += c;
    }
    text += "\nv 1 2 3\n";
  }
  const OBJModelData& model = Read(text);
  EXPECT_EQ(64u, model.positions.size());
  EXPECT_EQ(PolygonVertex(1, 2, 3), model.positions.back());
  EXPECT_TRUE(model.faces.empty());
  EXPECT_TRUE(model.groups.empty());
  EXPECT_EQ(nullptr, Materials());
}

TEST_F(HostileInputTest, RawRandomBytesReadWithoutFailing) {
  std::mt19937 random(99);
  for (int round = 0; round < 20; ++round) {
    std::string text;
    for (int i = 0; i < 65536; ++i) {
      // Mostly statement characters, so that many lines are half-valid.
      text += random() % 3 == 0 ? static_cast<char>(random()) : "vfg /\\-0123456789.e\n\r\t"[random() % 22];
    }
    const OBJModelData& model = Read(text, OBJReadScope::kObjects);
    // The exact model is not known here, so only bounds are checked. Normals and textures are
    // bounded from above alone, as a negative index means none; positions are left out because the
    // reader does not bound them.
    for (std::size_t f = 0; f < model.faces.size(); ++f) {
      ASSERT_GE(model.faces[f].size(), 3u);
      for (const OBJFaceVertex& corner : model.faces[f]) {
        ASSERT_LT(corner.normal, static_cast<std::int32_t>(model.normals.size()));
        ASSERT_LT(corner.texture, static_cast<std::int32_t>(model.textureVertices.size()));
      }
    }
    for (const OBJGroup& group : model.groups) {
      for (std::int32_t face : group.faceIndices) {
        // The cast turns a negative index into a huge number, so that would fail here as well.
        ASSERT_LT(static_cast<std::size_t>(face), model.faces.size());
      }
    }
  }
}

TEST_F(HostileInputTest, LinesOfNulBytes) {
  const std::string nuls(100000, '\0');
  // NULs alone make no statement. Those after "f 1 1 1" belong to its last word, which still reads
  // as 1 and adds no fourth corner; those after "v " give no number, so the position is all zeros.
  const OBJModelData& model = Read(nuls + "\n" + nuls + "\nv 1 2 3\n" + "f 1 1 1" + nuls + "\n" + "v " + nuls + "\n");
  ASSERT_EQ(2u, model.positions.size());
  EXPECT_EQ(PolygonVertex(1, 2, 3), model.positions[0]);
  EXPECT_EQ(PolygonVertex(0, 0, 0), model.positions[1]);
  ASSERT_EQ(1u, model.faces.size());
  EXPECT_EQ((std::vector<OBJFaceVertex>{Position(0), Position(0), Position(0)}),
            std::vector<OBJFaceVertex>(model.faces[0].begin(), model.faces[0].end()));
}

TEST_F(HostileInputTest, NumbersOfTenThousandDigits) {
  const std::string digits(10000, '7');
  const std::string zeros(10000, '0');
  // An overflowing coordinate becomes 0 and ends the line, so the 2 after it is not read and is 0
  // too. Leading zeros do not count towards the size of a number: 10,000 of them before a 1 still
  // give 1, in the mantissa, the exponent and the index.
  const OBJModelData& model =
      Read("v 0." + digits + " " + digits + " 2\n" +  // the second overflows
           "v " + zeros + "1." + digits + "e-" + zeros + "1 1 1\n" + "f " + zeros + "1 1 " + digits + "\n");
  ASSERT_EQ(2u, model.positions.size());
  EXPECT_EQ(PolygonVertex(std::stod("0." + digits), 0, 0), model.positions[0]);
  EXPECT_EQ(PolygonVertex(std::stod("1." + digits + "e-1"), 1, 1), model.positions[1]);
  ASSERT_EQ(1u, model.faces.size());
  EXPECT_EQ((std::vector<OBJFaceVertex>{Position(0), Position(0), Position(-1)}),
            std::vector<OBJFaceVertex>(model.faces[0].begin(), model.faces[0].end()));
}

TEST_F(HostileInputTest, IndicesBeyondThirtyTwoBits) {
  // 4294967297 is 2^32 + 1, which cut to 32 bits would pass for a valid 1; 2147483648 is one more
  // than a signed 32-bit integer holds. In the second face, a texture index out of range ends its
  // word, so the normal behind it is lost too.
  const OBJModelData& model = Read(
      "v 0 0 0\nvt 0 0\nvn 0 0 1\n"
      "f 4294967297 -4294967297 2147483648\n"
      "f 1/4294967297/1 1/1/9999999999 1//-2147483648\n");
  ASSERT_EQ(2u, model.faces.size());
  EXPECT_EQ((std::vector<OBJFaceVertex>{Position(-1), Position(-1), Position(-1)}),
            std::vector<OBJFaceVertex>(model.faces[0].begin(), model.faces[0].end()));
  OBJFaceVertex textureOnly = Position(0);
  textureOnly.texture = 0;
  OBJFaceVertex farBack = Position(0);
  farBack.normal = -2147483647;  // -2147483648 + 1 normal read: before the first, so none
  EXPECT_EQ((std::vector<OBJFaceVertex>{Position(0), textureOnly, farBack}),
            std::vector<OBJFaceVertex>(model.faces[1].begin(), model.faces[1].end()));
}

TEST_F(HostileInputTest, SameLargeLibraryOnEveryLine) {
  std::string library;
  for (int i = 0; i < 50000; ++i) {
    library += "newmtl m" + std::to_string(i) + "\nKd 0.5 0.5 0.5\nNs 10\n";
  }
  files.Write("big.mtl", library);
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    // Half the lines name the large library. Parsing it anew for each of those 50,000 lines would
    // mean 2,500,000,000 materials.
    text += i % 2 == 0 ? "mtllib big.mtl\n" : "mtllib missing.mtl\n";
  }
  Read(text);
  const MTLMaterialTable* materials = Materials();
  ASSERT_NE(nullptr, materials);
  EXPECT_EQ(50000u, materials->size());
  EXPECT_EQ(10.0, materials->at("m49999").shininess);
}

TEST_F(HostileInputTest, MaterialChangingOnEveryFace) {
  constexpr int kFaces = 100000;
  std::string text = "v 0 0 0\n";
  for (int i = 0; i < kFaces; ++i) {
    // Alternating names make each face a run of its own, yet each name must be stored once, so
    // Names holds two.
    text += i % 2 == 0 ? "usemtl a-material-name-longer-than-small-strings\nf 1 1 1\n" : "usemtl b\nf 1 1 1\n";
  }
  const OBJModelData& model = Read(text);
  EXPECT_EQ(static_cast<std::size_t>(kFaces), model.faceMaterials.size());
  EXPECT_EQ(2u, model.faceMaterials.Names().size());
  ASSERT_NE(nullptr, model.faceMaterials.Find(kFaces - 1));
  EXPECT_EQ("b", *model.faceMaterials.Find(kFaces - 1));
}

}  // namespace
}  // namespace Ovrin

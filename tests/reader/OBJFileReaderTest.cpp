/*
 * Checks the reader statement by statement: small OBJ and MTL texts are written to a temporary
 * directory and read, and the model is compared with indices and names worked out by hand. The
 * fixture's Read builds a new table and reader for each text; the reader owns the model and the
 * table the materials, so both last until the next Read. Small helpers bring expected and stored
 * values into types that compare directly. The scope given to Read decides whether groups and
 * objects are kept; by default the file is read as one whole.
 */
#include "reader/OBJFileReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reader/ReaderTestFiles.h"

namespace Ovrin {
namespace {

using ::testing::ElementsAre;

using Face = std::vector<OBJFaceVertex>;

// A corner in the order the file writes it: p/t/n.
OBJFaceVertex PTN(std::int32_t position, std::int32_t texture = -1, std::int32_t normal = -1) {
  // File indices count from 1 and model indices from 0, so the word "1/2/3" is expected as PTN(0,
  // 1, 2). A -1 means no such element, hence the defaults for texture and normal.
  OBJFaceVertex corner;
  corner.position = position;
  corner.texture = texture;
  corner.normal = normal;
  return corner;
}

// Copies the corners, so that all faces compare in one step and the result stays valid after the
// reader is replaced.
std::vector<Face> FacesOf(const OBJModelData& model) {
  std::vector<Face> faces;
  for (std::size_t i = 0; i < model.faces.size(); ++i) {
    faces.emplace_back(model.faces[i].begin(), model.faces[i].end());
  }
  return faces;
}

// Gives a braced list the model's own coordinate type, so that it can stand in the case table and
// be compared with model.positions directly.
OBJCoordinates<PolygonVertex> P(std::initializer_list<PolygonVertex> positions) { return positions; }

class OBJFileReaderTest : public testing::Test {
 protected:
  // Writes the text as an OBJ file, reads it and returns the model.
  const OBJModelData& Read(std::string_view text, OBJReadScope scope = OBJReadScope::kWholeFile,
                           const std::string& name = "model.obj") {
    // A new table and reader keep the materials and groups of an earlier text out of this one.
    // They also end the earlier model, so a reference to it must not be used after a second call.
    libraries = std::make_unique<OBJLibraryTable>();
    reader = std::make_unique<OBJFileReader>(scope, libraries.get());
    const bool read =
        TestSupport::ReadBothWays(*reader, *libraries, TestSupport::PathOf(files.Write(name, text)), scope);
    EXPECT_TRUE(read);
    return *reader->ModelData();
  }

  // The materials of the file read last.
  const MTLMaterialTable* Materials() const { return libraries->MaterialsOf(*reader); }

  // Declared first and so destroyed last, after the table and the reader that was given a pointer
  // to it.
  TestSupport::TemporaryDirectory files;
  std::unique_ptr<OBJLibraryTable> libraries;
  std::unique_ptr<OBJFileReader> reader;
};

TEST_F(OBJFileReaderTest, FailsWithoutAFileToRead) {
  const std::filesystem::path directory = files.Path() / "sub";
  std::filesystem::create_directory(directory);
  // An empty path, a missing file and a directory must all fail in the same way: Read returns
  // false, the model is there but empty, and no material table exists.
  for (const UTF16String& path :
       {UTF16String(), TestSupport::PathOf(files.Path() / "missing.obj"), TestSupport::PathOf(directory)}) {
    SCOPED_TRACE(path.ToUTF8());
    OBJLibraryTable failingLibraries;
    OBJFileReader failing(OBJReadScope::kObjects, &failingLibraries);
    EXPECT_FALSE(failing.Read(path));
    ASSERT_NE(nullptr, failing.ModelData());
    EXPECT_TRUE(failing.ModelData()->positions.empty());
    EXPECT_TRUE(failing.ModelData()->faces.empty());
    EXPECT_EQ(nullptr, failingLibraries.MaterialsOf(failing));
  }
}

struct LineCase {
  const char* name;
  // Owns its bytes and knows its length, because one case has a NUL in the middle of the text.
  std::string text;
  OBJCoordinates<PolygonVertex> positions;
};

class OBJFileReaderLines : public OBJFileReaderTest, public testing::WithParamInterface<LineCase> {};

TEST_P(OBJFileReaderLines, GivesThePositions) {
  const OBJModelData& model = Read(GetParam().text);
  EXPECT_EQ(GetParam().positions, model.positions);
  // Spare room would mean that the counting pass counted a line the parse ignores, such as "V 1 2
  // 3" or a comment. The two passes have to agree on what a statement is.
  EXPECT_EQ(model.positions.size(), model.positions.capacity()) << "reserved by the counting pass";
}

// Coordinates not given become 0, and reading stops at the first word that is no number: "v 1 2 #
// 3" gives 1, 2, 0. Continued lines are joined before their words are read, so a "v" that opens
// the second line is such a word and leaves 1, 0, 0. The joint also separates words, or "v" and
// "1" would not read as keyword and number. The NUL case passes its length, 9, because the string
// would otherwise end at the NUL.
const LineCase kLineCases[] = {
    {"LineFeeds", "v 1 2 3\nv 4 5 6\n", P({{1, 2, 3}, {4, 5, 6}})},
    {"CarriageReturnLineFeeds", "v 1 2 3\r\nv 4 5 6\r\n", P({{1, 2, 3}, {4, 5, 6}})},
    {"TabAfterKeyword", "v\t1 2 3\n", P({{1, 2, 3}})},
    {"IndentedByBlanksAndTabs", "  \t v 1 2 3\n", P({{1, 2, 3}})},
    {"KeywordInCapitalsIgnored", "V 1 2 3\nv 4 5 6\n", P({{4, 5, 6}})},
    {"KeywordAloneIgnored", "v\nv \t\r\nv 1 1 1\n", P({{1, 1, 1}})},
    {"CommentsIgnored", "# v 1 2 3\n$ v 4 5 6\n  # v 7 8 9\nv 1 1 1\n", P({{1, 1, 1}})},
    {"OnlyComments", "# nothing\n$ here\n", P({})},
    {"HashLaterInLineIsNoComment", "v 1 2 # 3\n", P({{1, 2, 0}})},
    {"LastLineWithoutLineEnd", "v 1 2 3\nv 4 5 6", P({{1, 2, 3}, {4, 5, 6}})},
    {"EmptyAndBlankLinesSkipped", "\n\r\n \n\t\t\nv 1 2 3\n", P({{1, 2, 3}})},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBFv 1 2 3\nv 4 5 6\n", P({{1, 2, 3}, {4, 5, 6}})},
    {"ByteOrderMarkOnlyAtStart", "v 1 2 3\n\xEF\xBB\xBFv 4 5 6\n", P({{1, 2, 3}})},
    {"ContinuedCoordinates", "v 1 \\\n2 3\n", P({{1, 2, 3}})},
    {"ContinuationTakesTheNextKeyword", "v 1 \\\nv 2 3\nv 4 4 4\n", P({{1, 0, 0}, {4, 4, 4}})},
    {"ContinuationEndsAtEndOfFile", "v 1 2 \\", P({{1, 2, 0}})},
    {"ContinuationOverEmptyLinesEndsAtEndOfFile", "v 1 2 \\\n\n\r\n", P({{1, 2, 0}})},
    {"KeywordJoinedFromContinuation", "v\\\n1 2 3\n", P({{1, 2, 3}})},
    {"LoneBackslashAtEndOfFile", "v 1 2 3\n \t\\", P({{1, 2, 3}})},
    {"CommentEndingInBackslashDoesNotContinue", "# note \\\nv 1 2 3\n", P({{1, 2, 3}})},
    {"NulBytesStopNumbers", std::string("v 1 2\0 3\n", 9), P({{1, 2, 0}})},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(OBJFileReader, OBJFileReaderLines, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& c) { return c.param.name; });

TEST_F(OBJFileReaderTest, ReadsCoordinatesOfEachKind) {
  // Numbers beyond those a statement stores are dropped: the fourth of "v", the third of "vt".
  // 1e999 overflows and ends its line, so the normal is 0.5, 0, 0 and the 2 is not read. A "v"
  // line without a single number still adds a position, which keeps the indices of later positions
  // right.
  const OBJModelData& model = Read(
      "v 1 2 3 1\n"
      "vn 0 0 1\n"
      "vn 0.5 1e999 2\n"
      "vt 0.5 0.25 0.75\n"
      "vt 1\n"
      "v not a number\n");
  EXPECT_EQ(P({{1, 2, 3}, {0, 0, 0}}), model.positions);
  EXPECT_EQ((OBJCoordinates<Normal>{{0, 0, 1}, {0.5, 0, 0}}), model.normals);
  EXPECT_EQ((OBJCoordinates<MeshTextureVertex2D>{{0.5, 0.25}, {1, 0}}), model.textureVertices);
  EXPECT_EQ(model.normals.size(), model.normals.capacity());
  EXPECT_EQ(model.textureVertices.size(), model.textureVertices.capacity());
  EXPECT_TRUE(model.faces.empty());
}

struct CornerCase {
  const char* word;
  OBJFaceVertex corner;
};

// Three positions, five texture vertices and three normals come first.
TEST_F(OBJFileReaderTest, ReadsEachFormOfCorner) {
  // With 3 positions, 5 texture vertices and 3 normals, a negative index is added to the count:
  // "-1/-1/-1" gives 2, 4, 2 and "-5" gives 3 - 5 = -2. Texture and normal indices past the end
  // become -1, while positions stay as written. The first part that does not read cleanly ends the
  // word: "1x/2" keeps its position and loses its texture, and "2147483648/1" has neither.
  const CornerCase cases[] = {
      {"1", PTN(0)},
      {"1/2", PTN(0, 1)},
      {"1//2", PTN(0, -1, 1)},
      {"1/2/3", PTN(0, 1, 2)},
      {"-1/-1/-1", PTN(2, 4, 2)},
      {"+2/+3", PTN(1, 2)},
      {"1/", PTN(0)},
      {"1/x", PTN(0)},
      {"1//", PTN(0)},
      {"1/2/", PTN(0, 1)},
      {"1/2//3", PTN(0, 1)},
      {"1/2/x", PTN(0, 1)},
      {"1/6", PTN(0)},       // past the last texture vertex
      {"1//4", PTN(0)},      // past the last normal
      {"1/-9", PTN(0, -4)},  // before the first: kept negative, meaning none
      {"0/0/0", PTN(3)},     // 0 is the next element, which no line adds
      {"0//-4", PTN(3, -1, -1)},
      {"7", PTN(6)},  // positions are not bounded
      {"-5", PTN(-2)},
      {"1x/2", PTN(0)},
      {"2147483648/1", PTN(-1)},
      // Around seven digits, read at once, and eight or more, read on.
      {"9999999/1", PTN(9999998, 0)},
      {"12345678/1", PTN(12345677, 0)},
      {"2147483647/1", PTN(2147483646, 0)},
      {"-2147483648/1", PTN(-2147483645, 0)},
      {"-2147483649/1", PTN(-1)},
      {"-0000002/1", PTN(1, 0)},
      {"000000000001/2", PTN(0, 1)},
      {"00000000000/1", PTN(3, 0)},
      {"1/99999999999/1", PTN(0)},
      {"x/1/1", PTN(-1)},
      {"/1/1", PTN(-1)},
      {"#", PTN(-1)},
  };
  std::string text =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvt 2 2\n"
      "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";
  for (const CornerCase& c : cases) {
    // Each word is the first corner of its own face. The two plain corners after it bring the face
    // to three, below which it would be dropped and shift the results against the cases.
    text += std::string("f ") + c.word + " 1 1\n";
  }
  const std::vector<Face> faces = FacesOf(Read(text));
  ASSERT_EQ(std::size(cases), faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    SCOPED_TRACE(std::string("word ") + cases[i].word);
    EXPECT_EQ(cases[i].corner, faces[i][0]);
  }
}

TEST_F(OBJFileReaderTest, ResolvesRelativeIndicesAgainstWhatWasReadSoFar) {
  // The third face sees 3 positions and 2 normals: 0 gives 3, the normal -4 gives 2 - 4 = -2 and
  // the normal -1 gives 1. After the fourth "v" line, the same -1 that meant position 2 means
  // position 3.
  const OBJModelData& model = Read(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 1 0\n"
      "f 1 2 3\n"
      "f -3 -2 -1\n"
      "f 0 -1//-4 -1//-1\n"
      "v 1 1 1\n"
      "f -1 -2 -3\n");
  EXPECT_EQ((std::vector<Face>{{PTN(0), PTN(1), PTN(2)},
                               {PTN(0), PTN(1), PTN(2)},
                               {PTN(3), PTN(2, -1, -2), PTN(2, -1, 1)},
                               {PTN(3), PTN(2), PTN(1)}}),
            FacesOf(model));
}

TEST_F(OBJFileReaderTest, BoundsNormalAndTextureIndicesByTheWholeFile) {
  // The counts come from the counting pass: a normal named before its line
  // is read is still kept.
  const OBJModelData& model = Read(
      "v 0 0 0\n"
      "f 1//1 1//2 1/1/9\n"
      "vn 0 0 1\nvt 0 0\n");
  EXPECT_EQ((std::vector<Face>{{PTN(0, -1, 0), PTN(0, -1, -1), PTN(0, 0, -1)}}), FacesOf(model));
}

TEST_F(OBJFileReaderTest, EveryWordOfAFaceLineIsACorner) {
  // "#" starts a comment only at the beginning of a line, so here "#" and "comment" are two
  // corners without a position. The vertical tab is not trimmed and leaves an empty last word,
  // which makes a corner too. Blanks and tabs at the end make none.
  const OBJModelData& model = Read(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "f 1 2 3 # comment\n"
      "f 1 2 3\v\n"
      "f\t1\t\t2  3 \t\n");
  EXPECT_EQ(
      (std::vector<Face>{
          {PTN(0), PTN(1), PTN(2), PTN(-1), PTN(-1)}, {PTN(0), PTN(1), PTN(2), PTN(-1)}, {PTN(0), PTN(1), PTN(2)}}),
      FacesOf(model));
}

// Face lines of every length, whose words cross the reader's 64-byte
// windows, with each kind of white space between and after them: the count
// pass must find the corners the parse makes (or the read fails), and the
// parse one corner per word, one more after trailing white space.
TEST_F(OBJFileReaderTest, CountsTheCornersOfFaceLinesOfAnyLengthAndWhiteSpace) {
  std::mt19937 random(1224);
  // Whatever stands between two words, even a carriage return, separates them once and must not
  // add a corner.
  const std::string separators[] = {" ", "\t", "  ", " \v", "\f", "\t \r\t"};
  const std::string endings[] = {"\n", "\r\n", "\v\n", "\r\r\n", " \n", "\f\r\n"};
  std::string text = "v 0 0 0\n";
  std::vector<std::size_t> expected;
  for (std::size_t words = 1; words <= 90; ++words) {
    std::string line = "f";
    // The keyword ends at a blank or tab, or the line is no face.
    line += random() % 2 == 0 ? " " : "\t";
    // The first word follows the keyword's own blank or tab directly; a separator is drawn only
    // from the second word on.
    for (std::size_t w = 0; w < words; ++w) line += (w == 0 ? "" : separators[random() % 6]) + "1";
    const std::string& ending = endings[random() % 6];
    // Blanks and one carriage return are trimmed; other white space at the
    // end still makes a corner.
    const bool trailing = ending == "\v\n" || ending == "\r\r\n" || ending == "\f\r\n";
    const std::size_t corners = words + (trailing ? 1 : 0);
    // The corner from trailing white space counts towards the minimum: two words before "\v\n"
    // make a face of three corners, two words before "\n" make none.
    if (corners >= 3) expected.push_back(corners);
    text += line + ending;
  }
  const OBJModelData& model = Read(text);
  std::vector<std::size_t> got;
  for (std::size_t i = 0; i < model.faces.size(); ++i) got.push_back(model.faces[i].size());
  EXPECT_EQ(expected, got);
}

TEST_F(OBJFileReaderTest, DropsFacesOfFewerThanThreeCorners) {
  // Dropped faces take no index: the third "f" line becomes face 0, and the group's list and the
  // material record have to use that same number.
  const OBJModelData& model = Read(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "usemtl red\n"
      "g wheel\n"
      "f 1 2\n"
      "f 3\n"
      "f 3 2 1\n",
      OBJReadScope::kGroups);
  EXPECT_EQ((std::vector<Face>{{PTN(2), PTN(1), PTN(0)}}), FacesOf(model));
  ASSERT_EQ(1u, model.groups.size());
  EXPECT_THAT(model.groups[0].faceIndices, ElementsAre(0));
  EXPECT_EQ(1u, model.faceMaterials.size());
  ASSERT_NE(nullptr, model.faceMaterials.Find(0));
  EXPECT_EQ("red", *model.faceMaterials.Find(0));
}

TEST_F(OBJFileReaderTest, JoinsContinuedFaceLines) {
  // In the second face, the empty lines between a backslash and the next text are skipped. Blanks
  // at the end of a line are trimmed, but those that a continuation appends are not, so the fifth
  // statement gets an empty third word and a corner of -1. The backslash that ends the file adds
  // nothing.
  const OBJModelData& model = Read(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "f 1 2 \\\n3\n"
      "f 1 \\\n\n\r\n2 \\\n3\n"
      "f 1 2 \\\n# 3\n"
      "f 1 2 \\\n   \n"
      "f 1\\2 3 1\n"
      "f 1 2 3 \\");
  EXPECT_EQ((std::vector<Face>{{PTN(0), PTN(1), PTN(2)},
                               {PTN(0), PTN(1), PTN(2)},
                               {PTN(0), PTN(1), PTN(-1), PTN(2)},  // the appended "#" is no comment
                               {PTN(0), PTN(1), PTN(-1)},          // the blanks appended stay
                               {PTN(0), PTN(2), PTN(0)},           // a backslash inside continues nothing
                               {PTN(0), PTN(1), PTN(2)}}),
            FacesOf(model));
}

TEST_F(OBJFileReaderTest, RecordsTheLatestMaterialOfEachFace) {
  // "usemtl" holds for the faces after it until another one names a material. Face 0 comes before
  // the first, so five of the six faces have a material.
  const OBJModelData& model = Read(
      "v 0 0 0\n"
      "f 1 1 1\n"
      "usemtl red paint\n"
      "f 1 1 1\nf 1 1 1\n"
      "usemtl \v\n"  // names nothing: the material stays
      "f 1 1 1\n"
      "usemtl blue\n"
      "f 1 1 1\n"
      // The whole name, its runs of blanks made one, as "newmtl" stores it.
      "usemtl  Material \t  1  \n"
      "f 1 1 1\n");
  ASSERT_EQ(6u, model.faces.size());
  EXPECT_EQ(nullptr, model.faceMaterials.Find(0));
  // Begins at face 1, hence the index face - 1 below.
  const char* const expected[] = {"red paint", "red paint", "red paint", "blue", "Material 1"};
  for (std::uint32_t face = 1; face < 6; ++face) {
    SCOPED_TRACE(face);
    ASSERT_NE(nullptr, model.faceMaterials.Find(face));
    EXPECT_EQ(expected[face - 1], *model.faceMaterials.Find(face));
  }
  EXPECT_EQ(5u, model.faceMaterials.size());
}

TEST_F(OBJFileReaderTest, FacesWithoutUseMtlHaveNoMaterial) {
  const OBJModelData& model = Read("v 0 0 0\nf 1 1 1\nf 1 1 1\n");
  EXPECT_TRUE(model.faceMaterials.empty());
  EXPECT_EQ(0u, model.faceMaterials.size());
}

// Shared by the tests of the three scopes; the numbers beside the "f" lines are the face indices
// they expect. "o" does not end the current group, and naming a known group or object selects it
// again, so wheel collects faces from both objects.
const char kGroupsText[] =
    "v 0 0 0\n"
    "f 1 1 1\n"  // 0: before any group
    "o car\n"
    "g wheel\n"
    "f 1 1 1\n"  // 1
    "f 1 1 1\n"  // 2
    "g body\n"
    "f 1 1 1\n"  // 3
    "o truck\n"
    "f 1 1 1\n"  // 4: body is still current
    "g wheel\n"
    "f 1 1 1\n"  // 5
    "g left wheel\n"
    "f 1 1 1\n"  // 6
    "o car\n"
    "f 1 1 1\n";  // 7

TEST_F(OBJFileReaderTest, GroupsAndObjectsInObjectScope) {
  const OBJModelData& model = Read(kGroupsText, OBJReadScope::kObjects);
  // Face 0 comes before any group and is in no list. "wheel" and "left wheel" are separate groups
  // because the key is the whole name, though Name, its last word, is the same for both.
  ASSERT_EQ(3u, model.groups.size());
  EXPECT_EQ("wheel", model.groups[0].Name());
  EXPECT_EQ("wheel", model.groups[0].key);
  EXPECT_THAT(model.groups[0].faceIndices, ElementsAre(1, 2, 5));
  EXPECT_EQ("body", model.groups[1].Name());
  EXPECT_THAT(model.groups[1].faceIndices, ElementsAre(3, 4));
  EXPECT_EQ("wheel", model.groups[2].Name());
  EXPECT_EQ("left wheel", model.groups[2].key);
  EXPECT_THAT(model.groups[2].faceIndices, ElementsAre(6, 7));

  ASSERT_EQ(2u, model.objects.size());
  EXPECT_EQ("car", model.objects[0].Name());
  EXPECT_EQ("car", model.objects[0].key);
  // Objects with groups take their groups' faces and keep no list of their
  // own (one without groups keeps its own: NamesGroupsAndObjectsWithoutWords).
  EXPECT_TRUE(model.objects[0].faceIndices.empty());
  // An object lists the groups first named under it. Coming back to car selects the existing
  // object, and left wheel, still current then, stays with truck even though face 7 is read under
  // car.
  EXPECT_EQ((std::vector<std::int64_t>{0, 1}), model.objects[0].groupIndices);
  EXPECT_EQ("truck", model.objects[1].Name());
  EXPECT_TRUE(model.objects[1].faceIndices.empty());
  // wheel existed already: selecting it adds nothing to truck.
  EXPECT_EQ((std::vector<std::int64_t>{2}), model.objects[1].groupIndices);
}

// The lists live until the meshes are made, when memory peaks.
TEST_F(OBJFileReaderTest, GroupAndObjectListsHoldNoRoomToGrow) {
  const OBJModelData& model = Read(kGroupsText, OBJReadScope::kObjects);
  ASSERT_EQ(3u, model.groups.size());
  ASSERT_EQ(2u, model.objects.size());
  EXPECT_EQ(model.groups.size(), model.groups.capacity());
  EXPECT_EQ(model.objects.size(), model.objects.capacity());
  // Copies of the lists still point into the model's block, so their addresses can be sorted and
  // compared below.
  std::vector<OBJFaceIndices> faceLists;
  for (const OBJGroup& group : model.groups) faceLists.push_back(group.faceIndices);
  for (const OBJObject& object : model.objects) {
    SCOPED_TRACE(object.key);
    faceLists.push_back(object.faceIndices);
    EXPECT_EQ(object.groupIndices.size(), object.groupIndices.capacity());
  }
  // The face lists lie back to back in one block, with nothing between.
  std::erase_if(faceLists, [](const OBJFaceIndices& list) { return list.empty(); });
  std::sort(faceLists.begin(), faceLists.end(),
            [](const OBJFaceIndices& a, const OBJFaceIndices& b) { return a.data() < b.data(); });
  // The lists of both objects are empty and were taken out, which leaves the three groups with 3 +
  // 2 + 2 indices. The first list must start the block, and each must end where the next begins.
  ASSERT_EQ(faceLists.size(), 3u);
  EXPECT_EQ(faceLists.front().data(), model.faceLists.get());
  for (std::size_t l = 1; l < faceLists.size(); ++l) EXPECT_EQ(faceLists[l - 1].end(), faceLists[l].begin());
}

TEST_F(OBJFileReaderTest, GroupScopeIgnoresObjects) {
  const OBJModelData& model = Read(kGroupsText, OBJReadScope::kGroups);
  // The groups are the same as in object scope: the "o" lines change neither which group is
  // current nor how groups are found.
  ASSERT_EQ(3u, model.groups.size());
  EXPECT_THAT(model.groups[0].faceIndices, ElementsAre(1, 2, 5));
  EXPECT_THAT(model.groups[1].faceIndices, ElementsAre(3, 4));
  EXPECT_THAT(model.groups[2].faceIndices, ElementsAre(6, 7));
  EXPECT_TRUE(model.objects.empty());
}

TEST_F(OBJFileReaderTest, WholeFileScopeIgnoresGroupsAndObjects) {
  const OBJModelData& model = Read(kGroupsText, OBJReadScope::kWholeFile);
  // All eight faces are kept, with or without a group in the text.
  EXPECT_EQ(8u, model.faces.size());
  EXPECT_TRUE(model.groups.empty());
  EXPECT_TRUE(model.objects.empty());
}

TEST_F(OBJFileReaderTest, NamesGroupsAndObjectsWithoutWords) {
  // A vertical tab is white space that normalising keeps: the line's last
  // word is empty.
  const OBJModelData& model = Read(
      "v 0 0 0\n"
      "g a\v\n"
      "f 1 1 1\n"
      "g \v\n"
      "f 1 1 1\n"
      "g Group: 0\n"  // the key of the first unnamed group
      "f 1 1 1\n"
      "o \v\n"
      "o x\n"
      "o \f\n"
      "f 1 1 1\n",
      OBJReadScope::kObjects);
  ASSERT_EQ(2u, model.groups.size());
  for (const OBJGroup& group : model.groups) {
    EXPECT_EQ("Group: 0", group.Name());
    EXPECT_EQ("Group: 0", group.key);
  }
  // Face 2 comes from "g Group: 0" and face 3 from the lines after it, since the "o" lines leave
  // that group current.
  EXPECT_THAT(model.groups[0].faceIndices, ElementsAre(0, 2, 3));
  EXPECT_THAT(model.groups[1].faceIndices, ElementsAre(1));
  ASSERT_EQ(3u, model.objects.size());
  EXPECT_EQ("Object: 0", model.objects[0].Name());
  EXPECT_EQ("Object: 0", model.objects[0].key);
  EXPECT_EQ("x", model.objects[1].Name());
  // The number is the object's place in the list, with the named x counted, so there is no
  // "Object: 1". This object got no group of its own and therefore keeps its face list.
  EXPECT_EQ("Object: 2", model.objects[2].Name());
  EXPECT_EQ("Object: 2", model.objects[2].key);
  EXPECT_THAT(model.objects[2].faceIndices, ElementsAre(3));
}

TEST_F(OBJFileReaderTest, KeysJoinWordsBySingleBlanks) {
  // Both lines have the key "left wheel" once runs of blanks and tabs are made one blank, so the
  // second selects the first group and does not add another.
  const OBJModelData& model = Read(
      "v 0 0 0\n"
      "g  left \t  wheel\n"
      "f 1 1 1\n"
      "g left wheel\n"
      "f 1 1 1\n",
      OBJReadScope::kGroups);
  ASSERT_EQ(1u, model.groups.size());
  EXPECT_EQ("left wheel", model.groups[0].key);
  EXPECT_EQ("wheel", model.groups[0].Name());
  EXPECT_THAT(model.groups[0].faceIndices, ElementsAre(0, 1));
}

TEST_F(OBJFileReaderTest, ReadsMaterialLibrariesBesideTheFile) {
  files.Write("a.mtl", "newmtl red\nKd 1 0 0\n");
  files.Write("b.mtl", "newmtl green\nKd 0 1 0\n");
  files.Write("my materials.mtl", "newmtl blue\nKd 0 0 1\n");
  files.Write("c.mtl", "newmtl red\nKd 0.5 0.5 0.5\nnewmtl white\nKd 1 1 1\n");
  // The two blanks in "my  materials.mtl" become one before the file is looked for. The libraries
  // of all the lines go into one table: red from c.mtl is passed over, as a.mtl defined it first,
  // but white from the same file is added, which makes four.
  Read("mtllib a.mtl b.mtl\nmtllib my  materials.mtl\nmtllib c.mtl\nusemtl red\n");
  const MTLMaterialTable* materials = Materials();
  ASSERT_NE(nullptr, materials);
  ASSERT_EQ(4u, materials->size());
  EXPECT_FLOAT_EQ(1.0f, materials->at("red").diffuse[0]);  // the first definition stays
  EXPECT_FLOAT_EQ(1.0f, materials->at("green").diffuse[1]);
  EXPECT_FLOAT_EQ(1.0f, materials->at("blue").diffuse[2]);
  EXPECT_FLOAT_EQ(1.0f, materials->at("white").diffuse[1]);
}

// Which libraries one "mtllib" line reads: every word that names one, in
// turn; and where the first does not, the whole rest of the line as one name.
TEST_F(OBJFileReaderTest, ReadsEveryLibraryOfAnMtllibLine) {
  files.Write("a.mtl", "newmtl red\n");
  files.Write("b.mtl", "newmtl green\n");
  files.Write("my lib.mtl", "newmtl blue\n");
  files.Write("lib.mtl", "newmtl grey\n");
  // "my" names no file, so the whole rest of the line is tried: "my lib.mtl" exists and is the
  // only library read, though lib.mtl exists too. With b.mtl added, the whole rest names no file
  // either, and the words that do, lib.mtl and b.mtl, are read. A library named twice is no
  // different from one named once.
  const struct {
    const char* line;
    std::vector<std::string> materials;
  } cases[] = {
      {"mtllib a.mtl b.mtl", {"green", "red"}},
      {"mtllib missing.mtl b.mtl", {"green"}},
      {"mtllib a.mtl missing.mtl b.mtl", {"green", "red"}},
      {"mtllib b.mtl b.mtl", {"green"}},
      {"mtllib my lib.mtl", {"blue"}},
      {"mtllib my lib.mtl b.mtl", {"grey", "green"}},
      {"mtllib lib.mtl", {"grey"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Read(std::string(c.line) + "\n");
    const MTLMaterialTable* materials = Materials();
    ASSERT_NE(nullptr, materials);
    std::vector<std::string> names;
    // Compared with a sorted list below, which relies on the table giving its names in sorted
    // order.
    for (const auto& [name, material] : *materials) names.push_back(name);
    std::vector<std::string> expected = c.materials;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names);
  }
}

// Names written on Windows in Windows-1252 read as that, in every statement
// that names something; UTF-8 names stay as they are.
TEST_F(OBJFileReaderTest, NamesThatAreNotUTF8ReadAsWindows1252) {
  files.Write("terr\xE6n.mtl", "newmtl Terraind\xE6k\nKd 1 0 0\n");
  // The byte E6 becomes C3 A6 in UTF-8, and the quotation marks 93 and 94 become three bytes each.
  // Since names are converted before they are stored, the two spellings of the material give both
  // faces the same name, and the material from the library is found under it.
  const OBJModelData& model = Read(
      "mtllib terr\xE6n.mtl\n"
      "v 0 0 0\n"
      "o Bj\xF6rn\n"
      "g Terraind\xE6k \x93top\x94\n"
      "usemtl Terraind\xE6k\n"
      "f 1 1 1\n"
      "g Terraind\xC3\xA6k\n"  // the same group, written in UTF-8
      "usemtl Terraind\xC3\xA6k\n"
      "f 1 1 1\n",
      OBJReadScope::kObjects);
  ASSERT_EQ(2u, model.groups.size());
  EXPECT_EQ("Terraind\xC3\xA6k \xE2\x80\x9Ctop\xE2\x80\x9D", model.groups[0].key);
  EXPECT_EQ("\xE2\x80\x9Ctop\xE2\x80\x9D", model.groups[0].Name());
  EXPECT_EQ("Terraind\xC3\xA6k", model.groups[1].key);
  ASSERT_EQ(1u, model.objects.size());
  EXPECT_EQ("Bj\xC3\xB6rn", model.objects[0].key);
  EXPECT_EQ("Bj\xC3\xB6rn", model.objects[0].Name());
  const MTLMaterialTable* materials = Materials();
  ASSERT_NE(nullptr, materials);
  ASSERT_EQ(1u, materials->count("Terraind\xC3\xA6k"));
  for (std::uint32_t face = 0; face < 2; ++face) {
    ASSERT_NE(nullptr, model.faceMaterials.Find(face));
    EXPECT_EQ("Terraind\xC3\xA6k", *model.faceMaterials.Find(face));
  }
}

// A library named in Windows-1252 is found under those bytes, and where an
// unpacking tool converted the file name, under its UTF-8 spelling.
TEST_F(OBJFileReaderTest, FindsALatin1LibraryUnderEitherSpelling) {
  const struct {
    const char* fileName;
    const char* line;
  } cases[] = {
      {"m\xE6.mtl", "mtllib m\xE6.mtl\n"},
      {"m\xC3\xA6.mtl", "mtllib m\xE6.mtl\n"},
      {"my m\xC3\xA6.mtl", "mtllib my m\xE6.mtl\n"},
      {"m\xC3\xA6.mtl", "mtllib m\xC3\xA6.mtl\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    // A directory for each case, so that a library written under one spelling cannot be found by a
    // later case that expects the other.
    TestSupport::TemporaryDirectory directory;
    const std::filesystem::path library = directory.Write(c.fileName, "newmtl found\n");
    libraries = std::make_unique<OBJLibraryTable>();
    reader = std::make_unique<OBJFileReader>(OBJReadScope::kWholeFile, libraries.get());
    ASSERT_TRUE(reader->Read(TestSupport::PathOf(directory.Write("model.obj", c.line))));
    const MTLMaterialTable* materials = Materials();
    ASSERT_NE(nullptr, materials);
    EXPECT_EQ(1u, materials->count("found"));
  }
}

TEST_F(OBJFileReaderTest, WithoutMaterialLibraryHasNoTable) {
  Read("usemtl red\nv 0 0 0\nf 1 1 1\n");
  // Null means that the text had no "mtllib" line, unlike a library that was named but not found,
  // which leaves an empty table. The "usemtl" line alone creates none.
  EXPECT_EQ(nullptr, Materials());
}

TEST_F(OBJFileReaderTest, MissingMaterialLibraryLeavesAnEmptyTable) {
  const OBJModelData& model = Read("mtllib none.mtl\nusemtl red\nv 0 0 0\nf 1 1 1\n");
  const MTLMaterialTable* materials = Materials();
  ASSERT_NE(nullptr, materials);
  EXPECT_TRUE(materials->empty());
  // The face keeps the name it was given, whether or not a library defines it.
  ASSERT_NE(nullptr, model.faceMaterials.Find(0));
  EXPECT_EQ("red", *model.faceMaterials.Find(0));
}

// The library name is appended to the directory of the OBJ path: up to its
// last backslash if it has one, else up to its last slash.
TEST_F(OBJFileReaderTest, FindsLibrariesInTheDirectoryOfThePath) {
  std::filesystem::create_directory(files.Path() / "sub");
  files.Write("sub/lib.mtl", "newmtl from-sub\n");
  // Relies on a file system where a backslash is an ordinary character, so this is one file name
  // in the top directory and not a file in a directory x.
  files.Write("x\\lib.mtl", "newmtl from-backslash\n");
  const std::string text = "mtllib lib.mtl\n";
  const struct {
    std::string objName;
    const char* material;
  } cases[] = {
      {"sub/model.obj", "from-sub"},
      // A backslash wins over later slashes; here it is part of a file name.
      {"x\\model.obj", "from-backslash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.objName);
    // For "x\model.obj" the directory is cut after the backslash, and adding "lib.mtl" to it gives
    // the name "x\lib.mtl". Cutting at the last slash would give "lib.mtl" in the top directory,
    // which does not exist.
    Read(text, OBJReadScope::kWholeFile, c.objName);
    const MTLMaterialTable* materials = Materials();
    ASSERT_NE(nullptr, materials);
    EXPECT_EQ(1u, materials->count(c.material));
  }
}

TEST_F(OBJFileReaderTest, AppendsEvenAnAbsoluteLibraryPath) {
  std::filesystem::create_directories(files.Path() / "sub" / "abs");
  files.Write("sub/abs/lib.mtl", "newmtl appended\n");
  // The name goes behind the directory, leading slash included, so the path has two slashes after
  // "sub", which the file system takes as one. The library is found below sub and not at the root.
  Read("mtllib /abs/lib.mtl\n", OBJReadScope::kWholeFile, "sub/model.obj");
  const MTLMaterialTable* materials = Materials();
  ASSERT_NE(nullptr, materials);
  EXPECT_EQ(1u, materials->count("appended"));
}

TEST_F(OBJFileReaderTest, PathWithoutSeparatorFindsLibrariesInTheWorkingDirectory) {
  files.Write("model.obj", "mtllib lib.mtl\n");
  files.Write("lib.mtl", "newmtl here\n");
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working directory belongs to the whole process. It is put back before the first assertion,
  // because a failed ASSERT leaves the test at once and later tests would run in the wrong place.
  std::filesystem::current_path(files.Path());
  OBJLibraryTable relativeLibraries;
  // Made by hand and not through the fixture's Read, which passes a full path and would not reach
  // the case without a separator.
  OBJFileReader relative(OBJReadScope::kWholeFile, &relativeLibraries);
  const bool read = relative.Read(UTF16String(u"model.obj"));
  std::filesystem::current_path(previous);
  ASSERT_TRUE(read);
  const MTLMaterialTable* materials = relativeLibraries.MaterialsOf(relative);
  ASSERT_NE(nullptr, materials);
  EXPECT_EQ(1u, materials->count("here"));
}

TEST_F(OBJFileReaderTest, ReadsLargerFixtures) {
  // The build defines OVRIN_TEST_DATA_DIR; the test reads the file there and writes nothing.
  const std::string dataDirectory = std::string(OVRIN_TEST_DATA_DIR) + "/reader/";
  OBJLibraryTable fixtureLibraries;
  OBJFileReader fixture(OBJReadScope::kObjects, &fixtureLibraries);
  ASSERT_TRUE(fixture.Read(UTF16String::FromUTF8(dataDirectory + "cube-groups-materials.obj")));
  const OBJModelData& model = *fixture.ModelData();
  EXPECT_EQ(8u, model.positions.size());
  EXPECT_EQ(4u, model.textureVertices.size());
  EXPECT_EQ(6u, model.normals.size());
  ASSERT_EQ(6u, model.faces.size());
  // Face 0 has four corners: faces are kept as polygons and not split into triangles.
  EXPECT_EQ((Face{PTN(0, 0, 0), PTN(1, 1, 0), PTN(2, 2, 0), PTN(3, 3, 0)}),
            Face(model.faces[0].begin(), model.faces[0].end()));
  ASSERT_EQ(2u, model.objects.size());
  ASSERT_EQ(2u, model.groups.size());
  // The two lists together hold each of the six faces once, so no face of the fixture is outside a
  // group.
  EXPECT_THAT(model.groups[0].faceIndices, ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(model.groups[1].faceIndices, ElementsAre(4, 5));
  const MTLMaterialTable* materials = fixtureLibraries.MaterialsOf(fixture);
  ASSERT_NE(nullptr, materials);
  EXPECT_EQ(2u, materials->size());
  ASSERT_NE(nullptr, model.faceMaterials.Find(5));
  EXPECT_EQ("lid", *model.faceMaterials.Find(5));
}

}  // namespace
}  // namespace Ovrin

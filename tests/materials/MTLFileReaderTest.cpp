/*
 * Exercises the material library reader by writing short texts to a temporary directory, reading
 * them back and comparing the resulting table. The cases cover number parsing, keyword matching,
 * line handling, names and the options of map statements. One reader lives as long as a test and
 * its table grows with each read, so tests that define the same name repeatedly create a reader
 * for each text.
 */
#include "materials/MTLFileReader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "reader/ReaderTestFiles.h"

namespace Ovrin {
namespace {

class MTLFileReaderTest : public testing::Test {
 protected:
  // Writes the text as a library, reads it with the shared reader and
  // returns its table.
  const MTLMaterialTable& Read(std::string_view text, const std::string& name = "lib.mtl") {
    // A non-fatal check, since a function that returns a value cannot use ASSERT. The returned
    // reference is to the reader's own table, which still holds the materials of earlier reads in
    // the same test.
    EXPECT_TRUE(reader.Read(TestSupport::PathOf(files.Write(name, text))));
    return *reader.MaterialTable();
  }

  // The one material of a library.
  const MTLMaterial& Only(std::string_view text) {
    const MTLMaterialTable& table = Read(text);
    EXPECT_EQ(1u, table.size());
    // Static so that the returned reference stays valid after the call; an empty table then fails
    // the size check above instead of dereferencing the end of the map.
    static const MTLMaterial kMissing;
    return table.empty() ? kMissing : table.begin()->second;
  }

  TestSupport::TemporaryDirectory files;
  MTLFileReader reader;
};

// Compares without tolerance, so a parsed component must be exactly the float that the expected
// literal denotes.
void ExpectColor(float r, float g, float b, const float (&color)[3]) {
  EXPECT_EQ(r, color[0]);
  EXPECT_EQ(g, color[1]);
  EXPECT_EQ(b, color[2]);
}

TEST_F(MTLFileReaderTest, FailsOnlyWhenTheFileCannotBeOpened) {
  EXPECT_FALSE(reader.Read(TestSupport::PathOf(files.Path() / "missing.mtl")));
  EXPECT_FALSE(reader.Read(TestSupport::PathOf(files.Path())));  // a directory
  EXPECT_FALSE(reader.Read(UTF16String()));
  ASSERT_NE(nullptr, reader.MaterialTable());
  EXPECT_TRUE(reader.MaterialTable()->empty());
  // Read expects success itself, so these two lines also show that an empty library and one of
  // unreadable bytes count as read, merely without materials.
  EXPECT_TRUE(Read("").empty());
  EXPECT_TRUE(Read("\x01\x02 garbage\n\xFF\n").empty());
}

TEST_F(MTLFileReaderTest, ReadsEveryStatement) {
  // The map_Ks line comes after map_Kd on purpose: if it were taken for a diffuse map, it would
  // replace wood.png.
  const MTLMaterial& m = Only(
      "newmtl shiny\n"
      "Ka 0.1 0.2 0.3\n"
      "Kd 0.4 0.5 0.6\n"
      "Ks 0.7 0.8 0.9\n"
      "Tf 1 0.5 0\n"
      "Ns 96.078431\n"
      "d 0.75\n"
      "Tr 0.25\n"
      "map_Kd wood.png\n"
      "illum 2\n"
      "map_Ks ignored.png\n");
  ExpectColor(0.1f, 0.2f, 0.3f, m.ambient);
  ExpectColor(0.4f, 0.5f, 0.6f, m.diffuse);
  ExpectColor(0.7f, 0.8f, 0.9f, m.specular);
  ExpectColor(1.0f, 0.5f, 0.0f, m.transmissionFilter);
  EXPECT_EQ(96.078431, m.shininess);
  EXPECT_EQ(0.75, m.dissolve);
  EXPECT_EQ(0.25, m.transparency);
  EXPECT_EQ("wood.png", m.diffuseMap);
  EXPECT_FALSE(m.diffuseMapTransformed);
}

// A negative one marks a colour or scalar as not given, while offset 0 and scale 1 are the
// transform that changes nothing. Code that uses the table relies on these values to tell an
// absent statement from one that gave zero.
TEST_F(MTLFileReaderTest, MaterialWithoutStatementsKeepsTheDefaults) {
  const MTLMaterial& m = Only("newmtl plain\n");
  ExpectColor(-1, -1, -1, m.ambient);
  ExpectColor(-1, -1, -1, m.diffuse);
  ExpectColor(-1, -1, -1, m.specular);
  ExpectColor(-1, -1, -1, m.transmissionFilter);
  EXPECT_EQ(-1.0, m.shininess);
  EXPECT_EQ(-1.0, m.dissolve);
  EXPECT_EQ(-1.0, m.transparency);
  EXPECT_EQ("", m.diffuseMap);
  EXPECT_FALSE(m.diffuseMapTransformed);
  EXPECT_EQ(0.0, m.diffuseMapOffset[0]);
  EXPECT_EQ(1.0, m.diffuseMapScale[2]);
}

struct ValueCase {
  const char* line;
  float r, g, b;  // the colour, or the scalar in r
};

// Numbers are read as a stream reads them in the classic locale.
TEST_F(MTLFileReaderTest, ReadsColoursAsAStreamDoes) {
  // The first component that cannot be read becomes 0, or the largest float on overflow, and those
  // after it stay 0. A recognised Kd therefore never leaves the default of -1 behind: "Kd 1 x 1"
  // gives 1, 0, 0. Numbers need no blank between them, so "1.5.25 1" splits into 1.5, .25 and 1,
  // whereas "1e" is a broken exponent and fails at once.
  const ValueCase cases[] = {
      {"Kd 0.5", 0.5f, 0, 0},
      {"Kd 1 1 1 1", 1, 1, 1},
      {"Kd spectral file.rfl 1", 0, 0, 0},
      {"Kd xyz 1 1 1", 0, 0, 0},
      {"Kd 1 x 1", 1, 0, 0},
      {"Kd 1e39 1 1", FLT_MAX, 0, 0},  // overflow stores the largest float and fails
      {"Kd -1e39 1 1", -FLT_MAX, 0, 0},
      {"Kd 1e-50 1 1", 0, 1, 1},  // underflow does not fail
      {"Kd 1.5.25 1", 1.5f, 0.25f, 1},
      {"Kd 1e 1 1", 0, 0, 0},
      {"Kd 0x1p3 1", 0, 0, 0},      // "0", then "x" stops everything
      {"Kd 2 -3 400", 2, -3, 400},  // no range check
      {"Kd\t0.25 \t 0.5\t\t1", 0.25f, 0.5f, 1},
  };
  // All cases share one library under the names c0, c1 and so on, which also shows that a line
  // that fails to parse does not disturb the next material.
  std::string text;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    text += "newmtl c" + std::to_string(i) + "\n" + cases[i].line + "\n";
  }
  const MTLMaterialTable& table = Read(text);
  ASSERT_EQ(std::size(cases), table.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    ExpectColor(cases[i].r, cases[i].g, cases[i].b, table.at("c" + std::to_string(i)).diffuse);
  }
}

TEST_F(MTLFileReaderTest, ReadsScalarsAsAStreamDoes) {
  // Reading stops where the number ends, so "-0.5e1x" gives -5 and the x is ignored. A value that
  // cannot be read gives 0, not the default of -1.
  const struct {
    const char* line;
    double value;
  } cases[] = {
      {"Ns 96.078431", 96.078431},
      {"Ns shiny", 0},
      {"Ns 0.5 extra", 0.5},
      {"Ns 1e400", DBL_MAX},
      {"Ns -1e400", -DBL_MAX},
      {"Ns 1e-400", 0},
      {"Ns inf", 0},
      {"Ns -0.5e1x", -5},
      {"Ns \v", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Every case calls its material "m" and a table keeps the first definition of a name, so a
    // shared reader would go on answering with the value of the first case.
    MTLFileReader single;
    const std::filesystem::path path = files.Write("scalar.mtl", std::string("newmtl m\n") + c.line + "\n");
    ASSERT_TRUE(single.Read(TestSupport::PathOf(path)));
    ASSERT_EQ(1u, single.MaterialTable()->count("m"));
    EXPECT_EQ(c.value, single.MaterialTable()->at("m").shininess);
  }
  // d and Tr are stored independently and without a range check: Tr 2 stays 2.0 and does not alter
  // the dissolve of 0.5. Choosing between them is left to the style.
  const MTLMaterial& m = Only("newmtl m\nd 0.5 and more\nTr 2\n");
  EXPECT_EQ(0.5, m.dissolve);
  EXPECT_EQ(2.0, m.transparency);
}

TEST_F(MTLFileReaderTest, MatchesWholeKeywordsOnly) {
  // Look-alikes of the statements and keywords alone on their line.
  const MTLMaterial& m = Only(
      "newmtl m\n"
      "Kab 1 1 1\n"
      "Kdd 1 1 1\n"
      "kd 1 1 1\n"
      "dx 0.5\n"
      "Ns\n"
      "d\n"
      "map_Kdx a.png\n"
      "map_kd b.png\n"
      "newmtl\n"
      "Tf 0 0 0\n");
  ExpectColor(-1, -1, -1, m.ambient);
  ExpectColor(-1, -1, -1, m.diffuse);
  ExpectColor(0, 0, 0, m.transmissionFilter);  // a lone "newmtl" starts nothing
  EXPECT_EQ(-1.0, m.dissolve);
  EXPECT_EQ(-1.0, m.shininess);
  EXPECT_EQ("", m.diffuseMap);
}

TEST_F(MTLFileReaderTest, KeepsTheFirstDefinitionOfAName) {
  const MTLMaterialTable& table = Read("newmtl red\nKd 1 0 0\nnewmtl red\nKd 0 1 0\n");
  ASSERT_EQ(1u, table.size());
  ExpectColor(1, 0, 0, table.at("red").diffuse);
  // These reads add to the table that already holds "red". With "blue" and "green" that makes
  // three entries, and the "blue" of the first library wins over the one in the second.
  Read("newmtl blue\nKd 0 0 1\n", "first.mtl");
  Read("newmtl blue\nKd 1 1 1\nnewmtl green\n", "second.mtl");
  ASSERT_EQ(3u, reader.MaterialTable()->size());
  ExpectColor(0, 0, 1, reader.MaterialTable()->at("blue").diffuse);
}

TEST_F(MTLFileReaderTest, NamesJoinWordsBySingleBlanks) {
  // The run of blanks and a tab inside the first name shrinks to one blank, and the vertical tab
  // that ends the second counts as white space and is dropped.
  const MTLMaterialTable& table = Read("newmtl my   \tpaint\nKd 1 1 1\nnewmtl trailing\v\n");
  EXPECT_EQ(1u, table.count("my paint"));
  EXPECT_EQ(1u, table.count("trailing"));
}

TEST_F(MTLFileReaderTest, StatementsBeforeTheFirstNameAreDropped) {
  const MTLMaterial& m = Only("Kd 1 0 0\nNs 10\nnewmtl late\nKa 0 0 0\n");
  ExpectColor(-1, -1, -1, m.diffuse);
  EXPECT_EQ(-1.0, m.shininess);
  ExpectColor(0, 0, 0, m.ambient);
}

TEST_F(MTLFileReaderTest, ReadsLinesAsTheObjReaderDoes) {
  // Mixes a byte order mark, CR LF, LF and a final lone CR. Lines whose first visible character is
  // # or $ are skipped. A backslash joins the next line even when that line is empty and the one
  // after it follows on, so the pieces "1 1", nothing and "1" make the diffuse colour 1, 1, 1.
  const MTLMaterial& m = Only(
      "\xEF\xBB\xBF"
      "newmtl m\r\n"
      "  # Kd 0 0 0\r\n"
      "$ Ka 0 0 0\r\n"
      "\tKd 1 1 \\\r\n"
      "\r\n"
      "1\r\n"
      "Ks 0.5 \\\n"
      "0.5 0.5\n"
      "Ns 7\r");
  ExpectColor(-1, -1, -1, m.ambient);
  ExpectColor(1, 1, 1, m.diffuse);
  ExpectColor(0.5f, 0.5f, 0.5f, m.specular);
  EXPECT_EQ(7.0, m.shininess);
}

TEST_F(MTLFileReaderTest, ContinuationEndsAtTheEndOfTheFile) {
  const MTLMaterial& m = Only("newmtl m\nKd 0.5 \\");
  // The backslash has nothing to join and is not read as a value, so the second and third
  // components end up 0, as for any short colour.
  ExpectColor(0.5f, 0, 0, m.diffuse);
}

struct MapCase {
  const char* name;
  const char* line;
  const char* diffuseMap;
  bool transformed;
  double offset[3];
  double scale[3];
};

// Adds only the parameter interface, because the base fixture already derives from testing::Test
// and TestWithParam would bring in a second copy of it.
class MTLFileReaderMaps : public MTLFileReaderTest, public testing::WithParamInterface<MapCase> {};

TEST_P(MTLFileReaderMaps, ReadsTheMapAndItsOptions) {
  const MapCase& c = GetParam();
  const MTLMaterial& m = Only(std::string("newmtl m\n") + c.line + "\n");
  EXPECT_EQ(c.diffuseMap, m.diffuseMap);
  EXPECT_EQ(c.transformed, m.diffuseMapTransformed);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.offset[i], m.diffuseMapOffset[i]) << "offset " << i;
    EXPECT_EQ(c.scale[i], m.diffuseMapScale[i]) << "scale " << i;
  }
}

const MapCase kMapCases[] = {
    {"NameOnly", "map_Kd wood.png", "wood.png", false, {0, 0, 0}, {1, 1, 1}},
    {"ScaleThenNameWithBlank", "map_Kd -s 2 2 1 my texture.png", "my texture.png", true, {0, 0, 0}, {2, 2, 1}},
    {"ClampThenOffset", "map_Kd -clamp on -o 0.5 0 0 wood.png", "wood.png", true, {0.5, 0, 0}, {1, 1, 1}},
    {"TurbulenceTakesUpToThreeNumbers", "map_Kd -t 0.1 0.2 0 wood.png", "wood.png", false, {0, 0, 0}, {1, 1, 1}},
    {"TurbulenceOfOneNumber", "map_Kd -t 0.1 wood.png", "wood.png", false, {0, 0, 0}, {1, 1, 1}},
    {"EverySkippedOption",
     "map_Kd -blendu on -blendv off -cc on -texres 512 -mm 0 1 -bm 0.5 -imfchan r -type sphere -boost 2 -t 1 "
     "wood.png",
     "wood.png",
     false,
     {0, 0, 0},
     {1, 1, 1}},
    {"OffsetAndScale", "map_Kd -o 1 2 3 -s 4 5 6 a.png", "a.png", true, {1, 2, 3}, {4, 5, 6}},
    {"LaterOptionWins", "map_Kd -o 1 1 1 -o 2 2 2 a.png", "a.png", true, {2, 2, 2}, {1, 1, 1}},
    // Files written for a single scale or offset value.
    {"ScaleOfOneValue", "map_Kd -s 2 t.png", "t.png", true, {0, 0, 0}, {2, 1, 1}},
    {"ScaleOfTwoValues", "map_Kd -s 2 3 t.png", "t.png", true, {0, 0, 0}, {2, 3, 1}},
    {"OffsetOfOneValue", "map_Kd -o 0.5 t.png", "t.png", true, {0.5, 0, 0}, {1, 1, 1}},
    {"OffsetThenScaleOfOneValue", "map_Kd -o 0.5 -s 2 t.png", "t.png", true, {0.5, 0, 0}, {2, 1, 1}},
    {"BumpMultiplierIsSkipped", "map_Kd -bm 0.5 t.png", "t.png", false, {0, 0, 0}, {1, 1, 1}},
    // A name that starts with digits is no number.
    {"NameStartingWithDigits", "map_Kd -s 2 2e 3.png", "2e 3.png", true, {0, 0, 0}, {2, 1, 1}},
    {"FirstValueIsTakenWhateverItIs", "map_Kd -o x 0.5 -s a.png", "", true, {0, 0.5, 0}, {0, 1, 1}},
    {"NameFoundAfterTheKeyword", "map_Kd d", "d", false, {0, 0, 0}, {1, 1, 1}},
    {"NameAfterTheOptionsThoughWrittenBefore", "map_Kd -o 1 1 1 1", "1", true, {1, 1, 1}, {1, 1, 1}},
    {"OptionsUseUpTheWords", "map_Kd -s 2 2", "", true, {0, 0, 0}, {2, 2, 1}},
    {"SkippedOptionAtTheEnd", "map_Kd -clamp", "", false, {0, 0, 0}, {1, 1, 1}},
    {"BlanksOfTheNameAsNormalised", "map_Kd my\t\t  file.png", "my  file.png", false, {0, 0, 0}, {1, 1, 1}},
    {"OptionsAreCaseSensitive", "map_Kd -S 2 2 2 a.png", "-S 2 2 2 a.png", false, {0, 0, 0}, {1, 1, 1}},
};

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(MTLFileReader, MTLFileReaderMaps, testing::ValuesIn(kMapCases),
                         [](const testing::TestParamInfo<MapCase>& c) { return c.param.name; });

TEST_F(MTLFileReaderTest, SecondMapReplacesTheNameAndKeepsTheTransform) {
  // The second map_Kd of "m" has no options, so it changes the name to b.png but resets nothing:
  // the scale of 2 remains. The transform belongs to the material, and "n" starts from the
  // defaults.
  const MTLMaterialTable& table = Read("newmtl m\nmap_Kd -s 2 2 2 a.png\nmap_Kd b.png\nnewmtl n\nmap_Kd c.png\n");
  ASSERT_EQ(2u, table.size());
  const MTLMaterial& first = table.at("m");
  EXPECT_EQ("b.png", first.diffuseMap);
  EXPECT_TRUE(first.diffuseMapTransformed);
  EXPECT_EQ(2.0, first.diffuseMapScale[0]);
  EXPECT_FALSE(table.at("n").diffuseMapTransformed);
}

// Cuts the library after every character, so that each keyword, number, option and name is broken
// off somewhere. Only a successful read and at most one material are required, as the values
// depend on where the cut falls.
TEST_F(MTLFileReaderTest, ReadsEveryPrefixOfALibrary) {
  const std::string library = "newmtl m\nKd 0.5 0.25 1\nmap_Kd -s 2 2 2 -o 1 1 1 wood.png\nNs 3\n";
  for (std::size_t length = 0; length <= library.size(); ++length) {
    SCOPED_TRACE(length);
    MTLFileReader prefix;
    ASSERT_TRUE(prefix.Read(TestSupport::PathOf(files.Write("prefix.mtl", library.substr(0, length)))));
    EXPECT_LE(prefix.MaterialTable()->size(), 1u);
  }
}

// The map statement grows to about five million characters. A reader that called itself once for
// every option would run out of stack long before reaching the name.
TEST_F(MTLFileReaderTest, ReadsAMillionSkippedOptionsWithoutRecursion) {
  std::string line = "newmtl m\nmap_Kd";
  for (int i = 0; i < 1000000; ++i) {
    line += " -t 1";
  }
  line += " wood.png\n";
  EXPECT_EQ("wood.png", Only(line).diffuseMap);
}

}  // namespace
}  // namespace Ovrin

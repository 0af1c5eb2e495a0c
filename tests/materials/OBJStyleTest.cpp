/*
 * Tests how a style answers queries from the raw values of a library material, and how CreateStyle
 * registers styles in a run. The first half builds styles directly and checks which values count
 * as given, how they are converted, and that a refused query leaves its out-parameter alone. The
 * second half gives each test a fresh producer and looks at its collector and its list of style
 * identifiers, which have to agree on what was created.
 */
#include "materials/OBJStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/ObjectCollector.h"
#include "materials/OBJTexture.h"
#include "producer/OBJProducerImpl.h"

namespace Ovrin {
namespace {

// A stand-in for the value an out-parameter held before a query, to show
// that a query answering "not specified" leaves it alone.
constexpr double kUntouched = 42.5;

// The other fields keep their defaults, so opacity is the only thing such a material can specify.
MTLMaterial MaterialWithOpacity(double dissolve, double transparency) {
  MTLMaterial material;
  material.dissolve = dissolve;
  material.transparency = transparency;
  return material;
}

struct OpacityCase {
  const char* label;
  double dissolve;
  double transparency;
  IsValueSpecifiedEnum expected;
  // Holds kUntouched where no value is expected, so one comparison after the query serves both
  // outcomes.
  double opacity;
};

// GoogleTest finds this by argument-dependent lookup and prints the label; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const OpacityCase& c, std::ostream* out) { *out << c.label; }

class OBJStyleOpacity : public testing::TestWithParam<OpacityCase> {};

// A dissolve from 0 to 1, both ends included, is the opacity. Otherwise a transparency in the same
// range gives one minus itself, and failing that nothing is specified. A dissolve of 1.5 with a
// transparency of 0.2 thus gives 0.8. NaN lies in no range, so it counts as not given.
TEST_P(OBJStyleOpacity, DissolveFirstThenComplementOfTransparency) {
  const OpacityCase& c = GetParam();
  const OBJStyle style("m", "m", MaterialWithOpacity(c.dissolve, c.transparency), "");
  double opacity = kUntouched;
  ASSERT_EQ(style.Opacity(opacity), c.expected);
  EXPECT_EQ(opacity, c.opacity);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Expected values such as 1.0 - 0.9 are left as expressions because the comparison is exact, and
// that difference is not the same double as 0.1.
INSTANTIATE_TEST_SUITE_P(Rules, OBJStyleOpacity,
                         testing::ValuesIn(std::vector<OpacityCase>{
                             {"DissolveWinsOverTransparency", 0.25, 0.9, kValueSpecified, 0.25},
                             {"TransparencyAloneIsComplemented", -1.0, 0.9, kValueSpecified, 1.0 - 0.9},
                             {"DissolveAboveOneLetsTransparencyDecide", 1.5, 0.2, kValueSpecified, 1.0 - 0.2},
                             {"NeitherGiven", -1.0, -1.0, kValueNotSpecified, kUntouched},
                             {"DissolveZeroIsFullyTransparent", 0.0, -1.0, kValueSpecified, 0.0},
                             {"DissolveOneIsInclusive", 1.0, 0.5, kValueSpecified, 1.0},
                             {"TransparencyZeroIsInclusive", -1.0, 0.0, kValueSpecified, 1.0},
                             {"TransparencyOneIsInclusive", -1.0, 1.0, kValueSpecified, 0.0},
                             {"BothOutOfRange", 1.01, 1.01, kValueNotSpecified, kUntouched},
                             {"NegativeTransparencyWithBadDissolve", -0.5, -0.25, kValueNotSpecified, kUntouched},
                             {"UnorderedDissolveLetsTransparencyDecide", kNaN, 0.5, kValueSpecified, 0.5},
                             {"UnorderedTransparencyIsNotGiven", -1.0, kNaN, kValueNotSpecified, kUntouched},
                         }),
                         [](const testing::TestParamInfo<OpacityCase>& row) { return std::string(row.param.label); });

// Each colour query with the material field it is made from.
struct ColorChannel {
  const char* label;
  // Pointers to members pair a field with its query, so the same loop can fill and ask each of the
  // four colours in turn.
  float (MTLMaterial::*field)[3];
  IsValueSpecifiedEnum (OBJStyle::*query)(Color&) const;
};

const std::vector<ColorChannel> kColorChannels = {
    {"Ambient", &MTLMaterial::ambient, &OBJStyle::AmbientColor},
    {"Diffuse", &MTLMaterial::diffuse, &OBJStyle::DiffuseColor},
    {"Specular", &MTLMaterial::specular, &OBJStyle::SpecularColor},
    {"Transmission", &MTLMaterial::transmissionFilter, &OBJStyle::TransmissionColor},
};

struct ColorCase {
  const char* label;
  float rgb[3];
  IsValueSpecifiedEnum expected;
};

// Values above one pass through unclamped. A colour whose numbers could not be read arrives from
// the reader as black, and black is a given colour, unlike the default of -1.
const std::vector<ColorCase> kColorCases = {
    {"Given", {1.0f, 0.5f, 0.0f}, kValueSpecified},
    {"NotGiven", {-1.0f, -1.0f, -1.0f}, kValueNotSpecified},
    {"FirstComponentNegative", {-1.0f, 1.0f, 1.0f}, kValueNotSpecified},
    {"FirstComponentJustBelowZero", {-0.001f, 0.5f, 0.5f}, kValueNotSpecified},
    {"BlackFromUnreadableNumbers", {0.0f, 0.0f, 0.0f}, kValueSpecified},
    // Only the first component is tested; the rest pass as written.
    {"LaterComponentsNegative", {0.25f, -1.0f, -2.0f}, kValueSpecified},
    {"AboveOne", {2.0f, 3.0f, 255.0f}, kValueSpecified},
    {"FirstComponentUnordered", {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f}, kValueNotSpecified},
};

TEST(OBJStyle, ColorIsGivenExactlyWhenItsFirstComponentIsNotNegative) {
  for (const ColorChannel& channel : kColorChannels) {
    for (const ColorCase& c : kColorCases) {
      SCOPED_TRACE(std::string(channel.label) + " " + c.label);
      MTLMaterial material;
      std::copy(std::begin(c.rgb), std::end(c.rgb), material.*channel.field);
      const OBJStyle style("m", "m", material, "");

      // Filled with a value that no case uses, so a query that wrote to the colour before refusing
      // would be noticed.
      Color sentinel;
      sentinel.SetFractionalRGB(kUntouched, kUntouched, kUntouched);
      Color color = sentinel;
      ASSERT_EQ((style.*channel.query)(color), c.expected);
      if (c.expected == kValueSpecified) {
        EXPECT_EQ(color.Red(), static_cast<double>(c.rgb[0]));
        EXPECT_EQ(color.Green(), static_cast<double>(c.rgb[1]));
        EXPECT_EQ(color.Blue(), static_cast<double>(c.rgb[2]));
      } else {
        EXPECT_EQ(color, sentinel);
      }
    }
  }
}

// Each field gets a different red, so a query wired to the wrong field returns a visibly wrong
// number. Green and blue stay at -1, which does not matter because the first component alone
// decides whether a colour is given.
TEST(OBJStyle, EachColorComesFromItsOwnField) {
  MTLMaterial material;
  material.ambient[0] = 0.1f;
  material.diffuse[0] = 0.2f;
  material.specular[0] = 0.3f;
  material.transmissionFilter[0] = 0.4f;
  const OBJStyle style("m", "m", material, "");
  for (const ColorChannel& channel : kColorChannels) {
    SCOPED_TRACE(channel.label);
    Color color;
    ASSERT_EQ((style.*channel.query)(color), kValueSpecified);
    // The stored float is widened for the comparison, since 0.1f as a double differs from the
    // double 0.1.
    EXPECT_EQ(color.Red(), static_cast<double>((material.*channel.field)[0]));
  }
}

// The library value is divided by 1000 and not clamped, so 96 gives 0.096 and 5000 gives 5.0.
// Anything below zero counts as not given, not just the default of -1.
TEST(OBJStyle, ShininessIsTheLibraryValueOverAThousand) {
  struct Case {
    double ns;
    IsValueSpecifiedEnum expected;
    double shininess;
  };
  for (const Case& c : std::vector<Case>{
           {96.0, kValueSpecified, 0.096},
           {0.0, kValueSpecified, 0.0},
           {1000.0, kValueSpecified, 1.0},
           {5000.0, kValueSpecified, 5.0},
           {96.078431, kValueSpecified, 96.078431 / 1000.0},
           {-1.0, kValueNotSpecified, kUntouched},
           {-0.001, kValueNotSpecified, kUntouched},
       }) {
    SCOPED_TRACE(c.ns);
    MTLMaterial material;
    material.shininess = c.ns;
    const OBJStyle style("m", "m", material, "");
    double shininess = kUntouched;
    ASSERT_EQ(style.Shininess(shininess), c.expected);
    // Allows a few units in the last place, as the quotient need not round to the same double as
    // the decimal literal.
    EXPECT_DOUBLE_EQ(shininess, c.shininess);
  }
}

TEST(OBJStyle, MaterialWithNothingGivenAnswersOnlyItsNames) {
  const OBJStyle style("bare", "bare", MTLMaterial{}, "");
  EXPECT_EQ(style.ObjectId(), UTF8String("bare"));
  EXPECT_EQ(style.ObjectName(), UTF16String(u"bare"));

  double value = kUntouched;
  EXPECT_EQ(style.Shininess(value), kValueNotSpecified);
  EXPECT_EQ(style.Opacity(value), kValueNotSpecified);
  // Both queries above were handed the same variable, so this single check covers the two of them.
  EXPECT_EQ(value, kUntouched);
  UTF8String texture("untouched");
  EXPECT_EQ(style.DiffuseTexture(texture), kValueNotSpecified);
  EXPECT_EQ(texture, UTF8String("untouched"));
  for (const ColorChannel& channel : kColorChannels) {
    SCOPED_TRACE(channel.label);
    Color color;
    EXPECT_EQ((style.*channel.query)(color), kValueNotSpecified);
  }
}

TEST(OBJStyle, NamesTheDiffuseTextureByIdentifier) {
  const OBJStyle style("red", "red", MTLMaterial{}, "red_wood.png");
  UTF8String texture;
  ASSERT_EQ(style.DiffuseTexture(texture), kValueSpecified);
  EXPECT_EQ(texture, UTF8String("red_wood.png"));
}

// The two bytes C3 A9 encode one character, U+00E9. The identifier keeps the bytes as they are,
// while the name holds the decoded UTF-16 text.
TEST(OBJStyle, NameIsTheMaterialNameDecodedFromUTF8) {
  const OBJStyle style("M\xc3\xa9tal bross\xc3\xa9", "M\xc3\xa9tal bross\xc3\xa9", MTLMaterial{}, "");
  EXPECT_EQ(style.ObjectId(), UTF8String("M\xc3\xa9tal bross\xc3\xa9"));
  EXPECT_EQ(style.ObjectName(), UTF16String(u"M\u00e9tal bross\u00e9"));
}

// A run of its own for each test, which CreateStyle registers in.
class CreateStyleTest : public testing::Test {
 protected:
  // The cast also gives null when the identifier belongs to an object that is not a style, which
  // the last test relies on.
  const OBJStyle* StyleAt(const UTF8String& id) const {
    return dynamic_cast<const OBJStyle*>(run.collector->QueryObject(id));
  }

  // GoogleTest constructs the fixture anew for every test, so each starts with nothing registered
  // by another.
  OBJProducerImpl run{UTF16String(u"/models/car.obj"), nullptr};
};

TEST_F(CreateStyleTest, RegistersTheStyleUnderTheMaterialName) {
  MTLMaterial red;
  red.diffuse[0] = 1.0f;
  red.diffuse[1] = 0.0f;
  red.diffuse[2] = 0.0f;
  const UTF8String id = CreateStyle(run, "red", red, "red_wood.png");

  EXPECT_EQ(id, UTF8String("red"));
  EXPECT_EQ(run.styleIds->Ids(), std::vector<UTF8String>{"red"});
  const OBJStyle* style = StyleAt("red");
  ASSERT_NE(style, nullptr);
  Color color;
  ASSERT_EQ(style->DiffuseColor(color), kValueSpecified);
  EXPECT_EQ(color.Red(), 1.0);
  UTF8String texture;
  ASSERT_EQ(style->DiffuseTexture(texture), kValueSpecified);
  EXPECT_EQ(texture, UTF8String("red_wood.png"));
}

// The first definition wins completely: shininess stays 100 / 1000 = 0.1 and the texture
// identifier of the second call is dropped. The caller still receives the identifier "paint" and
// cannot tell the two calls apart by it.
TEST_F(CreateStyleTest, SecondCallForTheSameNameKeepsTheFirstStyle) {
  MTLMaterial first;
  first.shininess = 100.0;
  MTLMaterial second;
  second.shininess = 900.0;
  ASSERT_EQ(CreateStyle(run, "paint", first, ""), UTF8String("paint"));
  const OBJStyle* created = StyleAt("paint");

  EXPECT_EQ(CreateStyle(run, "paint", second, "paint_x.png"), UTF8String("paint"));
  EXPECT_EQ(run.collector->Count(), 1u);
  EXPECT_EQ(run.styleIds->Ids(), std::vector<UTF8String>{"paint"});
  // The same address shows that the existing object was kept, not replaced by an equal one.
  ASSERT_EQ(StyleAt("paint"), created);
  double shininess = 0.0;
  ASSERT_EQ(created->Shininess(shininess), kValueSpecified);
  EXPECT_DOUBLE_EQ(shininess, 0.1);
  UTF8String texture("untouched");
  EXPECT_EQ(created->DiffuseTexture(texture), kValueNotSpecified);
}

// Five calls with three distinct names leave three objects, listed as b, a, c: repeats neither add
// an entry nor move one.
TEST_F(CreateStyleTest, StylesKeepTheOrderOfFirstUse) {
  for (const char* name : {"b", "a", "b", "c", "a"}) CreateStyle(run, name, MTLMaterial{}, "");
  EXPECT_EQ(run.styleIds->Ids(), (std::vector<UTF8String>{"b", "a", "c"}));
  EXPECT_EQ(run.collector->Count(), 3u);
}

// Styles and textures share one space of identifiers. The texture of material "wood" with
// planks.png is called "wood_planks.png", so a material of that very name collides with it.
// CreateStyle then returns the identifier but registers nothing, which means that a returned
// identifier does not prove that a style exists.
TEST_F(CreateStyleTest, NameOfAnObjectAlreadyRegisteredGetsNoStyleOfItsOwn) {
  MTLMaterial mapped;
  mapped.diffuseMap = "planks.png";
  const UTF8String textureId = CreateTexture(run, "wood", mapped, u"/models");
  ASSERT_EQ(textureId, UTF8String("wood_planks.png"));
  const auto* texture = run.collector->QueryObject(textureId);

  EXPECT_EQ(CreateStyle(run, "wood_planks.png", MTLMaterial{}, ""), textureId);
  EXPECT_EQ(run.collector->QueryObject(textureId), texture);
  EXPECT_EQ(StyleAt(textureId), nullptr);
  EXPECT_TRUE(run.styleIds->IsEmpty());
  EXPECT_EQ(run.collector->Count(), 1u);
}

}  // namespace
}  // namespace Ovrin

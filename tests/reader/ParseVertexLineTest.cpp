/*
 * Checks how one coordinate line becomes three doubles. A table of named lines feeds a
 * parameterised test, which chooses the result type by keyword and compares each component bit for
 * bit. A second test parses the prefixes of a single line from heap buffers of exactly their
 * length.
 */
#include "reader/ParseVertexLine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "framework/MeshTextureVertex3D.h"
#include "framework/Normal.h"
#include "framework/PolygonVertex.h"

namespace Ovrin {
namespace {

// The keyword includes its trailing blank. The line is a std::string rather than a char pointer so
// that a case can hold a NUL byte.
struct VertexCase {
  const char* name;
  std::string line;
  const char* keyword;
  double x, y, z;
};

class ParseVertexLineCases : public testing::TestWithParam<VertexCase> {};

TEST_P(ParseVertexLineCases, GivesTheComponents) {
  const VertexCase& c = GetParam();
  // Comparing bit patterns tells -0.0 from 0.0 and lets a NaN match itself, neither of which == on
  // doubles would do.
  const auto expectBits = [](double expected, double actual) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(expected), std::bit_cast<std::uint64_t>(actual))
        << expected << " against " << actual;
  };
  // A keyword other than "vt " or "vn " falls through to PolygonVertex.
  if (std::string(c.keyword) == "vt ") {
    const MeshTextureVertex3D t = ParseVertexLine<MeshTextureVertex3D>(c.line, c.keyword);
    expectBits(c.x, t.U());
    expectBits(c.y, t.V());
    expectBits(c.z, t.W());
  } else if (std::string(c.keyword) == "vn ") {
    const Normal n = ParseVertexLine<Normal>(c.line, c.keyword);
    expectBits(c.x, n.X());
    expectBits(c.y, n.Y());
    expectBits(c.z, n.Z());
  } else {
    const PolygonVertex v = ParseVertexLine<PolygonVertex>(c.line, c.keyword);
    expectBits(c.x, v.X());
    expectBits(c.y, v.Y());
    expectBits(c.z, v.Z());
  }
}

// Components after the point where reading stops are expected to be 0: "v 1 2x 3" gives 1, 2, 0.
// The tolerance cases pin 1e-12 as becoming 0 while 1.0000001e-12 is kept. The NUL case passes its
// length, 8, since a plain literal would end at the NUL.
const VertexCase kVertexCases[] = {
    {"ThreeNumbers", "v 1 2 3", "v ", 1, 2, 3},
    {"TwoNumbers", "v 1 2", "v ", 1, 2, 0},
    {"StopsBeforeALetter", "v 1 2x 3", "v ", 1, 2, 0},
    {"NoNumber", "v a b c", "v ", 0, 0, 0},
    {"WeightIgnored", "v 1 2 3 0.5", "v ", 1, 2, 3},
    {"ColoursIgnored", "v 1 2 3 0.1 0.2 0.3", "v ", 1, 2, 3},
    {"OutOfRangeEndsTheLine", "vn 0.5 1e999 2", "vn ", 0.5, 0, 0},
    {"UnderflowEndsTheLine", "vn 0.5 1e-400 2", "vn ", 0.5, 0, 0},
    {"TextureReadsTwo", "vt 0.5 0.25 0.75", "vt ", 0.5, 0.25, 0},
    {"TinyNegativeBecomesPositiveZero", "v -1e-13 -0.0 2", "v ", 0, 0, 2},
    {"ToleranceIsInclusive", "v 1e-12 1.0000001e-12 0", "v ", 0, 1.0000001e-12, 0},
    {"ManyBlanksAndTabs", "v  \t 1 \t\t 2    3", "v ", 1, 2, 3},
    {"HexadecimalAndInfinity", "v 0x1.8p1 -inf 1e308", "v ", 3, -HUGE_VAL, 1e308},
    {"NaNIsKept", "v nan 1 2", "v ", std::bit_cast<double>(std::uint64_t{0x7FF8000000000000u}), 1, 2},
    {"NumbersRunTogether", "v 1-2+3", "v ", 1, -2, 3},
    {"SignsAlone", "v - + 1", "v ", 0, 0, 0},
    {"ExponentWithoutDigits", "v 1e 2", "v ", 1, 0, 0},  // the second number starts at "e"
    {"NulEndsTheNumbers", std::string("v 1\0 2 3", 8), "v ", 1, 0, 0},
};

// The case name becomes part of the test name, so it must be unique in the table and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(ParseVertexLine, ParseVertexLineCases, testing::ValuesIn(kVertexCases),
                         [](const testing::TestParamInfo<VertexCase>& c) { return c.param.name; });

// Every prefix of a coordinate line, each in a buffer of its own size, so the
// sanitizer sees any read past a number's end.
TEST(ParseVertexLine, EveryPrefixReadsWithinItsBuffer) {
  const std::string line = "v -1.25e+2 0x1.8p-3 nan(12) 4";
  // Starts at 2 so that the keyword "v " is always whole.
  for (std::size_t length = 2; length <= line.size(); ++length) {
    const auto buffer = std::make_unique<char[]>(length);
    std::copy_n(line.data(), length, buffer.get());
    const PolygonVertex v = ParseVertexLine<PolygonVertex>(std::string_view(buffer.get(), length), "v ");
    // The first number is negative, so a prefix gives either 0, as for "v -", or a negative value,
    // as for "v -1".
    EXPECT_LE(v.X(), 0.0) << "prefix of length " << length;
  }
}

}  // namespace
}  // namespace Ovrin

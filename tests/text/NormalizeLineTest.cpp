/*
 * Holds NormalizeLine, which rewrites a string in place, against a table of worked lines and
 * against a slow reference that applies the rules one after the other. The reference is itself run
 * on the table and then judges every short line over five characters. A run of a million blanks is
 * compared with a result built directly, without the quadratic reference.
 */
#include "text/NormalizeLine.h"

#include <gtest/gtest.h>

#include <string>

namespace Ovrin {
namespace {

// The step-by-step definition: pairs of blanks replaced scanning from the
// start, resuming after the blank written. Quadratic, for reference only.
std::string NormalizeStepByStep(std::string line) {
  if (line.empty()) {
    return line;
  }
  // Must come before the trimming: with the '\r' still at the end, "f 1 2 3 \r" would keep its
  // last blank.
  if (line.back() == '\r') {
    line.pop_back();
  }
  for (char& c : line) {
    if (c == '\t') {
      c = ' ';
    }
  }
  // Going on at at + 1 halves a run, rounding up: five blanks shrink to four at 0, to three at 1,
  // and from 2 no pair is left.
  for (std::size_t at = line.find("  "); at != std::string::npos; at = line.find("  ", at + 1)) {
    line.replace(at, 2, " ");
  }
  // A line of blanks alone skips the trimming, which would empty it.
  if (line.find_first_not_of(' ') != std::string::npos) {
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
  }
  return line;
}

struct NormalizeCase {
  const char* name;
  std::string input;
  std::string expected;
};

class NormalizeLineCases : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeLineCases, GivesTheNormalisedLine) {
  const NormalizeCase& c = GetParam();
  std::string line = c.input;
  NormalizeLine(line);
  EXPECT_EQ(c.expected, line);
  EXPECT_EQ(NormalizeStepByStep(c.input), line);
}

const NormalizeCase kNormalizeCases[] = {
    {"Empty", "", ""},
    {"LoneCarriageReturnBecomesEmpty", "\r", ""},
    {"FinalCarriageReturnGoes", "v 1 2 3\r", "v 1 2 3"},
    {"OnlyOneCarriageReturnGoes", "v 1\r\r", "v 1\r"},
    {"InnerCarriageReturnStays", "g a\rb", "g a\rb"},
    {"TabsBecomeBlanks", "v\t1\t2", "v 1 2"},
    {"TwoBlanksBecomeOne", "v  1", "v 1"},
    {"ThreeBlanksBecomeTwo", "v   1", "v  1"},
    {"FourBlanksBecomeTwo", "v    1", "v  1"},
    {"FiveBlanksBecomeThree", "v     1", "v   1"},
    {"TabAndBlankArePair", "v\t 1", "v 1"},
    {"EndsTrimmed", "  \t f 1 2 3 \t ", "f 1 2 3"},
    {"TrimmedBeforeCarriageReturn", "f 1 2 3 \r", "f 1 2 3"},
    {"BlanksOnlyHalvedNotTrimmed", "     ", "   "},
    {"OneBlankStays", " ", " "},
    {"TabAndCarriageReturnLeavesOneBlank", "\t\r", " "},
    {"VerticalTabIsNoBlank", "g a\v", "g a\v"},
    {"NulBytesKept", std::string("v \0 1", 5), std::string("v \0 1", 5)},
};

INSTANTIATE_TEST_SUITE_P(NormalizeLine, NormalizeLineCases, testing::ValuesIn(kNormalizeCases),
                         [](const testing::TestParamInfo<NormalizeCase>& c) { return c.param.name; });

TEST(NormalizeLine, AgreesWithStepByStepDefinitionOnEveryShortLine) {
  // All lines of up to six characters over the characters that matter.
  const char alphabet[] = {' ', '\t', '\r', 'a', '\v'};
  for (int length = 0; length <= 6; ++length) {
    int total = 1;
    for (int i = 0; i < length; ++i) {
      total *= 5;
    }
    // The digits of n in base five, lowest first, pick the characters: n = 7 with length 2 gives
    // codes 2 and 1, "\r\t". Length 0 has total 1, the empty line.
    for (int n = 0; n < total; ++n) {
      std::string line;
      for (int i = 0, rest = n; i < length; ++i, rest /= 5) {
        line += alphabet[rest % 5];
      }
      std::string normalized = line;
      NormalizeLine(normalized);
      ASSERT_EQ(NormalizeStepByStep(line), normalized) << "line of codes " << n << ", length " << length;
    }
  }
}

TEST(NormalizeLine, HalvesAMillionBlanksInOnePass) {
  // The letters at both ends keep the blanks from being trimmed.
  std::string line = "g" + std::string(1000000, ' ') + "x";
  NormalizeLine(line);
  EXPECT_EQ("g" + std::string(500000, ' ') + "x", line);
}

}  // namespace
}  // namespace Ovrin

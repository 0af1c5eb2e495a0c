#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modelsize/ModelSizeScan.h"

namespace Ovrin {
namespace {

struct Box {
  float minimum[3];
  float maximum[3];
};

void ExpectBox(const BoundingBox& actual, const std::optional<Box>& expected) {
  const Box start{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
  const Box& want = expected ? *expected : start;
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(testing::Message() << "axis " << axis);
    EXPECT_EQ(actual.minimum[axis], want.minimum[axis]);
    EXPECT_EQ(actual.maximum[axis], want.maximum[axis]);
  }
}

// Scans a copy of `text` held in a buffer of exactly its size, so that
// AddressSanitizer reports any read outside the window.
VertexScanState ScanCopy(const std::string& text, bool atLineStart, std::uint64_t rangeStart = 0) {
  const auto buffer = std::make_unique<char[]>(text.size());
  std::memcpy(buffer.get(), text.data(), text.size());
  VertexScanState state;
  state.data = buffer.get();
  state.available = text.size();
  state.atLineStart = atLineStart;
  state.resumePosition = text.size();
  ScanVertexLines(state, rangeStart, text.size());
  state.data = nullptr;
  return state;
}

struct LinesCase {
  const char* name;
  std::string text;
  bool atLineStart;
  std::optional<Box> box;  // none: the box keeps its start values
  std::uint64_t resume;    // where the last vertex's z word ended, else the size
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class ScanVertexLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(ScanVertexLinesTest, WidensBoxByVertexLines) {
  const LinesCase& c = GetParam();
  const VertexScanState state = ScanCopy(c.text, c.atLineStart);
  ExpectBox(state.box, c.box);
  EXPECT_EQ(state.resumePosition, c.resume);
}

const LinesCase kLines[] = {
    {"OneVertex", "v 1 2 3\n", true, Box{{1, 2, 3}, {1, 2, 3}}, 7},
    {"CommentThenTwoVertices", "# box\nv 0 0 0\nv 1 2 3\n", true, Box{{0, 0, 0}, {1, 2, 3}}, 21},
    {"LastLineWithoutLineEnd", "# box\nv 0 0 0\nv 1 2 3", true, Box{{0, 0, 0}, {0, 0, 0}}, 13},
    {"AllNegative", "v -10 -1 -5\nv -2 -3 -4\n", true, Box{{-10, -3, -5}, {-2, -1, -4}}, 22},
    {"NormalsAndTextureCoordinates", "vn 1 2 3\nvt 4 5 6\nvp 1 1 1\n", true, std::nullopt, 27},
    {"CarriageReturnLineFeed", "v 1 2 3\r\nv 4 -5 6\r\n", true, Box{{1, -5, 3}, {4, 2, 6}}, 17},
    {"LoneCarriageReturn", "vn 9 9 9\rv 4 5 6\rv 1 2 3\r", true, Box{{1, 2, 3}, {4, 5, 6}}, 24},
    {"BlanksAndTabs", "\t v\t1\t 2  3 \n", true, Box{{1, 2, 3}, {1, 2, 3}}, 11},
    {"FourthNumberIgnored", "v 1 2 3 400\n", true, Box{{1, 2, 3}, {1, 2, 3}}, 7},
    {"MissingZ", "v 1 2\nv 4 5 6\n", true, Box{{4, 5, 6}, {4, 5, 6}}, 13},
    {"MissingZBeforeBlank", "v 1 2 \nv 4 5 6\n", true, Box{{4, 5, 6}, {4, 5, 6}}, 14},
    {"KeywordAlone", "v\nv 4 5 6\n", true, Box{{4, 5, 6}, {4, 5, 6}}, 9},
    {"KeywordAtEnd", "v 4 5 6\nv", true, Box{{4, 5, 6}, {4, 5, 6}}, 7},
    {"TrailingLettersRead", "v 1 2x 3\n", true, Box{{1, 2, 3}, {1, 2, 3}}, 8},
    {"UnreadableNumbersAreZero", "v a b c\nv 1 1 1\n", true, Box{{0, 0, 0}, {1, 1, 1}}, 15},
    {"LookAlikeKeywords", "V 1 2 3\nvv 1 2 3\nv1 2 3\nvertex 1 2 3\n", true, std::nullopt, 37},
    {"HugeExponent", "v 0 1e2000 0\n", true, Box{{0, FLT_MAX, 0}, {0, FLT_MAX, 0}}, 12},
    {"BlankLines", "\n\nv 1 2 3\n\r\n  \t\nv 4 5 6\n", true, Box{{1, 2, 3}, {4, 5, 6}}, 23},
    {"OnlyWhiteSpace", " \t\r\n", true, std::nullopt, 4},
    {"FirstLinePassedOverInLaterWindow", "v 9 9 9\nv 1 2 3\n", false, Box{{1, 2, 3}, {1, 2, 3}}, 15},
    {"EmptyFirstLineInLaterWindow", "\nv 1 2 3\n", false, Box{{1, 2, 3}, {1, 2, 3}}, 8},
    {"ByteOrderMarkAtFileStart", "\xEF\xBB\xBFv 1 2 3\nv 4 5 6\n", true, Box{{1, 2, 3}, {4, 5, 6}}, 18},
    {"ByteOrderMarkAlone", "\xEF\xBB\xBF", true, std::nullopt, 3},
    // Elsewhere the same bytes are part of the line's first word.
    {"ByteOrderMarkLaterInTheFile", "v 1 1 1\n\xEF\xBB\xBFv 2 2 2\n", true, Box{{1, 1, 1}, {1, 1, 1}}, 7},
};
INSTANTIATE_TEST_SUITE_P(Lines, ScanVertexLinesTest, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LinesCase>& caseInfo) { return caseInfo.param.name; });

// One line of a text with a known vertex: where its z word ends, relative to
// the start of the line, and its coordinates.
struct KnownLine {
  std::string text;
  std::optional<std::size_t> zEnd;
  float xyz[3];
};

const KnownLine kKnownLines[] = {
    {"v 1.5 -2.25e1 3\n", 15, {1.5F, -22.5F, 3.0F}},
    {"v -4 5.5 6e-1\r\n", 13, {-4.0F, 5.5F, 0.6F}},
    {"vn 9 9 9\n", std::nullopt, {}},
    {"  v\t7 8 -9 10\n", 10, {7.0F, 8.0F, -9.0F}},
    {"v 1e2 +2 .5\r", 11, {100.0F, 2.0F, 0.5F}},
    {"v -0.5 1 2\n", 10, {-0.5F, 1.0F, 2.0F}},
};

struct KnownText {
  std::string text;
  std::vector<std::size_t> lineStart;
};

KnownText JoinKnownLines() {
  KnownText known;
  for (const KnownLine& line : kKnownLines) {
    known.lineStart.push_back(known.text.size());
    known.text += line.text;
  }
  return known;
}

// The box and resume position the scan must give over text[0, last) when the
// window's data begins at `base`: vertices on lines that begin at or after
// `firstLine` whose z word is followed by white space inside the range.
void ExpectKnownWindow(const VertexScanState& state, const KnownText& known, std::size_t base, std::size_t firstLine,
                       std::size_t last) {
  std::optional<Box> box;
  std::uint64_t resume = last - base;
  for (std::size_t i = 0; i < std::size(kKnownLines); ++i) {
    const KnownLine& line = kKnownLines[i];
    if (!line.zEnd || known.lineStart[i] < firstLine || known.lineStart[i] + *line.zEnd >= last) {
      continue;
    }
    if (!box) {
      box = Box{{line.xyz[0], line.xyz[1], line.xyz[2]}, {line.xyz[0], line.xyz[1], line.xyz[2]}};
    }
    for (int axis = 0; axis < 3; ++axis) {
      box->minimum[axis] = std::min(box->minimum[axis], line.xyz[axis]);
      box->maximum[axis] = std::max(box->maximum[axis], line.xyz[axis]);
    }
    resume = known.lineStart[i] + *line.zEnd - base;
  }
  ExpectBox(state.box, box);
  EXPECT_EQ(state.resumePosition, resume);
}

// Every window [first, last) of the text, each copied into a buffer of its own
// size: windows that end inside a number or a line end, or start inside a line.
TEST(ScanVertexLines, WindowsCutAnywhere) {
  const KnownText known = JoinKnownLines();
  for (std::size_t first = 0; first <= known.text.size(); ++first) {
    for (std::size_t last = first; last <= known.text.size(); ++last) {
      SCOPED_TRACE(testing::Message() << "window [" << first << ", " << last << ")");
      const VertexScanState state = ScanCopy(known.text.substr(first, last - first), first == 0);
      // Only the window at the start of the file begins at a line start; in any
      // other the line holding its first byte is passed over.
      ExpectKnownWindow(state, known, first, first == 0 ? 0 : first + 1, last);
    }
  }
}

// A range that starts inside the window keeps its first line when the byte
// before it ends a line, and passes it over otherwise.
TEST(ScanVertexLines, RangeStartsInsideWindow) {
  const KnownText known = JoinKnownLines();
  for (std::size_t first = 1; first <= known.text.size(); ++first) {
    SCOPED_TRACE(testing::Message() << "range start " << first);
    const VertexScanState state = ScanCopy(known.text, false, first);
    ExpectKnownWindow(state, known, 0, first, known.text.size());
  }
}

}  // namespace
}  // namespace Ovrin

/*
 * Runs the model-size scan on real files: each test writes a text into a temporary directory,
 * passes its path to ScanModelSize or ScanBoundingBox and compares the outcome with exact values.
 * Short texts settle which lines count as vertices and what happens to files that are missing,
 * empty or oddly named. Large texts whose coordinates encode their own position show which parts
 * of a file a sampled scan reads. Those tests override page size and allocation granularity before
 * scanning, because the window layout depends on both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "framework/FileException.h"
#include "modelsize/ModelSizeScan.h"
#include "tests/modelsize/ModelSizeTestSupport.h"

namespace Ovrin {
namespace {

using TestSupport::kKiB;
using TestSupport::kMiB;
using TestSupport::PathOf;
using TestSupport::ScopedSystemMemoryInfo;
using TestSupport::TemporaryDirectory;

constexpr float kInf = std::numeric_limits<float>::infinity();

struct ExtentsCase {
  const char* name;
  std::string content;
  // Largest minus smallest coordinate on x, y and z; infinite on every axis when the file has no
  // vertex.
  float expected[3];
};

void PrintTo(const ExtentsCase& c, std::ostream* os) { *os << c.name; }

class ModelSizeExtentsTest : public testing::TestWithParam<ExtentsCase> {
 protected:
  TemporaryDirectory scratch;
};

TEST_P(ModelSizeExtentsTest, ReportsExtentsOfVertexBox) {
  const ExtentsCase& c = GetParam();
  // An extent is never negative, so an axis the scan failed to write would still hold -1 and fail.
  float out[3] = {-1.0F, -1.0F, -1.0F};
  ScanModelSize(PathOf(scratch.Write("model.obj", c.content)), out);
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(testing::Message() << "axis " << axis);
    EXPECT_EQ(out[axis], c.expected[axis]);
  }
}

// A single vertex has equal minimum and maximum, hence 0. A last vertex with no white space after
// its z word is not taken, so only "v 0 0 0" counts there. NegativeX gives -2 - (-10) = 8, which a
// maximum starting at 0 would turn into 10. With no vertex the box keeps its start values, and
// -FLT_MAX - FLT_MAX overflows to infinity. The same happens to 3e38 - (-3e38), although both
// coordinates fit in a float.
const ExtentsCase kExtents[] = {
    {"OnlyFirstLineVertex", "v 1 2 3\nvn 0 0 1\nvt 0.5 0.5\nf 1//1 1//1 1//1\n", {0, 0, 0}},
    {"CommentAndTwoVertices", "# box\nv 0 0 0\nv 1 2 3\n", {1, 2, 3}},
    {"LastVertexWithoutLineEnd", "# box\nv 0 0 0\nv 1 2 3", {0, 0, 0}},
    {"NegativeX", "v -10 0 0\nv -2 0 0\nv -6.5 0 0\n", {8, 0, 0}},
    {"NoVertex", "# nothing\nvn 1 2 3\nvt 1 1\n", {kInf, kInf, kInf}},
    {"HugeExponent", "v 0 0 0\nv 0 1e2000 0\n", {0, FLT_MAX, 0}},
    {"NormalsAndTextureCoordinatesIgnored", "v 0 0 0\nvn 100 100 100\nvt 50 50 50\nv 1 1 1\n", {1, 1, 1}},
    {"CarriageReturnLineFeed", "v 1 2 3\r\nv -1 4 3.5\r\n", {2, 2, 0.5F}},
    {"SinglePrecisionOverflow", "v -3e38 0 0\nv 3e38 0 0\n", {kInf, 0, 0}},
    {"ByteOrderMarkBeforeTheFirstVertex", "\xEF\xBB\xBFv -1 -2 0\nv 1 0 0\n", {2, 2, 0}},
};
INSTANTIATE_TEST_SUITE_P(Files, ModelSizeExtentsTest, testing::ValuesIn(kExtents),
                         [](const testing::TestParamInfo<ExtentsCase>& caseInfo) { return caseInfo.param.name; });

TEST(ScanModelSize, UnopenableFileLeavesOutUntouched) {
  TemporaryDirectory scratch;
  for (const std::filesystem::path& path : {scratch.Path("missing.obj"), scratch.Path("")}) {
    SCOPED_TRACE(path.string());
    // Three different values, so that a cleared or partly written result shows on its own axis.
    float out[3] = {7.0F, 8.0F, 9.0F};
    ScanModelSize(PathOf(path), out);
    EXPECT_EQ(out[0], 7.0F);
    EXPECT_EQ(out[1], 8.0F);
    EXPECT_EQ(out[2], 9.0F);
  }
}

TEST(ScanModelSize, EmptyFileThrowsWithErrorCodeFive) {
  TemporaryDirectory scratch;
  const UTF16String path = PathOf(scratch.Write("empty.obj", ""));
  float out[3] = {7.0F, 8.0F, 9.0F};
  try {
    ScanModelSize(path, out);
    FAIL() << "no exception for an empty file";
  } catch (const FileException& error) {
    EXPECT_EQ(error.ErrorCode(), 5);
    EXPECT_EQ(error.Reporter(), kRoleProducer);
    EXPECT_EQ(error.FileName(), path);
  }
  // Reached only through the handler, since FAIL returns from the test: the exception has to come
  // before the first extent is written.
  EXPECT_EQ(out[0], 7.0F);
}

TEST(ScanModelSize, OpensFileWithNonAsciiName) {
  TemporaryDirectory scratch;
  float out[3] = {};
  ScanModelSize(PathOf(scratch.Write("mod\xC3\xA8le \xE2\x82\xAC.obj", "v 0 0 0\nv 1 2 4\n")), out);
  EXPECT_EQ(out[0], 1.0F);
  EXPECT_EQ(out[1], 2.0F);
  EXPECT_EQ(out[2], 4.0F);
}

// The name's bytes reach the system unchanged, UTF-8 or not.
TEST(ScanModelSize, OpensFileWithLatin1Name) {
  TemporaryDirectory scratch;
  float out[3] = {};
  // The byte E8 followed by "l" is not valid UTF-8, so a path conversion that replaced or dropped
  // it would look for another file.
  ScanModelSize(PathOf(scratch.Write("mod\xE8le.obj", "v 0 0 0\nv 1 2 4\n")), out);
  EXPECT_EQ(out[0], 1.0F);
  EXPECT_EQ(out[2], 4.0F);
}

TEST(ScanModelSize, NullOutputIsIgnored) {
  TemporaryDirectory scratch;
  EXPECT_NO_THROW(ScanModelSize(PathOf(scratch.Write("model.obj", "v 1 2 3\n")), nullptr));
}

// Lines of 32 bytes "v X -X 1" where X is the index of the 16 KiB block the
// line starts in, so the box tells which blocks a scan read. Cut at `size`.
std::string BlockIndexedVertices(std::uint64_t size) {
  std::string text;
  // The loop appends whole lines and can overshoot the size by up to 31 bytes before the cut.
  text.reserve(size + 32);
  char line[40];
  for (std::uint64_t offset = 0; offset < size; offset += 32) {
    const auto block = static_cast<unsigned long long>(offset / (16 * kKiB));
    const int length = std::snprintf(line, sizeof line, "v %llu -%llu 1", block, block);
    // Blanks fill the line up to byte 31, over the null that snprintf wrote. As 32 divides 16 KiB,
    // no line crosses a block boundary and each block holds one X only.
    std::memset(line + length, ' ', 31 - static_cast<std::size_t>(length));
    line[31] = '\n';
    text.append(line, 32);
  }
  text.resize(size);
  return text;
}

struct SamplingCase {
  const char* name;
  std::uint64_t pageSize;
  std::uint64_t granularity;
  std::uint64_t fileSize;
  bool sampled;
  std::uint64_t windowSize;
  std::uint64_t gap;
  std::uint64_t windowsMapped;
  std::uint64_t bytesScanned;
  // Highest block index read. Block 0 is read in every case, so this is also the x extent, and the
  // y extent because y is -X.
  float lastBlockRead;
};

void PrintTo(const SamplingCase& c, std::ostream* os) { *os << c.name; }

class ModelSizeSamplingTest : public testing::TestWithParam<SamplingCase> {};

TEST_P(ModelSizeSamplingTest, ReadsSpreadWindows) {
  const SamplingCase& c = GetParam();
  TemporaryDirectory scratch;
  const UTF16String path = PathOf(scratch.Write("blocks.obj", BlockIndexedVertices(c.fileSize)));
  // Must outlive both scans below, which have to see the same page size and granularity.
  const ScopedSystemMemoryInfo memoryInfo(c.pageSize, c.granularity);

  BoundingBox box;
  ModelSizeStatistics statistics;
  ASSERT_TRUE(ScanBoundingBox(path, box, kModelSizeSampleBudget, kModelSizePagesPerWindow, &statistics));
  EXPECT_EQ(statistics.sampled, c.sampled);
  EXPECT_EQ(statistics.windowSize, c.windowSize);
  EXPECT_EQ(statistics.gap, c.gap);
  EXPECT_EQ(statistics.windowsMapped, c.windowsMapped);
  EXPECT_EQ(statistics.bytesScanned, c.bytesScanned);

  float out[3] = {};
  // ScanModelSize returns no statistics, so the coordinates themselves must show that it read up
  // to the same last block.
  ScanModelSize(path, out);
  EXPECT_EQ(out[0], c.lastBlockRead);
  EXPECT_EQ(out[1], c.lastBlockRead);
  EXPECT_EQ(out[2], 0.0F);
}

// The expected gaps equal the bytes beyond 2 MiB divided by the number of four-page windows that
// fit in 2 MiB, at least 1. For 10 MiB and 4 KiB pages that is 8 MiB / 128 = 64 KiB, for 128 bytes
// too many 128 / 128 = 1, and for 1 MiB pages 8 MiB / 1. The window is then as large as the
// granularity if four pages are smaller, which is why the first case scans 80 * 64 KiB = 5 MiB,
// more than the budget.
const SamplingCase kSampling[] = {
    // 64 KiB windows at every multiple of 128 KiB: 16 KiB blocks 8j to 8j + 3.
    {"TenMegabytesIn64KiBGranularity", 4096, 64 * kKiB, 10 * kMiB, true, 64 * kKiB, 64 * kKiB, 80, 80 * 64 * kKiB,
     8 * 79 + 3},
    {"PageSizeZeroCountsAs4KiB", 0, 64 * kKiB, 10 * kMiB, true, 64 * kKiB, 64 * kKiB, 80, 80 * 64 * kKiB, 8 * 79 + 3},
    // 16 KiB windows every 80 KiB.
    {"TenMegabytesIn4KiBGranularity", 4096, 4 * kKiB, 10 * kMiB, true, 16 * kKiB, 64 * kKiB, 128, 2 * kMiB, 5 * 127},
    // A gap of one byte already samples: every later window starts one byte
    // past a boundary.
    {"JustOverBudget", 4096, 64 * kKiB, 2 * kMiB + 128, true, 64 * kKiB, 1, 33, 64 * kKiB + 31 * (64 * kKiB - 1) + 127,
     128},
    // A window larger than the whole budget still samples, one window per gap.
    {"WindowLargerThanBudget", kMiB, 64 * kKiB, 10 * kMiB, true, 4 * kMiB, 8 * kMiB, 1, 4 * kMiB, 255},
};
INSTANTIATE_TEST_SUITE_P(Files, ModelSizeSamplingTest, testing::ValuesIn(kSampling),
                         [](const testing::TestParamInfo<SamplingCase>& caseInfo) { return caseInfo.param.name; });

// 100 bytes over the budget leave a gap of 0: the file is read whole in one
// 50 MiB window, and a second window from just after the last vertex reads the
// rest once more.
TEST(ScanBoundingBox, SlightlyOverBudgetIsReadWhole) {
  TemporaryDirectory scratch;
  const std::uint64_t size = 2 * kMiB + 100;
  const UTF16String path = PathOf(scratch.Write("blocks.obj", BlockIndexedVertices(size)));
  const ScopedSystemMemoryInfo memoryInfo(4096, 64 * kKiB);

  BoundingBox box;
  ModelSizeStatistics statistics;
  ASSERT_TRUE(ScanBoundingBox(path, box, kModelSizeSampleBudget, kModelSizePagesPerWindow, &statistics));
  EXPECT_FALSE(statistics.sampled);
  EXPECT_EQ(statistics.windowSize, 50 * kMiB);
  EXPECT_EQ(statistics.gap, 0U);
  EXPECT_EQ(statistics.windowsMapped, 2U);
  // The last whole line starts 64 bytes past 2 MiB and its z word ends 12
  // bytes later; the cut line after it is not taken.
  const std::uint64_t afterLastVertex = 2 * kMiB + 64 + 12;
  // The second window adds 100 - 76 = 24 bytes to the count, though no vertex.
  EXPECT_EQ(statistics.bytesScanned, size + (size - afterLastVertex));
  EXPECT_EQ(box.minimum[0], 0.0F);
  EXPECT_EQ(box.maximum[0], 128.0F);
  EXPECT_EQ(box.minimum[1], -128.0F);
  EXPECT_EQ(box.minimum[2], 1.0F);
  EXPECT_EQ(box.maximum[2], 1.0F);
}

TEST(ScanBoundingBox, UnopenableFileReturnsFalseWithStartBox) {
  TemporaryDirectory scratch;
  BoundingBox box;
  // Box and statistics start out dirty, so the checks below prove that a failed open still resets
  // them.
  box.minimum[0] = 1.0F;
  ModelSizeStatistics statistics;
  statistics.windowsMapped = 99;
  EXPECT_FALSE(ScanBoundingBox(PathOf(scratch.Path("missing.obj")), box, kModelSizeSampleBudget,
                               kModelSizePagesPerWindow, &statistics));
  EXPECT_EQ(box.minimum[0], FLT_MAX);
  EXPECT_EQ(box.maximum[0], -FLT_MAX);
  EXPECT_EQ(statistics.windowsMapped, 0U);
}

// A well-formed file with simple coordinates and a final line end: the scan
// must give exactly the extents of the vertices that were written.
TEST(ScanModelSize, AgreesWithExtentsOfWrittenVertices) {
  for (const unsigned seed : {1U, 2U, 3U, 4U}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Multiples of 1/8 from -1000 to 1000 are exact in a float and in the three decimals printed
    // below, so the comparison at the end needs no tolerance.
    std::uniform_int_distribution<int> eighths(-8000, 8000);
    std::uniform_int_distribution<int> kind(0, 19);
    float minimum[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float maximum[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    std::string text = "# generated\nmtllib scene.mtl\n";
    char line[128];
    for (int i = 0; i < 5000; ++i) {
      const int k = kind(random);
      const char* end = (random() & 1U) != 0 ? "\r\n" : "\n";
      // The first line is always a vertex; otherwise the expected box could keep its start values.
      if (k < 8 || i == 0) {
        float xyz[3];
        for (float& c : xyz) {
          c = static_cast<float>(eighths(random)) / 8.0F;
        }
        const char* gap = (random() & 1U) != 0 ? " " : " \t ";
        std::snprintf(line, sizeof line, "v%s%.3f%s%.3f%s%.3f%s", gap, static_cast<double>(xyz[0]), gap,
                      static_cast<double>(xyz[1]), gap, static_cast<double>(xyz[2]), end);
        for (int axis = 0; axis < 3; ++axis) {
          minimum[axis] = std::min(minimum[axis], xyz[axis]);
          maximum[axis] = std::max(maximum[axis], xyz[axis]);
        }
      } else if (k < 12) {
        // Values reach 800000 in steps of 100, far outside the vertices' range, so taking a normal
        // or texture line for a vertex would almost surely change an extent.
        std::snprintf(line, sizeof line, "vn %d 0.5 -0.25%s", eighths(random) * 100, end);
      } else if (k < 16) {
        std::snprintf(line, sizeof line, "vt %d.5 0.125%s", eighths(random) * 100, end);
      } else if (k < 18) {
        std::snprintf(line, sizeof line, "f 1/1/1 2/2/2 3/3/3%s", end);
      } else {
        std::snprintf(line, sizeof line, "g part%d%s", i, end);
      }
      text += line;
    }
    TemporaryDirectory scratch;
    float out[3] = {};
    // 5000 lines of at most about 40 bytes stay well under the 2 MiB budget, so no vertex is
    // skipped by sampling.
    ScanModelSize(PathOf(scratch.Write("generated.obj", text)), out);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(out[axis], std::fabs(maximum[axis] - minimum[axis])) << "axis " << axis;
    }
  }
}

}  // namespace
}  // namespace Ovrin

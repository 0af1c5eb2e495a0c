/*
 * Runs the size scan and the mapped file view on a file longer than 32-bit offsets can address.
 * The fixture extends an empty file to its full length and writes a few short texts far apart, and
 * skips the tests where the system cannot provide such a file. One test compares the scanned
 * extents with the vertices that the sample windows reach; the other maps windows past 4 GiB and
 * at the very end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "modelsize/MappedFileView.h"
#include "modelsize/ModelSizeScan.h"
#include "tests/modelsize/ModelSizeTestSupport.h"

namespace Ovrin {
namespace {

using TestSupport::kGiB;
using TestSupport::kMiB;
using TestSupport::PathOf;

constexpr std::uint64_t kFileSize = 5 * kGiB;
constexpr std::string_view kMarker = "past four gibibytes";

// A sparse file of 5 GiB, so that sizes and offsets must stay 64-bit. With
// any page size p the sample windows are 4p long and 5 GiB - 2 MiB is 2559
// times 2 MiB, so the gap is 2559 windows and window k starts at k times 2560
// windows: one begins at 2.5 GiB, none covers 1 GiB + 12345.
class SparseFiveGibibyteFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrin-modelsize-sparse-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      GTEST_SKIP() << "cannot create a file under " << pattern << ": " << std::strerror(errno);
    }
    // Set as soon as the file exists, because GoogleTest calls TearDown after a skip too and the
    // file is removed there.
    path = pattern;
    if (::ftruncate(fd, static_cast<off_t>(kFileSize)) != 0) {
      // Saved first, as close may change errno.
      const int error = errno;
      ::close(fd);
      GTEST_SKIP() << "cannot make " << path << " 5 GiB long: " << std::strerror(error);
    }
    // st_blocks counts units of 512 bytes. A fully allocated file would take 5 GiB, far above the
    // limit of 64 MiB.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || static_cast<std::uint64_t>(status.st_blocks) * 512 > 64 * kMiB) {
      ::close(fd);
      GTEST_SKIP() << "the file system under " << path.parent_path() << " does not keep files sparse";
    }
    // The leading newlines end the zero bytes before a vertex, so that it starts a line. The
    // result is asserted after close, so a failed write does not leak the descriptor.
    const bool written = Write(fd, 0, "v 1 2 3\nv -1 -2 -3\n") && Write(fd, kGiB + 12345, "\nv 1000 1000 1000\n") &&
                         Write(fd, 5 * kGiB / 2, "\nv 10 20 30\nv -5 -6 -7\n") && Write(fd, 4 * kGiB + 100, kMarker);
    ::close(fd);
    ASSERT_TRUE(written) << "cannot write into " << path;
  }

  void TearDown() override {
    if (!path.empty()) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  }

  // A short write counts as a failure.
  static bool Write(int fd, std::uint64_t offset, std::string_view text) {
    return ::pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(text.size());
  }

  std::filesystem::path path;
};

TEST_F(SparseFiveGibibyteFileTest, ModelSizeSamplesWholeLength) {
  float out[3] = {};
  ScanModelSize(PathOf(path), out);
  // The windows reach (1, 2, 3), (-1, -2, -3), (10, 20, 30) and (-5, -6, -7), so x runs from -5 to
  // 10, y from -6 to 20 and z from -7 to 30. Reading the vertex at 1 GiB + 12345 would make x
  // 1005.
  EXPECT_EQ(out[0], 15.0F);
  EXPECT_EQ(out[1], 26.0F);
  EXPECT_EQ(out[2], 37.0F);

  BoundingBox box;
  ModelSizeStatistics statistics;
  ASSERT_TRUE(ScanBoundingBox(PathOf(path), box, kModelSizeSampleBudget, kModelSizePagesPerWindow, &statistics));
  EXPECT_TRUE(statistics.sampled);
  ASSERT_NE(statistics.windowSize, 0U);
  // With 4 KiB pages a window is 16 KiB and 128 of them use up the 2 MiB budget. They start 40 MiB
  // apart, so window 64 begins at 2.5 GiB.
  EXPECT_EQ(statistics.gap, 2559 * statistics.windowSize);
  EXPECT_EQ(statistics.windowsMapped, kModelSizeSampleBudget / statistics.windowSize);
  EXPECT_EQ(statistics.bytesScanned, kModelSizeSampleBudget);
}

TEST_F(SparseFiveGibibyteFileTest, MapsBeyondFourGibibytes) {
  MappedFileView view;
  ASSERT_TRUE(view.Open(PathOf(path)));
  EXPECT_EQ(view.FileSize(), kFileSize);
  view.SetWindowSize(1);
  const std::uint64_t granularity = view.WindowSize();

  MappedWindow window;
  // 4 GiB is a multiple of the granularity, so the data lies 100 bytes into the window. An offset
  // cut to 32 bits would become 100 and read zeros.
  ASSERT_TRUE(view.Map(4 * kGiB + 100, window));
  EXPECT_EQ(window.available, granularity - 100);
  EXPECT_EQ(std::string_view(window.data, kMarker.size()), kMarker);

  ASSERT_TRUE(view.Map(kFileSize - 1, window));
  EXPECT_EQ(window.available, 1U);
  EXPECT_EQ(window.data[0], '\0');
  EXPECT_FALSE(view.Map(kFileSize, window));
}

}  // namespace
}  // namespace Ovrin

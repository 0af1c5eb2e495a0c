/*
 * Checks how a file view maps windows of a file, keeps count of them and gives them back. The
 * fixture writes a patterned file and fixes page size and granularity, so the tables can state
 * exact distances and lengths. Tests open a view, set a window size, map at an offset and compare
 * the bytes with the pattern. Whether something was really released is asked of the operating
 * system, through IsMapped for memory and the count of open descriptors for files.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "framework/FileException.h"
#include "modelsize/MappedFileView.h"
#include "tests/modelsize/ModelSizeTestSupport.h"

namespace Ovrin {
namespace {

using TestSupport::kMiB;
using TestSupport::PathOf;
using TestSupport::ScopedSystemMemoryInfo;
using TestSupport::TemporaryDirectory;

// A multiple of the usual page sizes of 4, 16 and 64 KiB, so file offsets aligned to it also meet
// the alignment that mmap demands.
constexpr std::uint64_t kGranularity = 64 * 1024;

// True while the OS still has [base, base + size) mapped.
bool IsMapped(const void* base, std::uint64_t size) {
  // msync wants a page-aligned address and fails if part of the range is not mapped. The start is
  // rounded down to a page and the length grows by the same amount, so the end stays put. This is
  // the system's page size, not the 4096 given to the fixture.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  const std::uintptr_t start = address / page * page;
  return ::msync(reinterpret_cast<void*>(start), address - start + size, MS_ASYNC) == 0;
}

// A file of three granularity units and 5 bytes in which nearby offsets hold
// different bytes, read with a 64 KiB granularity and 4 KiB pages.
class MappedFileViewTest : public testing::Test {
 protected:
  void SetUp() override {
    content.resize(3 * kGranularity + 5);
    for (std::size_t i = 0; i < content.size(); ++i) {
      // With i * 7 alone the bytes would repeat every 256, and each granularity unit would look
      // the same. The term i / 251 shifts them: offset 0 holds 0, while offset 65536 holds 261 &
      // 0xFF, which is 5.
      content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    path = scratch.Write("pattern.bin", content);
  }

  std::uint64_t FileSize() const { return content.size(); }

  // Declared first and so destroyed last, after the scratch directory; views are locals of the
  // tests and are gone before either.
  ScopedSystemMemoryInfo memoryInfo{4096, kGranularity};
  TemporaryDirectory scratch;
  std::string content;
  std::filesystem::path path;
};

struct WindowSizeCase {
  const char* name;
  bool megabytes;
  std::uint64_t requested;
  std::uint64_t expected;
};

TEST_F(MappedFileViewTest, WindowSizeRoundsUpToGranularity) {
  // Rounding the largest value up, or turning it into bytes from megabytes, would overflow 64
  // bits. Both are expected to stop at the highest multiple of the granularity, 2^64 - 65536. Zero
  // stays zero instead of becoming one unit.
  const WindowSizeCase cases[] = {
      {"FiftyMegabytes", true, 50, 50 * kMiB},
      {"FourUnits", false, 4 * kGranularity, 4 * kGranularity},
      {"OneByte", false, 1, kGranularity},
      {"JustOverOneUnit", false, kGranularity + 1, 2 * kGranularity},
      {"Zero", false, 0, 0},
      {"Largest", false, std::numeric_limits<std::uint64_t>::max(),
       std::numeric_limits<std::uint64_t>::max() / kGranularity * kGranularity},
      {"LargestMegabytes", true, std::numeric_limits<std::uint64_t>::max(),
       std::numeric_limits<std::uint64_t>::max() / kGranularity * kGranularity},
  };
  for (const WindowSizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    MappedFileView view;
    if (c.megabytes) {
      view.SetWindowSizeMegabytes(c.requested);
    } else {
      view.SetWindowSize(c.requested);
    }
    EXPECT_EQ(view.WindowSize(), c.expected);
  }
}

struct MapCase {
  const char* name;
  std::uint64_t windowSize;  // 0: never set
  std::uint64_t offset;
  std::uint64_t lead;  // expected distance of data from base
  std::uint64_t available;
};

TEST_F(MappedFileViewTest, MapsFromGranularityBoundary) {
  const std::uint64_t size = FileSize();
  // The file has 196613 bytes. In CutAtEndOfFile the offset is 131073 and the base 131072, so the
  // lead is 1 and 196613 - 131073 = 65540 bytes remain, one unit and 4. LastByte starts at 196612,
  // 4 bytes past the boundary 196608.
  const MapCase cases[] = {
      {"StartOfFileCutAtEnd", 4 * kGranularity, 0, 0, size},
      {"OneUnitAndTenBytes", kGranularity, kGranularity + 10, 10, kGranularity - 10},
      {"CutAtEndOfFile", 2 * kGranularity, 2 * kGranularity + 1, 1, kGranularity + 4},
      {"NeverSetRunsToEnd", 0, kGranularity + 10, 10, size - kGranularity - 10},
      {"LastByte", kGranularity, size - 1, 4, 1},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    MappedFileView view;
    ASSERT_TRUE(view.Open(PathOf(path)));
    EXPECT_EQ(view.FileSize(), size);
    if (c.windowSize != 0) {
      view.SetWindowSize(c.windowSize);
    }
    MappedWindow window;
    ASSERT_TRUE(view.Map(c.offset, window));
    EXPECT_EQ(window.data - static_cast<const char*>(window.base), static_cast<std::ptrdiff_t>(c.lead));
    EXPECT_EQ(window.owner, &view);
    // Fatal, because memcmp below reads that many bytes from both the window and content.
    ASSERT_EQ(window.available, c.available);
    EXPECT_EQ(std::memcmp(window.data, content.data() + c.offset, c.available), 0);
    EXPECT_EQ(view.MappedWindowCount(), 1U);
    view.Unmap(window);
    EXPECT_EQ(window.base, nullptr);
    EXPECT_EQ(window.data, nullptr);
    EXPECT_EQ(window.owner, nullptr);
    EXPECT_EQ(window.available, 0U);
    EXPECT_EQ(view.MappedWindowCount(), 0U);
  }
}

TEST_F(MappedFileViewTest, MapAtOrPastEndFails) {
  MappedFileView view;
  ASSERT_TRUE(view.Open(PathOf(path)));
  view.SetWindowSize(kGranularity);
  for (const std::uint64_t offset : {FileSize(), FileSize() + 100, std::numeric_limits<std::uint64_t>::max()}) {
    SCOPED_TRACE(testing::Message() << "offset " << offset);
    MappedWindow window;
    ASSERT_TRUE(view.Map(0, window));
    const void* previous = window.base;
    // The window is in use when Map is called again. A failing Map still has to release the old
    // mapping and reset the window, not leave it pointing at the earlier bytes.
    EXPECT_FALSE(view.Map(offset, window));
    EXPECT_EQ(window.base, nullptr);
    EXPECT_EQ(window.available, 0U);
    EXPECT_EQ(view.MappedWindowCount(), 0U);
    EXPECT_FALSE(IsMapped(previous, kGranularity));
  }
}

TEST_F(MappedFileViewTest, MapBeforeOpenFails) {
  MappedFileView view;
  MappedWindow window;
  EXPECT_FALSE(view.Map(0, window));
  EXPECT_EQ(window.base, nullptr);
}

TEST_F(MappedFileViewTest, CloseReleasesEveryWindow) {
  MappedFileView view;
  ASSERT_TRUE(view.Open(PathOf(path)));
  view.SetWindowSize(kGranularity);
  MappedWindow windows[3];
  for (std::uint64_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(view.Map(i * kGranularity + i, windows[i]));
  }
  EXPECT_EQ(view.MappedWindowCount(), 3U);
  // Keeps the base addresses for the checks after Close, independent of what happens to the
  // windows themselves.
  const MappedWindow copies[3] = {windows[0], windows[1], windows[2]};
  view.Close();
  EXPECT_EQ(view.MappedWindowCount(), 0U);
  EXPECT_EQ(view.FileSize(), 0U);
  for (const MappedWindow& copy : copies) {
    EXPECT_FALSE(IsMapped(copy.base, kGranularity));
  }
  // Windows left over from before Close only reset.
  view.Unmap(windows[0]);
  EXPECT_EQ(windows[0].base, nullptr);
  MappedWindow after;
  EXPECT_FALSE(view.Map(0, after));
}

TEST_F(MappedFileViewTest, UnmappingCopyOfWindowTwiceReleasesOnce) {
  MappedFileView view;
  ASSERT_TRUE(view.Open(PathOf(path)));
  view.SetWindowSize(kGranularity);
  MappedWindow window;
  MappedWindow other;
  ASSERT_TRUE(view.Map(0, window));
  ASSERT_TRUE(view.Map(kGranularity, other));
  // The copy carries the same base as the original. The second Unmap must find that this base is
  // no longer mapped and just reset the copy; the count stays at 1 for the other window.
  MappedWindow copy = window;
  view.Unmap(window);
  view.Unmap(copy);
  EXPECT_EQ(copy.base, nullptr);
  EXPECT_EQ(view.MappedWindowCount(), 1U);
  EXPECT_TRUE(IsMapped(other.base, kGranularity));
  EXPECT_EQ(other.data[0], content[kGranularity]);
}

TEST_F(MappedFileViewTest, DestructorReleasesWindows) {
  MappedWindow window;
  {
    // No window size is set, so the mapping runs to the end of the file, which is why FileSize()
    // is the length checked. The window outlives the view, and afterwards its base serves as an
    // address and is not read.
    MappedFileView view;
    ASSERT_TRUE(view.Open(PathOf(path)));
    ASSERT_TRUE(view.Map(0, window));
    ASSERT_TRUE(IsMapped(window.base, FileSize()));
  }
  EXPECT_FALSE(IsMapped(window.base, FileSize()));
}

// An empty file is reported by an exception, unlike a missing one, for which Open returns false.
// The view holds no file after the throw, so Map fails.
TEST_F(MappedFileViewTest, EmptyFileThrowsWithErrorCodeFive) {
  const std::filesystem::path empty = scratch.Write("empty.obj", "");
  MappedFileView view;
  try {
    view.Open(PathOf(empty));
    FAIL() << "no exception for an empty file";
  } catch (const FileException& error) {
    EXPECT_EQ(error.ErrorCode(), 5);
    EXPECT_EQ(error.Reporter(), kRoleProducer);
    EXPECT_EQ(error.FileName(), PathOf(empty));
  }
  MappedWindow window;
  EXPECT_FALSE(view.Map(0, window));
}

TEST_F(MappedFileViewTest, OpenFailsOnWhatIsNoRegularFile) {
  const std::filesystem::path fifo = scratch.Path("pipe.obj");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::filesystem::path unreadable = scratch.Write("unreadable.obj", "v 1 2 3\n");
  std::filesystem::permissions(unreadable, std::filesystem::perms::none);
  struct Case {
    const char* name;
    std::filesystem::path path;
  };
  const Case cases[] = {
      {"Missing", scratch.Path("missing.obj")},
      {"Directory", scratch.Path("")},
      // A pipe without a writer would block a plain open.
      {"Pipe", fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MappedFileView view;
    EXPECT_FALSE(view.Open(PathOf(c.path)));
    EXPECT_EQ(view.FileSize(), 0U);
  }
  // Permission bits do not stop root from reading, so this case is checked for other users alone.
  if (::geteuid() != 0) {
    MappedFileView view;
    EXPECT_FALSE(view.Open(PathOf(unreadable)));
  }
}

// The directory iterator itself holds a descriptor open while it counts, so the result is higher
// than the real number by the same amount each time. Compare two results; do not rely on one. It
// needs Linux's /proc.
std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// The second Open has to give up both the descriptor and the window of the first file: the
// descriptor count stays at withOne and the window count falls to 0. The size of 8 is the length
// of "v 1 2 3" and its newline.
TEST_F(MappedFileViewTest, ReopeningClosesPreviousFile) {
  const std::filesystem::path second = scratch.Write("second.obj", "v 1 2 3\n");
  const std::size_t before = OpenDescriptorCount();
  MappedFileView view;
  ASSERT_TRUE(view.Open(PathOf(path)));
  MappedWindow window;
  ASSERT_TRUE(view.Map(0, window));
  const std::size_t withOne = OpenDescriptorCount();
  ASSERT_TRUE(view.Open(PathOf(second)));
  EXPECT_EQ(OpenDescriptorCount(), withOne);
  EXPECT_EQ(view.MappedWindowCount(), 0U);
  EXPECT_EQ(view.FileSize(), 8U);
  view.Close();
  EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace Ovrin

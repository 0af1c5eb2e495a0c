/*
 * Hands out read-only windows on one open file and keeps a list of what is mapped. Open must
 * succeed before Map gives anything; Map records each region with its length, and Unmap and Close
 * release regions from that record. The window size does not belong to the open file: Close leaves
 * it as it is, so it may be set before or after Open.
 */
#include "modelsize/MappedFileView.h"

#include <algorithm>
#include <limits>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "framework/Enums.h"
#include "framework/FileException.h"
#include "platform/SystemMemoryInfo.h"

namespace Ovrin {

namespace {

constexpr std::int32_t kEmptyFileErrorCode = 5;

}  // namespace

MappedFileView::~MappedFileView() { Close(); }

std::uint64_t MappedFileView::Granularity() noexcept {
  const std::uint64_t granularity = QuerySystemMemoryInfo().allocationGranularity;
  return granularity != 0 ? granularity : 4096U;
}

bool MappedFileView::Open(const UTF16String& path) {
  Close();
  const std::string utf8Path = path.ToUTF8();
  fileHandle = OpenFileForReading(utf8Path);
  if (fileHandle == kNoPlatformFile) {
    return false;
  }
  // If this throws, the handle is already stored, so the destructor or the next Open closes it.
  fileSize = boost::filesystem::file_size(boost::filesystem::path(utf8Path));
  if (fileSize == 0) {
    Close();
    FileException error;
    error.SetFileName(path);
    error.SetReporter(kRoleProducer);
    error.SetErrorCode(kEmptyFileErrorCode);
    throw error;
  }
  return true;
}

void MappedFileView::SetWindowSize(std::uint64_t bytes) {
  const std::uint64_t granularity = Granularity();
  // The largest multiple of the granularity that fits in 64 bits; capping there keeps the rounding
  // sum from wrapping. With a granularity of 4096, 5000 becomes 8192 and 0 stays 0.
  const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max() / granularity * granularity;
  windowSize = bytes > largest ? largest : (bytes + granularity - 1) / granularity * granularity;
}

void MappedFileView::SetWindowSizeMegabytes(std::uint64_t megabytes) {
  constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / kMegabyte;
  SetWindowSize(megabytes > limit ? std::numeric_limits<std::uint64_t>::max() : megabytes * kMegabyte);
}

bool MappedFileView::Map(std::uint64_t offset, MappedWindow& window) {
  Unmap(window);
  if (fileHandle == kNoPlatformFile || offset >= fileSize) {
    return false;
  }
  const std::uint64_t granularity = Granularity();
  // Regions start on a granularity boundary, so the mapping begins earlier and `data` is moved
  // forward by the lead. With granularity 4096 and a 16384-byte window, offset 10000 gives start
  // 8192, lead 1808 and 14576 available bytes.
  const std::uint64_t lead = offset % granularity;
  const std::uint64_t start = offset - lead;
  const std::uint64_t toEnd = fileSize - start;
  const std::uint64_t size = windowSize == 0 ? toEnd : std::min(windowSize, toEnd);
  // Room in the list first: a failed allocation must not strand a mapping.
  windows.reserve(windows.size() + 1);
  const void* base = MapFileRegion(fileHandle, start, size);
  if (base == nullptr) {
    return false;
  }
  windows.push_back(Region{base, size});
  window.base = base;
  window.data = static_cast<const char*>(base) + lead;
  window.owner = this;
  window.available = size > lead ? size - lead : 0;
  return true;
}

void MappedFileView::Release(const void* base) noexcept {
  const auto found =
      std::find_if(windows.begin(), windows.end(), [base](const Region& region) { return region.base == base; });
  // A region no longer listed was released by Close; its address may belong to
  // another mapping by now, so it is left alone.
  if (found != windows.end()) {
    UnmapFileRegion(found->base, found->size);
    windows.erase(found);
  }
}

void MappedFileView::Unmap(MappedWindow& window) {
  // The window may come from another view, so its own owner releases it, not this one.
  if (window.base != nullptr && window.owner != nullptr) {
    window.owner->Release(window.base);
  }
  window = MappedWindow{};
}

void MappedFileView::Close() {
  for (const Region& region : windows) {
    UnmapFileRegion(region.base, region.size);
  }
  windows.clear();
  if (fileHandle != kNoPlatformFile) {
    CloseFile(fileHandle);
    fileHandle = kNoPlatformFile;
  }
  fileSize = 0;
}

}  // namespace Ovrin

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/UTF16String.h"
#include "modelsize/MappedWindow.h"
#include "platform/PlatformFile.h"

namespace Ovrin {

// Read-only access to a file through memory-mapped windows of a chosen size,
// so that a scan can read a file, or stretches of it, without copying it.
// Windows start on the allocation granularity; every window still mapped is
// released by Close. Sizes and offsets are 64-bit throughout, so files of
// 4 GiB and more map like any other.
class MappedFileView {
 public:
  MappedFileView() = default;
  ~MappedFileView();
  MappedFileView(const MappedFileView&) = delete;
  MappedFileView& operator=(const MappedFileView&) = delete;

  // False when the file cannot be opened (missing, unreadable, not a regular
  // file). Throws FileException (error code 5) for an empty file, and lets
  // boost::filesystem::filesystem_error pass when its size cannot be taken.
  // A view that was open is closed first.
  bool Open(const UTF16String& path);

  // Rounded up to the allocation granularity; 0 maps to the end of the file.
  void SetWindowSize(std::uint64_t bytes);
  void SetWindowSizeMegabytes(std::uint64_t megabytes);

  // Maps the window whose data begins at byte `offset`. False, with `window`
  // unmapped, at or past the end of the file or when the region cannot be
  // mapped. Any window previously held in `window` is unmapped first.
  bool Map(std::uint64_t offset, MappedWindow& window);
  // Safe on a window that is not mapped, or whose view was closed since.
  void Unmap(MappedWindow& window);
  void Close();

  std::uint64_t WindowSize() const noexcept { return windowSize; }
  std::uint64_t FileSize() const noexcept { return fileSize; }
  std::size_t MappedWindowCount() const noexcept { return windows.size(); }

 private:
  // munmap needs the length that was mapped, so it is kept with the address.
  struct Region {
    const void* base;
    std::uint64_t size;
  };

  static std::uint64_t Granularity() noexcept;
  void Release(const void* base) noexcept;

  PlatformFileHandle fileHandle = kNoPlatformFile;
  std::uint64_t windowSize = 0;
  std::uint64_t fileSize = 0;
  std::vector<Region> windows;
};

}  // namespace Ovrin

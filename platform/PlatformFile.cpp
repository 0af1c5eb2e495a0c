#include "platform/PlatformFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace Ovrin {

PlatformFileHandle OpenFileForReading(const std::string& utf8Path) noexcept {
  // O_NONBLOCK keeps a FIFO from waiting for a writer before fstat can reject it.
  int fd;
  do {
    fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return kNoPlatformFile;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return kNoPlatformFile;
  }
  return fd;
}

bool CloseFile(PlatformFileHandle file) noexcept { return file >= 0 && ::close(file) == 0; }

bool QueryFileSize(PlatformFileHandle file, std::uint64_t& size) noexcept {
  struct stat status {};
  if (file < 0 || ::fstat(file, &status) != 0) {
    return false;
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

std::int64_t ReadFileAt(PlatformFileHandle file, void* data, std::size_t size, std::uint64_t offset) noexcept {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return -1;
  }
  ssize_t n;
  do {
    n = ::pread(file, data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

const void* MapFileRegion(PlatformFileHandle file, std::uint64_t offset, std::uint64_t size) noexcept {
  if (file < 0 || size == 0 || size > std::numeric_limits<std::size_t>::max() ||
      offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return nullptr;
  }
  void* base = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, file, static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    return nullptr;
  }
  // Callers read every byte of a region and nothing around it. Left to itself
  // the kernel reads far around each faulting page, which for windows sampled
  // from a large file means reading most of the file; instead the region
  // alone is read ahead. Both are hints: failing, they change nothing.
  ::madvise(base, static_cast<std::size_t>(size), MADV_RANDOM);
  ::madvise(base, static_cast<std::size_t>(size), MADV_WILLNEED);
  return base;
}

bool UnmapFileRegion(const void* base, std::uint64_t size) noexcept {
  return base != nullptr && ::munmap(const_cast<void*>(base), static_cast<std::size_t>(size)) == 0;
}

}  // namespace Ovrin

#include "platform/MemoryPages.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace Ovrin {

void* AllocatePageBlock() { return AllocatePageBlocks(1); }

void* AllocatePageBlocks(std::size_t count) {
  if (count == 0 || count > (SIZE_MAX / kPageBlockSize) - 1) throw std::bad_alloc();
  const std::size_t bytes = count * kPageBlockSize;
  // One block more than asked, then the unaligned ends are given back: the
  // mapping left is aligned to a block.
  void* mapped = ::mmap(nullptr, bytes + kPageBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (address + kPageBlockSize - 1) & ~std::uintptr_t{kPageBlockSize - 1};
  if (aligned > address) ::munmap(mapped, aligned - address);
  if (aligned + bytes < address + bytes + kPageBlockSize) {
    ::munmap(reinterpret_cast<void*>(aligned + bytes), address + kPageBlockSize - aligned);
  }
  return reinterpret_cast<void*>(aligned);
}

void ReleasePageBlock(void* page) noexcept {
  if (page != nullptr) ::munmap(page, kPageBlockSize);
}

void ReleasePages(void* data, std::size_t bytes) noexcept {
  static const std::uintptr_t page = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : std::uintptr_t{4096};
  }();
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (address + page - 1) & ~(page - 1);
  const std::uintptr_t end = (address + bytes) & ~(page - 1);
  if (data != nullptr && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

bool PopulatePages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  static const std::uintptr_t page = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : std::uintptr_t{4096};
  }();
  if (data == nullptr || bytes == 0) return true;
  // The pages the bytes touch are mapped, even where the bytes fill them in
  // part; nothing in them changes.
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = address & ~(page - 1);
  return ::madvise(reinterpret_cast<void*>(begin), address + bytes - begin, MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)bytes;
  return false;
#endif
}

bool MovePages(void* from, void* to, std::size_t bytes) noexcept {
#ifdef MREMAP_DONTUNMAP
  if (from == nullptr || to == nullptr || bytes == 0) return false;
  // The source stays mapped, empty, so that its allocation stays whole.
  return ::mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to) != MAP_FAILED;
#else
  (void)from;
  (void)to;
  (void)bytes;
  return false;
#endif
}

SystemPages::SystemPages(std::size_t size) {
  if (size == 0) return;
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  data = static_cast<char*>(mapped);
  bytes = size;
}

SystemPages& SystemPages::operator=(SystemPages&& other) noexcept {
  if (this != &other) {
    reset();
    data = other.data;
    bytes = other.bytes;
    other.data = nullptr;
    other.bytes = 0;
  }
  return *this;
}

void SystemPages::reset() noexcept {
  if (data != nullptr) ::munmap(data, bytes);
  data = nullptr;
  bytes = 0;
}

}  // namespace Ovrin

#include "platform/MemoryPages.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace Ovrin {

void AdviseHugePages(const void* data, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = kHugePageSize;
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (address + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (address + bytes) & ~(kHugePage - 1);
  // Refused where the system has no such pages: the memory is as good.
  if (data != nullptr && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void* AllocateHugePage() {
  // Twice the size, then the unaligned ends are given back: the mapping left
  // is one aligned huge page.
  void* mapped = ::mmap(nullptr, 2 * kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (address + kHugePageSize - 1) & ~std::uintptr_t{kHugePageSize - 1};
  if (aligned > address) ::munmap(mapped, aligned - address);
  if (aligned + kHugePageSize < address + 2 * kHugePageSize) {
    ::munmap(reinterpret_cast<void*>(aligned + kHugePageSize), address + 2 * kHugePageSize - aligned - kHugePageSize);
  }
  void* const page = reinterpret_cast<void*>(aligned);
  AdviseHugePages(page, kHugePageSize);
  return page;
}

void ReleaseHugePage(void* page) noexcept {
  if (page != nullptr) ::munmap(page, kHugePageSize);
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

}  // namespace Ovrin

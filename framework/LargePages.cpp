/*
 * Works on whole 2 MiB blocks by rounding addresses to their bounds. On Linux a block is cut from
 * a larger mapping and then passed to Advise, whose madvise result is ignored, so a refusal leaves
 * ordinary pages; elsewhere aligned operator new serves. ReleaseHugePage must mirror whichever
 * branch allocated.
 */
#include "framework/LargePages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Ovrin::LargePages {

void Advise(const void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up and end rounds down, so neighbouring memory is never advised: 6 MiB at address
  // 3 MiB gives [4 MiB, 8 MiB). A range holding no whole block gives end <= begin and is skipped.
  const std::uintptr_t begin = (address + kHugePageSize - 1) & ~std::uintptr_t{kHugePageSize - 1};
  const std::uintptr_t end = (address + bytes) & ~std::uintptr_t{kHugePageSize - 1};
  if (data != nullptr && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void* AllocateHugePage() {
#if defined(__linux__)
  // Twice the size, then the unaligned ends are given back: the mapping left
  // is one aligned huge page.
  void* mapped = ::mmap(nullptr, 2 * kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (address + kHugePageSize - 1) & ~std::uintptr_t{kHugePageSize - 1};
  // Mapped at 5 MiB, aligned is 6 MiB: [5, 6) and [8, 9) MiB go back. An aligned mapping skips
  // this call, as munmap rejects a zero length.
  if (aligned > address) ::munmap(mapped, aligned - address);
  if (aligned + kHugePageSize < address + 2 * kHugePageSize) {
    ::munmap(reinterpret_cast<void*>(aligned + kHugePageSize), address + 2 * kHugePageSize - aligned - kHugePageSize);
  }
  void* const page = reinterpret_cast<void*>(aligned);
  Advise(page, kHugePageSize);
  return page;
#else
  return ::operator new (kHugePageSize, std::align_val_t{kHugePageSize});
#endif
}

void ReleaseHugePage(void* page) noexcept {
  if (page == nullptr) return;
#if defined(__linux__)
  ::munmap(page, kHugePageSize);
#else
  ::operator delete (page, std::align_val_t{kHugePageSize});
#endif
}

}  // namespace Ovrin::LargePages

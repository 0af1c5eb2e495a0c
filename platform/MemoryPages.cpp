#include "platform/MemoryPages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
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

namespace {

std::uintptr_t SystemPageSize() noexcept {
  static const std::uintptr_t page = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : std::uintptr_t{4096};
  }();
  return page;
}

// The whole pages inside a range; empty when there are none.
iovec WholePages(const PageRange& range) noexcept {
  const std::uintptr_t page = SystemPageSize();
  const auto address = reinterpret_cast<std::uintptr_t>(range.data);
  const std::uintptr_t begin = (address + page - 1) & ~(page - 1);
  const std::uintptr_t end = (address + range.bytes) & ~(page - 1);
  if (range.data == nullptr || end <= begin) return {nullptr, 0};
  return {reinterpret_cast<void*>(begin), end - begin};
}

// The kernel's name for the calling thread, whose memory is the process's,
// where headers lack it. Systems that know neither it nor this advice
// through process_madvise refuse the call, once and for all.
constexpr int kPidfdSelf = -10000;
std::atomic<bool> rangesRefused{false};

// The ranges advised in one call, those the system does not take through
// it advised one by one.
void AdviseAll(iovec* ranges, std::size_t count) noexcept {
  std::size_t done = 0;
#ifdef SYS_process_madvise
  if (count > 1 && !rangesRefused.load(std::memory_order_relaxed)) {
    std::size_t total = 0;
    for (std::size_t r = 0; r < count; ++r) total += ranges[r].iov_len;
    const long advised = ::syscall(SYS_process_madvise, kPidfdSelf, ranges, count, MADV_DONTNEED, 0u);
    if (advised >= 0 && static_cast<std::size_t>(advised) == total) return;
    if (advised < 0) {
      if (errno != ENOMEM && errno != EAGAIN && errno != EINTR) rangesRefused.store(true, std::memory_order_relaxed);
    } else {
      // The ranges wholly advised; advising a page twice is harmless.
      for (std::size_t bytes = static_cast<std::size_t>(advised); done < count && bytes >= ranges[done].iov_len;
           ++done) {
        bytes -= ranges[done].iov_len;
      }
    }
  }
#endif
  for (; done < count; ++done) ::madvise(ranges[done].iov_base, ranges[done].iov_len, MADV_DONTNEED);
}

}  // namespace

void ReleasePages(void* data, std::size_t bytes) noexcept {
  const iovec pages = WholePages({data, bytes});
  if (pages.iov_len != 0) ::madvise(pages.iov_base, pages.iov_len, MADV_DONTNEED);
}

void ReleasePageRanges(std::span<const PageRange> ranges) noexcept {
  // At most what one call takes on every system.
  constexpr std::size_t kMostAtOnce = 64;
  iovec pages[kMostAtOnce];
  std::size_t count = 0;
  for (const PageRange& range : ranges) {
    const iovec whole = WholePages(range);
    if (whole.iov_len == 0) continue;
    pages[count++] = whole;
    if (count == kMostAtOnce) {
      AdviseAll(pages, count);
      count = 0;
    }
  }
  if (count != 0) AdviseAll(pages, count);
}

void ReleasePages(void* data, std::size_t bytes, PageGiveBack* with) noexcept {
  if (with != nullptr) {
    with->Add(data, bytes);
  } else {
    ReleasePages(data, bytes);
  }
}

void PageGiveBack::Add(void* data, std::size_t size, Done done, void* context, std::uint64_t argument) noexcept {
  Gathered taken;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    gathered.entries[gathered.count++] = {{data, size}, done, context, argument};
    bytes += size;
    if (bytes < least && gathered.count < kMostEntries) return;
    taken = gathered;
    gathered.count = 0;
    bytes = 0;
  }
  GiveBack(taken);
}

void PageGiveBack::Flush() noexcept {
  Gathered taken;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (gathered.count == 0) return;
    taken = gathered;
    gathered.count = 0;
    bytes = 0;
  }
  GiveBack(taken);
}

void PageGiveBack::GiveBack(const Gathered& taken) noexcept {
  PageRange ranges[kMostEntries];
  for (std::size_t e = 0; e < taken.count; ++e) ranges[e] = taken.entries[e].range;
  ReleasePageRanges(std::span<const PageRange>(ranges, taken.count));
  for (std::size_t e = 0; e < taken.count; ++e) {
    const Entry& entry = taken.entries[e];
    if (entry.done != nullptr) entry.done(entry.context, entry.argument);
  }
}

bool PopulatePages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t page = SystemPageSize();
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

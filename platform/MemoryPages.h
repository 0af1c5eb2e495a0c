#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace Ovrin {

// Blocks of 2 MiB aligned to their size, on the system's usual base pages:
// polygon slabs and the face pages handed over to them. They are not advised
// onto transparent huge pages: on the machines measured, fresh huge pages
// made first touches far slower in some runs than in others (a 1 GB import
// took 1.6 s on base pages every time, 2.0 to 2.7 s with the advice).
inline constexpr std::size_t kPageBlockSize = std::size_t{2} << 20;

// One block; throws std::bad_alloc.
void* AllocatePageBlock();
void ReleasePageBlock(void* block) noexcept;

// count blocks one after another in one mapping, each of which may be
// released on its own with ReleasePageBlock; throws std::bad_alloc.
void* AllocatePageBlocks(std::size_t count);

// Gives the whole pages inside [data, data + bytes) back to the system at
// once, for memory of a live allocation that will never be read again (the
// pages would read as zeros). A hint only.
void ReleasePages(void* data, std::size_t bytes) noexcept;
// ReleasePages for each range, in as few calls as the system allows: each
// call stops every thread of the process to flush its address translations,
// where a call over several ranges does it once.
struct PageRange {
  void* data = nullptr;
  std::size_t bytes = 0;
};
void ReleasePageRanges(std::span<const PageRange> ranges) noexcept;

// Ranges that several threads give back, gathered until they add up to a
// size and then given back together by the thread that adds the last. What
// a range covers must stay allocated until it is given back: the one who
// added it learns of it through its done, and whatever is left goes by
// Flush.
class PageGiveBack {
 public:
  // Called once the range added is given back, on the thread that did it.
  using Done = void (*)(void* context, std::uint64_t argument) noexcept;

  // gatherBytes 0: each range goes back as it comes.
  explicit PageGiveBack(std::size_t gatherBytes) noexcept : least(gatherBytes) {}
  ~PageGiveBack() { Flush(); }
  PageGiveBack(const PageGiveBack&) = delete;
  PageGiveBack& operator=(const PageGiveBack&) = delete;

  void Add(void* data, std::size_t bytes, Done done = nullptr, void* context = nullptr,
           std::uint64_t argument = 0) noexcept;
  void Flush() noexcept;

 private:
  struct Entry {
    PageRange range;
    Done done = nullptr;
    void* context = nullptr;
    std::uint64_t argument = 0;
  };
  static constexpr std::size_t kMostEntries = 64;
  struct Gathered {
    std::array<Entry, kMostEntries> entries;
    std::size_t count = 0;
  };
  static void GiveBack(const Gathered& gathered) noexcept;

  std::mutex mutex;
  Gathered gathered;
  std::size_t bytes = 0;
  std::size_t least;
};
// ReleasePages, or with a gatherer, along with what other threads give back.
void ReleasePages(void* data, std::size_t bytes, PageGiveBack* with) noexcept;

// Faults the pages of [data, data + bytes) in, writable, leaving what they
// hold as it is: several threads can fault the parts of one fresh block at
// once, where first writes from one thread would fault it page by page. A
// hint only; false where the system cannot.
bool PopulatePages(void* data, std::size_t bytes) noexcept;

// Moves the pages of [from, from + bytes) to [to, to + bytes) without
// copying them, for memory of a live allocation never read again whose pages
// a fresh block can take over: from then reads as zeros, as after
// ReleasePages. Both addresses and bytes are multiples of the system's page
// size; to lies in memory mapped here (SystemPages) that no thread uses yet,
// whatever it holds is lost. False, and nothing moved, where the system
// cannot.
bool MovePages(void* from, void* to, std::size_t bytes) noexcept;

// Bytes straight from the system in whole pages, zeroed, and given back
// whole when let go: for buffers of a few MB made and dropped often, whose
// pages a heap would keep for the thread that freed them.
class SystemPages {
 public:
  SystemPages() noexcept = default;
  explicit SystemPages(std::size_t bytes);  // throws std::bad_alloc
  ~SystemPages() { reset(); }
  SystemPages(SystemPages&& other) noexcept : data(other.data), bytes(other.bytes) {
    other.data = nullptr;
    other.bytes = 0;
  }
  SystemPages& operator=(SystemPages&& other) noexcept;
  SystemPages(const SystemPages&) = delete;
  SystemPages& operator=(const SystemPages&) = delete;

  char* get() const noexcept { return data; }
  explicit operator bool() const noexcept { return data != nullptr; }
  void reset() noexcept;

 private:
  char* data = nullptr;
  std::size_t bytes = 0;
};

// Gives a sequence's memory back at once; clearing or assigning {} would
// keep the capacity.
template <typename T>
void ReleaseMemory(T& sequence) noexcept {
  T().swap(sequence);
}

}  // namespace Ovrin

#include "framework/PolygonMemory.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "platform/MemoryPages.h"

namespace Ovrin::PolygonMemory {

namespace {

// A slab's reference count starts at this bias instead of being incremented
// per polygon: its owning thread carves blocks without atomic operations and,
// when it lets the slab go, takes back the bias less the blocks it carved.
// The count thus reaches zero exactly when the owner has let go and the
// last block is released. The bias exceeds any number of blocks per slab.
constexpr std::uint64_t kOwnerBias = std::uint64_t{1} << 40;

struct alignas(16) SlabHeader {
  std::atomic<std::uint64_t> references{kOwnerBias};
};

constexpr std::size_t kFirstBlockOffset = (sizeof(SlabHeader) + 7) & ~std::size_t{7};
static_assert(kLargestSlabBlock * 16 <= kSlabSize);

static_assert(kSlabSize == kPageBlockSize);

std::atomic<std::size_t> liveSlabs{0};
// One slab freed is kept for the next one needed: a run of small imports
// then maps and clears no fresh memory for each.
std::atomic<void*> spareSlab{nullptr};

// Pages given up by their owners, waiting to become slabs: enough to bridge
// the owner's steps, few enough that they never weigh on the peak.
constexpr std::size_t kMostAdopted = kMostAdoptedSlabMemory;
std::mutex adoptedMutex;
std::array<void*, kMostAdopted> adopted{};
std::size_t adoptedCount = 0;

void* TakeAdopted() noexcept {
  std::lock_guard lock(adoptedMutex);
  return adoptedCount == 0 ? nullptr : adopted[--adoptedCount];
}

void* NewSlabMemory() {
  if (void* memory = TakeAdopted()) return memory;
  void* memory = spareSlab.exchange(nullptr, std::memory_order_acquire);
  return memory != nullptr ? memory : AllocatePageBlock();
}

void ReturnSlabMemory(void* memory) noexcept {
  void* expected = nullptr;
  if (!spareSlab.compare_exchange_strong(expected, memory, std::memory_order_release, std::memory_order_relaxed)) {
    ReleasePageBlock(memory);
  }
}

void FreeSlab(SlabHeader* slab) noexcept {
  slab->~SlabHeader();
  liveSlabs.fetch_sub(1, std::memory_order_relaxed);
  ReturnSlabMemory(slab);
}

// Slab memory with every page already faulted in: the system clears fresh
// pages on first touch, which is then paid on the thread that prepares it.
void* PreparedSlabMemory() {
  void* const memory = NewSlabMemory();
  auto* const bytes = static_cast<volatile unsigned char*>(memory);
  for (std::size_t offset = 0; offset < kSlabSize; offset += 4096) bytes[offset] = 0;
  return memory;
}

// A slab being made ready for a thread: held by that thread and by the work
// that prepares it, and freed, with memory nobody took, by the last to let go.
struct PreparedSlab {
  std::atomic<int> holders{2};
  std::atomic<void*> memory{nullptr};
  std::atomic<bool> ready{false};
  // The thread no longer wants it: its memory goes back to the system rather
  // than waiting as the spare.
  std::atomic<bool> giveBack{false};
};

// Prepared memory that no thread has taken yet.
std::atomic<std::size_t> readySlabs{0};

void* TakeReady(PreparedSlab* prepared) noexcept {
  void* const memory = prepared->memory.exchange(nullptr, std::memory_order_acq_rel);
  if (memory != nullptr) readySlabs.fetch_sub(1, std::memory_order_relaxed);
  return memory;
}

void LetGoOf(PreparedSlab* prepared) noexcept {
  if (prepared->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (void* memory = TakeReady(prepared)) {
    if (prepared->giveBack.load(std::memory_order_acquire)) {
      ReleasePageBlock(memory);
    } else {
      ReturnSlabMemory(memory);
    }
  }
  delete prepared;
}

void Prepare(void* context) {
  auto* const prepared = static_cast<PreparedSlab*>(context);
  try {
    void* const memory = PreparedSlabMemory();
    readySlabs.fetch_add(1, std::memory_order_relaxed);
    prepared->memory.store(memory, std::memory_order_release);
  } catch (...) {
    // No memory: the thread that wanted it allocates its own.
  }
  prepared->ready.store(true, std::memory_order_release);
  LetGoOf(prepared);
}

thread_local Helper* threadHelper = nullptr;

void DropReferences(SlabHeader* slab, std::uint64_t count) noexcept {
  // acq_rel: whoever frees the slab must see every other thread's last
  // writes to its blocks.
  if (slab->references.fetch_sub(count, std::memory_order_acq_rel) == count) FreeSlab(slab);
}

// The slab the calling thread carves from; let go when full or when the
// thread ends, so no slab outlives its blocks and its thread.
class ThreadSlab {
 public:
  ThreadSlab() = default;
  ThreadSlab(const ThreadSlab&) = delete;
  ThreadSlab& operator=(const ThreadSlab&) = delete;
  ~ThreadSlab() {
    LetGo();
    if (next != nullptr) LetGoOf(next);
  }

  // The pages after the last block go back; the slab stays alive with its
  // blocks, and the next block comes from another slab. So does a slab made
  // ready for this thread, faulted in: it would stay in memory unused until
  // the thread makes polygons again, and only a thread that then makes a
  // large mesh again has the next made ready.
  void LetGoAndTrim() noexcept {
    if (next != nullptr) {
      next->giveBack.store(true, std::memory_order_release);
      LetGoOf(next);
      next = nullptr;
    }
    slabsTaken = 0;
    if (!slab) return;
    ReleasePages(cursor.next, cursor.room);
    LetGo();
  }

  void Start() {
    LetGo();
    slab = new (TakeSlabMemory()) SlabHeader;
    liveSlabs.fetch_add(1, std::memory_order_relaxed);
    cursor.next = reinterpret_cast<unsigned char*>(slab) + kFirstBlockOffset;
    cursor.room = kSlabSize - kFirstBlockOffset;
    cursor.carved = 0;
  }

  SlabCursor cursor;

 private:
  void LetGo() noexcept {
    if (!slab) return;
    SlabHeader* const current = slab;
    const std::uint64_t carved = cursor.carved;
    slab = nullptr;
    cursor = SlabCursor();
    DropReferences(current, kOwnerBias - carved);
  }

  void* TakeSlabMemory() {
    void* memory = nullptr;
    if (next != nullptr) {
      // Never waited for: a slab not ready yet is left to its preparer.
      if (next->ready.load(std::memory_order_acquire)) memory = TakeReady(next);
      LetGoOf(next);
      next = nullptr;
    }
    if (memory == nullptr) memory = NewSlabMemory();
    // A thread past its first slab is making a large mesh: its next slab is
    // made ready by the helper meanwhile.
    if (++slabsTaken >= 2 && threadHelper != nullptr) {
      auto* const prepared = new (std::nothrow) PreparedSlab;
      if (prepared != nullptr && !threadHelper->Post(Prepare, prepared)) {
        delete prepared;  // faulted in here when needed, and memory is not lost
      } else {
        next = prepared;
      }
    }
    return memory;
  }

  SlabHeader* slab = nullptr;
  std::uint64_t slabsTaken = 0;
  PreparedSlab* next = nullptr;
};

thread_local ThreadSlab threadSlab;

}  // namespace

void* Allocate(std::size_t bytes, bool& standalone) {
  bytes = bytes == 0 ? 4 : (bytes + 3) & ~std::size_t{3};
  standalone = bytes > kLargestSlabBlock;
  if (standalone) return ::operator new(bytes);
  return Carve(threadSlab.cursor, bytes);
}

SlabCursor& ThreadCursor() noexcept { return threadSlab.cursor; }

void StartThreadSlab() { threadSlab.Start(); }

void Release(void* block, bool standalone) noexcept {
  if (standalone) {
    ::operator delete(block);
    return;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  auto* slab = reinterpret_cast<SlabHeader*>(address & ~(static_cast<std::uintptr_t>(kSlabSize) - 1));
  DropReferences(slab, 1);
}

Helper::~Helper() = default;

Helper* SetHelper(Helper* helper) noexcept { return std::exchange(threadHelper, helper); }

void AdoptSlabMemory(void* page) noexcept {
  if (page == nullptr) return;
  {
    std::lock_guard lock(adoptedMutex);
    if (adoptedCount < kMostAdopted) {
      adopted[adoptedCount++] = page;
      return;
    }
  }
  ReleasePageBlock(page);
}

void ReleaseAdoptedSlabMemory() noexcept {
  while (void* page = TakeAdopted()) ReleasePageBlock(page);
}

std::size_t AdoptedSlabMemoryCount() noexcept {
  std::lock_guard lock(adoptedMutex);
  return adoptedCount;
}

void LetGoOfThreadSlab() noexcept { threadSlab.LetGoAndTrim(); }

std::size_t LiveSlabCount() noexcept { return liveSlabs.load(std::memory_order_relaxed); }

std::size_t ReadySlabMemoryCount() noexcept { return readySlabs.load(std::memory_order_relaxed); }

}  // namespace Ovrin::PolygonMemory

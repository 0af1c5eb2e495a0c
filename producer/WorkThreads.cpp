/*
 * Spreads the work of one import over several threads and hands out its pieces. The constructor
 * settles the thread count and makes an Arena only when it exceeds one; the header's templates run
 * small or single-threaded work themselves and come here, through ForEachIndex and ForEachSlotted,
 * for the rest. The same Arena takes posted work as the helper of PolygonMemory while a
 * SlabHelping lives. PieceRows needs no arena and deals out piece numbers by atomic counters
 * alone.
 */
#include "producer/WorkThreads.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MemoryPages.h"
#include "platform/UsableCpus.h"

namespace Ovrin {

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer does not see the synchronisation inside the oneTBB library,
// which is not instrumented, and would report every hand-over of a task as a
// race. Its build runs the same work on threads of the standard library, so
// that what it checks is this plug-in's own sharing of data.
struct WorkThreads::Arena final : PolygonMemory::Helper {
  explicit Arena(unsigned threads) : count(threads) {}
  ~Arena() noexcept override {
    for (std::thread& thread : posted) thread.join();
  }

  bool Post(void (*work)(void*), void* context) noexcept override {
    try {
      posted.emplace_back([work, context] { work(context); });
      return true;
    } catch (...) {
      return false;
    }
  }

  // run(slot, i) for every i.
  template <class Run>
  void ForEach(std::size_t n, const Run& run) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto take = [&](unsigned slot) {
      // The shared counter gives each index to one thread. A failure is kept and the loop goes on,
      // so the remaining indexes still run before the first exception is rethrown.
      for (std::size_t i = next++; i < n; i = next++) {
        try {
          run(slot, i);
        } catch (...) {
          const std::lock_guard<std::mutex> lock(failureLock);
          if (!failure) failure = std::current_exception();
        }
      }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < count && t < n; ++t) helpers.emplace_back(take, t);
    take(0);
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
  }

  unsigned count;
  std::vector<std::thread> posted;
};
#else
struct WorkThreads::Arena final : PolygonMemory::Helper {
  explicit Arena(unsigned threads) : arena(static_cast<int>(threads)) {}
  ~Arena() noexcept override {
    // Work posted for slabs may still be queued: it ends before the arena.
    // An arena never used is never started either.
    if (!anyPosted) return;
    try {
      arena.execute([this] { posted.wait(); });
    } catch (...) {
      // Posted work catches its own failures.
    }
  }

  bool Post(void (*work)(void*), void* context) noexcept override {
    try {
      anyPosted = true;
      // defer counts the work in the group at once, so the destructor's wait covers it even while
      // it is still queued.
      arena.enqueue(posted.defer([work, context] { work(context); }));
      return true;
    } catch (...) {
      return false;
    }
  }

  // run(slot, i) for every i; the slot is the thread's place in the arena.
  template <class Run>
  void ForEach(std::size_t n, const Run& run) {
    arena.execute([&] {
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(0, n, 1),
          [&](const tbb::blocked_range<std::size_t>& range) {
            // Below count, as the arena was made with that many places. A thread that waited
            // inside run could pick up another index under the same slot, and the two would share
            // its scratch.
            const auto slot = static_cast<unsigned>(tbb::this_task_arena::current_thread_index());
            for (std::size_t i = range.begin(); i != range.end(); ++i) run(slot, i);
          },
          tbb::simple_partitioner());
    });
  }

  tbb::task_arena arena;
  tbb::task_group posted;
  bool anyPosted = false;  // by the one thread the arena helps
};
#endif

namespace {
std::atomic<std::uint64_t> forcedChunkBytes{0};
std::atomic<std::uint32_t> forcedFacesPerRange{0};
}  // namespace

void WorkThreads::ForcePieceSizes(std::uint64_t chunkBytes, std::uint32_t facesPerRange) noexcept {
  forcedChunkBytes.store(chunkBytes, std::memory_order_relaxed);
  forcedFacesPerRange.store(facesPerRange, std::memory_order_relaxed);
}

std::uint64_t WorkThreads::ForcedChunkBytes() noexcept { return forcedChunkBytes.load(std::memory_order_relaxed); }

std::uint32_t WorkThreads::ForcedFacesPerRange() noexcept {
  return forcedFacesPerRange.load(std::memory_order_relaxed);
}

unsigned WorkThreads::Resolve(std::uint32_t budget) noexcept {
  if (budget == 1) return 1;
  const unsigned usable = UsableCpuCount();
  return budget == 0 ? usable : std::min(usable, static_cast<unsigned>(budget));
}

WorkThreads::WorkThreads(std::uint32_t budget) : count(Resolve(budget)) {
  if (count > 1) arena = std::make_unique<Arena>(count);
}

WorkThreads::~WorkThreads() = default;

void WorkThreads::ForEachIndex(std::size_t n, void (*run)(const void*, std::size_t), const void* context) {
  // There is no arena with one thread; ForEach has dealt with that case before it calls this.
  arena->ForEach(n, [&](unsigned, std::size_t i) { run(context, i); });
}

void WorkThreads::ForEachSlotted(std::size_t n, void (*run)(const void*, unsigned, std::size_t), const void* context) {
  arena->ForEach(n, [&](unsigned slot, std::size_t i) { run(context, slot, i); });
}

WorkThreads::PieceRows::PieceRows(std::size_t n, unsigned rows)
    : count(std::min<std::size_t>(n, 0xFFFFFFFFu)),
      rowCount(std::max(1u, rows)),
      bounds(std::make_unique<std::atomic<std::uint64_t>[]>(rowCount)) {
  for (std::size_t row = 0; row < rowCount; ++row) {
    // Front and end share one word so that one exchange checks both. Ten pieces in three rows give
    // the bounds 0, 3, 6 and 10, so row 1 holds pieces 3 to 5.
    bounds[row].store(std::uint64_t{First(row)} << 32 | First(row + 1), std::memory_order_relaxed);
  }
}

std::size_t WorkThreads::PieceRows::Take(std::size_t row) noexcept {
  if (row < rowCount) {
    std::uint64_t own = bounds[row].load(std::memory_order_relaxed);
    // The owner takes from the front by adding 1 to the high half. The exchange fails if another
    // taker has lowered the end meanwhile; own is then reloaded and tested again.
    while ((own >> 32) < (own & 0xFFFFFFFFu)) {
      if (bounds[row].compare_exchange_weak(own, own + (std::uint64_t{1} << 32), std::memory_order_relaxed)) {
        return static_cast<std::size_t>(own >> 32);
      }
    }
  }
  // With its own row used up, the taker looks for the fullest one. That row may be emptied before
  // the exchange succeeds, so the search starts over until no row has any left.
  for (;;) {
    std::size_t most = 0;
    std::size_t from = rowCount;
    for (std::size_t other = 0; other < rowCount; ++other) {
      const std::uint64_t bound = bounds[other].load(std::memory_order_relaxed);
      const std::size_t left = (bound & 0xFFFFFFFFu) - std::min(bound >> 32, bound & 0xFFFFFFFFu);
      if (left > most) {
        most = left;
        from = other;
      }
    }
    if (from == rowCount) return count;
    std::uint64_t bound = bounds[from].load(std::memory_order_relaxed);
    while ((bound >> 32) < (bound & 0xFFFFFFFFu)) {
      // Lowers the end by one, so a row with front 3 and end 6 gives up piece 5. The low half is
      // above the front here, hence above 0, and borrows nothing from the high half.
      if (bounds[from].compare_exchange_weak(bound, bound - 1, std::memory_order_relaxed)) {
        return static_cast<std::size_t>((bound & 0xFFFFFFFFu) - 1);
      }
    }
  }
}

void WorkThreads::FaultIn(std::initializer_list<FreshBytes> blocks) {
  // Below this, one thread faults the pages in sooner than it hands them out.
  constexpr std::size_t kLeast = std::size_t{4} << 20;
  std::size_t total = 0;
  for (const FreshBytes& block : blocks) total += block.bytes;
  if (count == 1 || total < kLeast) return;
  // Up to four pieces a thread, but no more than one per MiB: 8 threads and 64 MiB give min(32,
  // 64) = 32 pieces of 2 MiB.
  const std::size_t wanted = std::min<std::size_t>(std::size_t{count} * 4, total / (kLeast / 4));
  std::vector<FreshBytes> pieces;
  pieces.reserve(wanted + blocks.size());
  for (const FreshBytes& block : blocks) {
    const std::size_t n = std::max<std::size_t>(1, block.bytes * wanted / total);
    for (std::size_t i = 0; i < n && block.bytes != 0; ++i) {
      const std::size_t begin = block.bytes * i / n;
      pieces.push_back({block.data + begin, block.bytes * (i + 1) / n - begin});
    }
  }
  ForEach(pieces.size(), [&](std::size_t i) { PopulatePages(pieces[i].data, pieces[i].bytes); });
}

WorkThreads::SlabHelping::SlabHelping(WorkThreads& threads) noexcept : before(nullptr), set(threads.arena != nullptr) {
  // The helper is the arena itself, so this object must end before threads does. The former helper
  // is kept so that nested uses restore it.
  if (set) before = PolygonMemory::SetHelper(threads.arena.get());
}

WorkThreads::SlabHelping::~SlabHelping() {
  if (set) PolygonMemory::SetHelper(before);
}

}  // namespace Ovrin

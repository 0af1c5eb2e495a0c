#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>

#include "framework/PolygonMemory.h"

namespace Ovrin {

// The threads one import may keep busy, from the host's thread budget: the
// calling thread alone, or a oneTBB arena of at most the budget, whose workers
// are the process's TBB workers, shared with a host that uses TBB itself.
// With one thread nothing is started and everything runs where it is called.
class WorkThreads {
 public:
  // 1: the calling thread; 0: as many as the process may use; N: at most N.
  static unsigned Resolve(std::uint32_t budget) noexcept;

  explicit WorkThreads(std::uint32_t budget);
  ~WorkThreads();
  WorkThreads(const WorkThreads&) = delete;
  WorkThreads& operator=(const WorkThreads&) = delete;

  unsigned Count() const noexcept { return count; }

  // For tests and fuzzing: every import in the process cuts its work this
  // fine (the file into chunks of chunkBytes, the whole-file mesh into ranges
  // of facesPerRange faces, the coordinate copies into pieces of as many
  // elements, the meshes of groups and objects into batches of as many faces,
  // made with index maps of room for as many elements on each thread),
  // whatever the sizes; 0 restores the sizes that pay. Set only while no
  // import runs.
  static void ForcePieceSizes(std::uint64_t chunkBytes, std::uint32_t facesPerRange) noexcept;
  static std::uint64_t ForcedChunkBytes() noexcept;
  static std::uint32_t ForcedFacesPerRange() noexcept;

  // work(i) for every i in [0, n), at once on the arena's threads when there
  // are several; rethrows the first exception once all have ended.
  template <class Work>
  void ForEach(std::size_t n, Work&& work) {
    if (count == 1 || n <= 1) {
      for (std::size_t i = 0; i < n; ++i) work(i);
      return;
    }
    using Callable = std::remove_reference_t<Work>;
    struct Call {
      static void Run(const void* context, std::size_t i) { (*static_cast<const Callable*>(context))(i); }
    };
    ForEachIndex(n, &Call::Run, &work);
  }

  // work(i) for every i in [0, n), taken in increasing order by whichever
  // thread is free: a thread held up (preempted on a busy machine) holds up
  // the one piece it has, not a share of the work. Then, on each thread that
  // took pieces, done() once after its last. Rethrows as ForEach does.
  template <class Work, class Done = void (*)()>
  void ForEachInOrder(
      std::size_t n, Work&& work, Done&& done = [] {}) {
    if (count == 1 || n <= 1) {
      for (std::size_t i = 0; i < n; ++i) work(i);
      if (n != 0) done();
      return;
    }
    std::atomic<std::size_t> next{0};
    ForEach(std::min<std::size_t>(count, n), [&](std::size_t) {
      bool took = false;
      for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < n;
           i = next.fetch_add(1, std::memory_order_relaxed)) {
        took = true;
        work(i);
      }
      if (took) done();
    });
  }

  // work(slot, i) for every i in [0, n), as ForEach does; slot, below
  // Count(), is the thread's own while work runs: scratch indexed by it is
  // used by one call at a time. work must not wait for other work.
  template <class Work>
  void ForEachOnSlots(std::size_t n, Work&& work) {
    if (count == 1 || n <= 1) {
      for (std::size_t i = 0; i < n; ++i) work(0u, i);
      return;
    }
    using Callable = std::remove_reference_t<Work>;
    struct Call {
      static void Run(const void* context, unsigned slot, std::size_t i) {
        (*static_cast<const Callable*>(context))(slot, i);
      }
    };
    ForEachSlotted(n, &Call::Run, &work);
  }

  // Pieces [0, n) dealt out in rows of consecutive pieces, one row per
  // taker, so that the pieces a taker does follow on; a taker whose row is
  // done takes the last piece of the row with most left. Safe from several
  // threads, each taking for its own row.
  class PieceRows {
   public:
    PieceRows(std::size_t n, unsigned rows);
    std::size_t Rows() const noexcept { return rowCount; }
    // The first piece of row.
    std::size_t First(std::size_t row) const noexcept { return count * row / rowCount; }
    // The next piece for the taker of row, or n when none is left.
    std::size_t Take(std::size_t row) noexcept;

   private:
    std::size_t count;
    std::size_t rowCount;
    // Per row, its front (high half) and end (low half) not yet taken.
    std::unique_ptr<std::atomic<std::uint64_t>[]> bounds;
  };

  // Storage made ready for a sequence to grow to size in, by Reserve: its
  // bytes not yet written, which FaultIn faults in.
  struct FreshBytes {
    char* data = nullptr;
    std::size_t bytes = 0;
  };
  template <class Sequence>
  static FreshBytes Reserve(Sequence& sequence, std::size_t size) {
    using Value = typename Sequence::value_type;
    const std::size_t old = sequence.size();
    if (size <= old) return {};
    sequence.reserve(size);
    return {reinterpret_cast<char*>(sequence.data() + old), (size - old) * sizeof(Value)};
  }
  // With several threads, faults the pages of large fresh storage in on all
  // of them at once, so that the thread that then writes it (a resize that
  // writes every value) meets no fault; does nothing with one thread.
  void FaultIn(std::initializer_list<FreshBytes> blocks);
  // sequence.resize(size), faulting its fresh storage in first.
  template <class Sequence>
  void Resize(Sequence& sequence, std::size_t size) {
    if (count > 1) FaultIn({Reserve(sequence, size)});
    sequence.resize(size);
  }

  // While it lives, polygon slabs of the calling thread are made ready on the
  // arena ahead of need; does nothing with one thread.
  class SlabHelping {
   public:
    explicit SlabHelping(WorkThreads& threads) noexcept;
    ~SlabHelping();
    SlabHelping(const SlabHelping&) = delete;
    SlabHelping& operator=(const SlabHelping&) = delete;

   private:
    PolygonMemory::Helper* before;
    bool set;
  };

 private:
  struct Arena;
  void ForEachIndex(std::size_t n, void (*run)(const void*, std::size_t), const void* context);
  void ForEachSlotted(std::size_t n, void (*run)(const void*, unsigned, std::size_t), const void* context);

  unsigned count;
  std::unique_ptr<Arena> arena;
};

}  // namespace Ovrin

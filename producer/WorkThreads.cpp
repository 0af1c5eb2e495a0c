#include "producer/WorkThreads.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>

#include "platform/ThreadHandOver.h"
#include "platform/UsableCpus.h"

namespace Ovrin {

using ThreadHandOver::HandOver;
using ThreadHandOver::HandOverAtEnd;
using ThreadHandOver::TakeOver;
using ThreadHandOver::TakeOverAtEnd;

struct WorkThreads::Arena final : PolygonMemory::Helper {
  explicit Arena(unsigned threads) : arena(static_cast<int>(threads)) {}
  ~Arena() noexcept override {
    // Work posted for slabs may still be queued: it ends before the arena.
    try {
      const TakeOverAtEnd waited{&posted};
      arena.execute([this] { posted.wait(); });
    } catch (...) {
      // Posted work catches its own failures.
    }
  }

  bool Post(void (*work)(void*), void* context) noexcept override {
    try {
      HandOver(context);
      arena.enqueue(posted.defer([this, work, context] {
        TakeOver(context);
        const HandOverAtEnd done{&posted};
        work(context);
      }));
      return true;
    } catch (...) {
      return false;
    }
  }

  tbb::task_arena arena;
  tbb::task_group posted;
};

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
  const char token = 0;
  HandOver(&token);
  const TakeOverAtEnd joined{&token};
  arena->arena.execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          TakeOver(&token);
          const HandOverAtEnd done{&token};
          for (std::size_t i = range.begin(); i != range.end(); ++i) run(context, i);
        },
        tbb::simple_partitioner());
  });
}

WorkThreads::SlabHelping::SlabHelping(WorkThreads& threads) noexcept : before(nullptr), set(threads.arena != nullptr) {
  if (set) before = PolygonMemory::SetHelper(threads.arena.get());
}

WorkThreads::SlabHelping::~SlabHelping() {
  if (set) PolygonMemory::SetHelper(before);
}

}  // namespace Ovrin

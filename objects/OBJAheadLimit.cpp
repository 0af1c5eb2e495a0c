/*
 * Marks a piece finished and moves `through` to the first unfinished one: with 0 and 2 done, it is
 * 1.
 */
#include "objects/OBJAheadLimit.h"

namespace Ovrin {

void OBJAheadLimit::Done(std::size_t piece) noexcept {
  const std::lock_guard<std::mutex> lock(mutex);
  done[piece] = 1;
  std::size_t first = through.load(std::memory_order_relaxed);
  while (first < done.size() && done[first] != 0) ++first;
  through.store(first, std::memory_order_release);
}

}  // namespace Ovrin

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/MemoryPages.h"

namespace Ovrin {

// A source goes back to the system in about this many steps, of this many
// bytes at least: each costs a round of every thread's address translations.
inline constexpr std::size_t kReleaseSteps = 16;
inline constexpr std::size_t kLeastReleaseBytes = std::size_t{1} << 20;
// A multiple of any system page size.
inline constexpr std::size_t kReleaseAlignment = std::size_t{64} << 10;

// Gives back the pages of a source below the elements still needed, at
// least a step of the source at a time; into a fresh block, where one is
// given, ahead of where its copy writes, so that its pages need not be
// faulted in afresh: at many threads those faults queue on one lock.
template <class Value>
class OBJSourceRelease {
 public:
  explicit OBJSourceRelease(std::span<const Value> source) noexcept
      : base(reinterpret_cast<std::uintptr_t>(source.data())),
        released(base),
        least(std::max(kLeastReleaseBytes, source.size() * sizeof(Value) / kReleaseSteps)) {}
  // The pages of [block, block + bytes), which start at a page, may be
  // replaced by the source's.
  void RecycleInto(void* block, std::size_t bytes) noexcept {
    recycled = reinterpret_cast<std::uintptr_t>(block);
    recycledEnd = bytes & ~std::size_t{kReleaseAlignment - 1};
  }
  // all: whatever the gain, as the last step. unwritten: bytes of the block
  // from which on nothing is written yet, nor will be until this returns.
  void Below(std::size_t needed, bool all, std::size_t unwritten) noexcept {
    const std::uintptr_t unneeded = (base + needed * sizeof(Value)) & ~std::uintptr_t{kReleaseAlignment - 1};
    // Recycled pages pay from the first step: the steps grow to least from
    // the least step.
    const std::size_t step = recycledEnd == 0 ? least : std::clamp(released - base, kLeastReleaseBytes, least);
    if (unneeded <= released || (!all && unneeded < released + step)) return;
    const std::uintptr_t aligned = AlignUp(released);
    std::uintptr_t rest = released;
    const std::size_t to = std::max(recycledNext, static_cast<std::size_t>(AlignUp(unwritten)));
    if (aligned < unneeded && to < recycledEnd) {
      const std::size_t bytes = std::min<std::size_t>(unneeded - aligned, recycledEnd - to);
      if (MovePages(reinterpret_cast<void*>(aligned), reinterpret_cast<void*>(recycled + to), bytes)) {
        recycledNext = to + bytes;
        ReleasePages(reinterpret_cast<void*>(released), aligned - released);
        rest = aligned + bytes;
      }
    }
    if (rest < unneeded) ReleasePages(reinterpret_cast<void*>(rest), unneeded - rest);
    released = unneeded;
  }

 private:
  static std::uintptr_t AlignUp(std::uintptr_t at) noexcept {
    return (at + kReleaseAlignment - 1) & ~std::uintptr_t{kReleaseAlignment - 1};
  }

  std::uintptr_t base;
  std::uintptr_t released;
  std::size_t least;
  std::uintptr_t recycled = 0;
  std::size_t recycledEnd = 0;  // none: nothing recycled
  std::size_t recycledNext = 0;
};

}  // namespace Ovrin

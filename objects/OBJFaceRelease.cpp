#include "objects/OBJFaceRelease.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"

namespace Ovrin {

namespace {
bool InRange(std::int32_t index, std::size_t count) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < count;
}

// Whether the ascending faces are one run of the file's, all below count:
// then the last is as far from the first as the list is long.
bool IsRun(std::span<const std::int32_t> faces, std::size_t count) noexcept {
  if (faces.empty() || !InRange(faces.front(), count) || !InRange(faces.back(), count)) return false;
  return static_cast<std::size_t>(faces.back() - faces.front()) + 1 == faces.size();
}

enum Kind : std::uint8_t { kNothing, kRun, kScattered };
}  // namespace

std::vector<std::uint8_t> ListsReadOnce(std::span<const std::span<const std::int32_t>> lists, std::size_t faceCount,
                                        WorkThreads& threads) {
  // Pieces of consecutive lists of about this many faces.
  constexpr std::size_t kPieceFaces = std::size_t{1} << 16;
  std::vector<std::size_t> ends;
  for (std::size_t l = 0, faces = 0; l < lists.size(); ++l) {
    faces += lists[l].size() + 1;
    if (faces >= kPieceFaces || l + 1 == lists.size()) {
      ends.push_back(l + 1);
      faces = 0;
    }
  }
  const auto eachList = [&](auto&& work) {
    threads.ForEachInOrder(ends.size(), [&](std::size_t piece) {
      for (std::size_t l = piece == 0 ? 0 : ends[piece - 1]; l < ends[piece]; ++l) work(l);
    });
  };
  // On the threads too: the ends of thousands of lists are as many misses.
  std::vector<std::uint8_t> kinds(lists.size(), kNothing);
  eachList([&](std::size_t l) {
    if (IsRun(lists[l], faceCount)) {
      kinds[l] = kRun;
    } else if (!lists[l].empty()) {
      kinds[l] = kScattered;
    }
  });
  // Runs read by another run: sorted by their first face, a run overlaps
  // another exactly when it starts before the end of one before it or ends
  // after the start of the next.
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // first face, list
  for (std::size_t l = 0; l < lists.size(); ++l) {
    if (kinds[l] == kRun) runs.emplace_back(static_cast<std::size_t>(lists[l].front()), l);
  }
  // Lists of groups and objects mostly start in file order already.
  if (!std::is_sorted(runs.begin(), runs.end())) std::sort(runs.begin(), runs.end());
  std::vector<std::uint8_t> once(lists.size(), 0);
  std::size_t reached = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto [first, l] = runs[r];
    const std::size_t end = first + lists[l].size();
    const bool next = r + 1 < runs.size() && runs[r + 1].first < end;
    once[l] = first >= reached && !next ? 1 : 0;
    reached = std::max(reached, end);
  }
  if (std::find(kinds.begin(), kinds.end(), kScattered) == kinds.end()) return once;
  // Faces that lists other than runs read, marked once each: only those
  // pages of the marks are ever written.
  const SystemPages read(faceCount);
  const auto marks = reinterpret_cast<std::uint8_t*>(read.get());
  eachList([&](std::size_t l) {
    if (kinds[l] != kScattered) return;
    for (const std::int32_t face : lists[l]) {
      if (InRange(face, faceCount)) std::atomic_ref<std::uint8_t>(marks[face]).store(1, std::memory_order_relaxed);
    }
  });
  eachList([&](std::size_t l) {
    if (once[l] == 0) return;
    const std::uint8_t* const from = marks + lists[l].front();
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < lists[l].size(); ++i) any |= from[i];
    once[l] = any == 0 ? 1 : 0;
  });
  return once;
}

}  // namespace Ovrin

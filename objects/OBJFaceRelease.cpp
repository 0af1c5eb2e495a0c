#include "objects/OBJFaceRelease.h"

#include <atomic>

#include "producer/WorkThreads.h"

namespace Ovrin {

namespace {
bool InRange(std::int32_t index, std::size_t count) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < count;
}

// Whether the faces are one run of the file's, all below count. Without an
// early way out, so that it runs through a list of thousands at once.
bool IsRun(std::span<const std::int32_t> faces, std::size_t count) noexcept {
  if (faces.empty() || !InRange(faces.front(), count)) return false;
  const auto first = static_cast<std::uint32_t>(faces.front());
  if (faces.size() > count - first) return false;
  std::uint32_t off = 0;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    off |= static_cast<std::uint32_t>(faces[i]) ^ (first + static_cast<std::uint32_t>(i));
  }
  return off == 0;
}
}  // namespace

void OBJFaceRelease::ExpectReader(std::span<const std::int32_t> faceIndices) noexcept {
  if (IsRun(faceIndices, readers.size())) {
    std::uint8_t* const counts = readers.data() + static_cast<std::size_t>(faceIndices.front());
    for (std::size_t i = 0; i < faceIndices.size(); ++i) {
      counts[i] = static_cast<std::uint8_t>(counts[i] + (counts[i] != kTooManyToCount ? 1 : 0));
    }
    return;
  }
  for (const std::int32_t face : faceIndices) {
    if (InRange(face, readers.size()) && readers[static_cast<std::size_t>(face)] != kTooManyToCount) {
      ++readers[static_cast<std::size_t>(face)];
    }
  }
}

bool OBJFaceRelease::ReadOnce(std::span<const std::int32_t> faceIndices) const noexcept {
  if (!IsRun(faceIndices, readers.size())) return false;
  const std::uint8_t* const counts = readers.data() + static_cast<std::size_t>(faceIndices.front());
  std::uint8_t other = 0;
  for (std::size_t i = 0; i < faceIndices.size(); ++i) other |= static_cast<std::uint8_t>(counts[i] ^ 1);
  return other == 0;
}

std::vector<std::uint8_t> OBJFaceRelease::ExpectReaders(std::span<const std::span<const std::int32_t>> lists,
                                                        WorkThreads& threads) {
  std::vector<std::uint8_t> once(lists.size(), 0);
  if (threads.Count() == 1) {
    for (const std::span<const std::int32_t> list : lists) ExpectReader(list);
    for (std::size_t l = 0; l < lists.size(); ++l) once[l] = ReadOnce(lists[l]) ? 1 : 0;
    return once;
  }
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
  const auto listsOf = [&](std::size_t piece) { return std::pair{piece == 0 ? 0 : ends[piece - 1], ends[piece]}; };
  // Lists may share faces: the counts are raised atomically.
  threads.ForEachInOrder(ends.size(), [&](std::size_t piece) {
    const auto [first, end] = listsOf(piece);
    for (std::size_t l = first; l < end; ++l) {
      for (const std::int32_t face : lists[l]) {
        if (!InRange(face, readers.size())) continue;
        std::atomic_ref<std::uint8_t> count(readers[static_cast<std::size_t>(face)]);
        std::uint8_t seen = count.load(std::memory_order_relaxed);
        while (seen != kTooManyToCount &&
               !count.compare_exchange_weak(seen, static_cast<std::uint8_t>(seen + 1), std::memory_order_relaxed)) {
        }
      }
    }
  });
  threads.ForEachInOrder(ends.size(), [&](std::size_t piece) {
    const auto [first, end] = listsOf(piece);
    for (std::size_t l = first; l < end; ++l) once[l] = ReadOnce(lists[l]) ? 1 : 0;
  });
  return once;
}

}  // namespace Ovrin

/*
 * Maps model indices to mesh indices through a window of slots, where the slot for an index is the
 * index minus first. An index the window misses goes through MakeRoomFor, which moves an empty
 * window or copies the entries to a new one. The entered list records which slots are filled, and
 * clearing and regrowing both depend on it.
 */
#include "objects/OBJIndexMap.h"

#include <algorithm>

#include "platform/MemoryPages.h"

namespace Ovrin {

namespace {
// The least room made at once: small meshes grow it once, if at all.
constexpr std::size_t kLeastRoom = 1024;
}  // namespace

void OBJIndexMap::Resize(std::size_t count) {
  entered.clear();
  spanned = 0;
  std::vector<std::uint32_t> fresh;
  fresh.assign(count, kNone);
  // With as many slots as the model has elements, RoomStart can only give 0, so the window never
  // moves.
  room.swap(fresh);
  roomSize = room.size();
  modelCount = count;
  maxRoom = count;
  first = 0;
  overflowed = false;
}

void OBJIndexMap::Follow(std::size_t count, std::size_t most) {
  Clear();
  modelCount = count;
  maxRoom = most;
  // A longer room kept from before would accept spans past maxRoom, or reach past the model's end.
  if (room.size() > std::min(maxRoom, count)) ReleaseMemory(room);
  roomSize = room.size();
  first = 0;
}

bool OBJIndexMap::Enter(std::int32_t modelIndex, std::uint32_t meshIndex) {
  if (!InRange(modelIndex) || Find(modelIndex) != kNone) return false;
  const std::size_t at = static_cast<std::size_t>(modelIndex) - first;
  if (at >= room.size() && !MakeRoomFor(static_cast<std::size_t>(modelIndex))) return false;
  EnterNew(modelIndex, static_cast<std::size_t>(modelIndex) - first, 0);
  // EnterNew may have moved first and has stored its own number, so the slot is found again and
  // overwritten.
  room[static_cast<std::size_t>(modelIndex) - first] = meshIndex;
  return true;
}

std::uint32_t OBJIndexMap::EnterNew(std::int32_t modelIndex, std::size_t at, std::size_t base) {
  const auto index = static_cast<std::size_t>(modelIndex);
  if (entered.empty()) {
    // A mesh's first element: the room, empty, is placed around it afresh,
    // so that it never drifts over the meshes before.
    first = RoomStart(index, index + 1, room.size());
    at = index - first;
  }
  // Numbered before the push: base 100 with three entries gives 103.
  const std::uint32_t meshIndex = MeshIndex(base);
  entered.push_back(modelIndex);
  room[at] = meshIndex;
  return meshIndex;
}

std::uint32_t OBJIndexMap::EnterOutsideRoom(std::int32_t modelIndex, std::size_t base) {
  if (!InRange(modelIndex) || !MakeRoomFor(static_cast<std::size_t>(modelIndex))) return kNone;
  return EnterNew(modelIndex, static_cast<std::size_t>(modelIndex) - first, base);
}

// Leaves an eighth of the spare below low: low 1000, high 1001 and size 1024 give 1000 - 127 =
// 873. In a model of 1100 elements the start drops to 76, so the room ends with the model.
std::size_t OBJIndexMap::RoomStart(std::size_t low, std::size_t high, std::size_t size) const noexcept {
  const std::size_t start = low - std::min(low, (size - std::min(size, high - low)) / 8);
  return std::min(start, modelCount - std::min(modelCount, size));
}

void OBJIndexMap::SpanEntries() noexcept {
  if (spanned == 0 && !entered.empty()) {
    enteredLow = static_cast<std::size_t>(entered.front());
    enteredHigh = enteredLow + 1;
  }
  for (; spanned < entered.size(); ++spanned) {
    const auto index = static_cast<std::size_t>(entered[spanned]);
    enteredLow = std::min(enteredLow, index);
    enteredHigh = std::max(enteredHigh, index + 1);
  }
}

bool OBJIndexMap::MakeRoomFor(std::size_t modelIndex) {
  SpanEntries();
  const std::size_t low = entered.empty() ? modelIndex : std::min(enteredLow, modelIndex);
  const std::size_t high = entered.empty() ? modelIndex + 1 : std::max(enteredHigh, modelIndex + 1);
  // Entries over 200 to 900 plus index 1300 span 1101 slots; with maxRoom 1000 that is refused and
  // the entries stay.
  if (high - low > maxRoom) {
    overflowed = true;
    return false;
  }
  if (entered.empty() && high - low <= room.size()) {
    // Nothing to keep: the room moves.
    first = RoomStart(low, high, room.size());
    return true;
  }
  // Never less than there is: room made once serves the meshes after.
  const std::size_t size =
      std::max(room.size(), std::min({modelCount, maxRoom, std::max(2 * (high - low), kLeastRoom)}));
  // A span of 3000 asks for 6000 slots, one of 10 for 1024.
  const std::size_t newFirst = RoomStart(low, high, size);
  std::vector<std::uint32_t> grown(size, kNone);
  // Old slots are read relative to first, so it changes only after this loop.
  for (const std::int32_t index : entered) {
    grown[static_cast<std::size_t>(index) - newFirst] = room[static_cast<std::size_t>(index) - first];
  }
  room.swap(grown);
  roomSize = room.size();
  first = newFirst;
  return true;
}

void OBJIndexMap::Clear() noexcept {
  for (const std::int32_t modelIndex : entered) room[static_cast<std::size_t>(modelIndex) - first] = kNone;
  entered.clear();
  spanned = 0;
  overflowed = false;
}

std::vector<std::int32_t> OBJIndexMap::TakeEntered() {
  // Copied, not moved, so that entered keeps its capacity for the next mesh.
  std::vector<std::int32_t> taken(entered.begin(), entered.end());
  Clear();
  return taken;
}

}  // namespace Ovrin

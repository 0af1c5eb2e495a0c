#include "objects/OBJIndexMap.h"

#include <algorithm>

#include "framework/NumericConverter.h"
#include "platform/MemoryPages.h"

namespace Ovrin {

namespace {
// The least room made at once: small meshes grow it once, if at all.
constexpr std::size_t kLeastRoom = 1024;
}  // namespace

void OBJIndexMap::Resize(std::size_t count) {
  entered.clear();
  std::vector<std::uint32_t> fresh;
  ReserveOnHugePages(fresh, count);
  fresh.assign(count, kNone);
  room.swap(fresh);
  modelCount = count;
  maxRoom = count;
  first = 0;
  overflowed = false;
}

void OBJIndexMap::Follow(std::size_t count, std::size_t most) {
  Clear();
  modelCount = count;
  maxRoom = most;
  if (room.size() > maxRoom) ReleaseMemory(room);
  first = 0;
}

bool OBJIndexMap::Enter(std::int32_t modelIndex, std::uint32_t meshIndex) {
  if (!InRange(modelIndex) || Find(modelIndex) != kNone) return false;
  if (!MakeRoomFor(static_cast<std::size_t>(modelIndex))) return false;
  entered.push_back(modelIndex);
  room[static_cast<std::size_t>(modelIndex) - first] = meshIndex;
  return true;
}

std::uint32_t OBJIndexMap::EnterNew(std::int32_t modelIndex, std::size_t at, std::size_t base) {
  const std::uint32_t meshIndex = NumericConverter::SizeToULong(base + entered.size());
  entered.push_back(modelIndex);
  room[at] = meshIndex;
  return meshIndex;
}

std::uint32_t OBJIndexMap::EnterOutsideRoom(std::int32_t modelIndex, std::size_t base) {
  if (!InRange(modelIndex) || !MakeRoomFor(static_cast<std::size_t>(modelIndex))) return kNone;
  return EnterNew(modelIndex, static_cast<std::size_t>(modelIndex) - first, base);
}

bool OBJIndexMap::MakeRoomFor(std::size_t modelIndex) {
  if (modelIndex - first < room.size()) return true;
  if (entered.empty() && !room.empty()) {
    // Nothing to keep: the room moves, most of it above the index, where a
    // mesh's next elements usually are.
    const std::size_t below = std::min(modelIndex, room.size() / 8);
    first = std::min(modelIndex - below, modelCount - std::min(modelCount, room.size()));
    if (modelIndex - first < room.size()) return true;
  }
  const std::size_t end = entered.empty() ? modelIndex + 1 : std::max(first + room.size(), modelIndex + 1);
  const std::size_t low = entered.empty() ? modelIndex : std::min(first, modelIndex);
  if (end - low > maxRoom) {
    overflowed = true;
    return false;
  }
  const std::size_t size = std::min({modelCount, maxRoom, std::max({end - low, 2 * room.size(), kLeastRoom})});
  // Grown below when the index is below, above otherwise.
  std::size_t newFirst = modelIndex < first ? end - std::min(end, size) : low;
  newFirst = std::min(newFirst, modelCount - size);
  std::vector<std::uint32_t> grown(size, kNone);
  for (const std::int32_t index : entered) {
    grown[static_cast<std::size_t>(index) - newFirst] = room[static_cast<std::size_t>(index) - first];
  }
  room.swap(grown);
  first = newFirst;
  return true;
}

void OBJIndexMap::Clear() noexcept {
  for (const std::int32_t modelIndex : entered) room[static_cast<std::size_t>(modelIndex) - first] = kNone;
  entered.clear();
  overflowed = false;
}

std::vector<std::int32_t> OBJIndexMap::TakeEntered() {
  std::vector<std::int32_t> taken(entered.begin(), entered.end());
  Clear();
  return taken;
}

}  // namespace Ovrin

#include "objects/OBJIndexMap.h"

#include "framework/NumericConverter.h"
#include "platform/MemoryPages.h"

namespace Ovrin {

void OBJIndexMap::Resize(std::size_t modelCount) {
  entered.clear();
  std::vector<std::uint32_t> fresh;
  ReserveOnHugePages(fresh, modelCount);
  fresh.assign(modelCount, kNone);
  meshIndices.swap(fresh);
}

bool OBJIndexMap::Enter(std::int32_t modelIndex, std::uint32_t meshIndex) {
  if (Find(modelIndex) != kNone || !InRange(modelIndex)) return false;
  entered.push_back(modelIndex);
  meshIndices[static_cast<std::size_t>(modelIndex)] = meshIndex;
  return true;
}

std::uint32_t OBJIndexMap::EnterNew(std::int32_t modelIndex, std::size_t base) {
  const std::uint32_t meshIndex = NumericConverter::SizeToULong(base + entered.size());
  entered.push_back(modelIndex);
  meshIndices[static_cast<std::size_t>(modelIndex)] = meshIndex;
  return meshIndex;
}

void OBJIndexMap::Clear() noexcept {
  for (const std::int32_t modelIndex : entered) meshIndices[static_cast<std::size_t>(modelIndex)] = kNone;
  entered.clear();
}

std::vector<std::int32_t> OBJIndexMap::TakeEntered() {
  std::vector<std::int32_t> taken(entered.begin(), entered.end());
  Clear();
  return taken;
}

}  // namespace Ovrin

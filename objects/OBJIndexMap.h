#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ovrin {

// Model index -> mesh index while one mesh is assembled from groups. A dense
// array over all the model's elements, sized once per load and cleared after
// each mesh through the list of entries made: ten thousand small meshes over a
// model of a million vertices then cost what their own vertices cost.
class OBJIndexMap {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Room for model indices [0, modelCount), all without entry.
  void Resize(std::size_t modelCount);
  std::size_t Size() const noexcept { return meshIndices.size(); }
  bool InRange(std::int32_t modelIndex) const noexcept {
    return modelIndex >= 0 && static_cast<std::size_t>(modelIndex) < meshIndices.size();
  }
  // kNone for an index without entry, also for one out of range.
  std::uint32_t Find(std::int32_t modelIndex) const noexcept {
    return InRange(modelIndex) ? meshIndices[static_cast<std::size_t>(modelIndex)] : kNone;
  }
  // Enters an index that is in range and has no entry yet; false, with
  // nothing changed, for any other.
  bool Enter(std::int32_t modelIndex, std::uint32_t meshIndex);
  // The entry of an index in range, made first as base + the number of
  // entries when there is none; kNone, with nothing changed, out of range.
  // One lookup where Find and Enter would take three.
  std::uint32_t FindOrEnter(std::int32_t modelIndex, std::size_t base) {
    if (!InRange(modelIndex)) return kNone;
    const std::uint32_t found = meshIndices[static_cast<std::size_t>(modelIndex)];
    return found != kNone ? found : EnterNew(modelIndex, base);
  }
  // The model indices entered, in order of entry.
  const std::vector<std::int32_t>& Entered() const noexcept { return entered; }
  bool IsEmpty() const noexcept { return entered.empty(); }
  // Forgets every entry; the room stays.
  void Clear() noexcept;
  // Clear() that hands the entered indices over instead of dropping them, in
  // a list of their exact size: the list outlives the assembly, and the room
  // grown here stays for the next mesh.
  std::vector<std::int32_t> TakeEntered();

 private:
  // The rarer half of FindOrEnter, kept out of line so that the lookup
  // inlines into the corner loop.
  std::uint32_t EnterNew(std::int32_t modelIndex, std::size_t base);

  std::vector<std::uint32_t> meshIndices;
  std::vector<std::int32_t> entered;
};

}  // namespace Ovrin

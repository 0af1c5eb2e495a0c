#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/NumericConverter.h"

namespace Ovrin {

// Model index -> mesh index while one mesh is assembled from groups. A dense
// array over a window of the model's elements, cleared after each mesh
// through the list of entries made: ten thousand small meshes over a model of
// a million vertices then cost what their own vertices cost. The window
// follows the indices entered, so that a mesh whose elements lie together
// (as a file written object by object has them) costs room for those alone.
class OBJIndexMap {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Model indices [0, modelCount), all without entry, with room for them all.
  void Resize(std::size_t modelCount);
  // Model indices [0, modelCount), all without entry; room is made as they
  // are entered, for at most maxRoom of them at once: an index that would
  // need more is not entered (FindOrEnter gives kNone) and Overflowed() says
  // so until Clear().
  void Follow(std::size_t modelCount, std::size_t maxRoom);
  std::size_t Size() const noexcept { return modelCount; }
  bool InRange(std::int32_t modelIndex) const noexcept {
    return modelIndex >= 0 && static_cast<std::size_t>(modelIndex) < modelCount;
  }
  // kNone for an index without entry, also for one out of range.
  std::uint32_t Find(std::int32_t modelIndex) const noexcept {
    const std::size_t at = static_cast<std::size_t>(modelIndex) - first;
    return modelIndex >= 0 && at < roomSize ? room[at] : kNone;
  }
  // Enters an index that is in range and has no entry yet; false, with
  // nothing changed, for any other.
  bool Enter(std::int32_t modelIndex, std::uint32_t meshIndex);
  // The entry of an index in range, made first as base + the number of
  // entries when there is none; kNone, with nothing changed, out of range.
  // One lookup where Find and Enter would take three.
  std::uint32_t FindOrEnter(std::int32_t modelIndex, std::size_t base) {
    // A negative index wraps far past the room.
    const std::size_t at = static_cast<std::size_t>(static_cast<std::int64_t>(modelIndex)) - first;
    if (at < roomSize) {
      const std::uint32_t found = room[at];
      if (found != kNone) return found;
      // Neither the first entry nor one that grows the list: no room to
      // place, nothing to move.
      if (!entered.empty() && entered.size() < entered.capacity()) [[likely]] {
        const std::uint32_t meshIndex = MeshIndex(base);
        entered.push_back(modelIndex);
        room[at] = meshIndex;
        return meshIndex;
      }
      return EnterNew(modelIndex, at, base);
    }
    return EnterOutsideRoom(modelIndex, base);
  }
  bool Overflowed() const noexcept { return overflowed; }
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
  // The next entry's mesh index; throws GeneralException past 32 bits.
  std::uint32_t MeshIndex(std::size_t base) const {
    const std::size_t index = base + entered.size();
    if (index > 0xFFFFFFFFu) [[unlikely]]
      return NumericConverter::SizeToULong(index);
    return static_cast<std::uint32_t>(index);
  }
  // The rarer halves of FindOrEnter, kept out of line so that the lookup
  // inlines into the corner loop.
  std::uint32_t EnterNew(std::int32_t modelIndex, std::size_t at, std::size_t base);
  std::uint32_t EnterOutsideRoom(std::int32_t modelIndex, std::size_t base);
  // Room that holds modelIndex as well as every entry; false past maxRoom.
  bool MakeRoomFor(std::size_t modelIndex);
  // Brings enteredLow and enteredHigh up to every entry; entries are many
  // and room is made seldom, so the span is found only when room is made.
  void SpanEntries() noexcept;
  // Where room of size elements starts to hold [low, high), most of what it
  // has to spare above, where a mesh's next elements usually are.
  std::size_t RoomStart(std::size_t low, std::size_t high, std::size_t size) const noexcept;

  std::size_t modelCount = 0;
  std::size_t maxRoom = 0;
  std::size_t first = 0;  // model index of room[0]
  std::vector<std::uint32_t> room;
  std::size_t roomSize = 0;  // room.size(), kept for every lookup
  std::vector<std::int32_t> entered;
  // The least and one past the greatest of the first spanned entries.
  std::size_t enteredLow = 0;
  std::size_t enteredHigh = 0;
  std::size_t spanned = 0;
  bool overflowed = false;
};

}  // namespace Ovrin

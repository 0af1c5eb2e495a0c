#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Ovrin {

// An open-addressing hash table of element positions. The elements live in
// the owner's own sequence and are compared through a callback, so the table
// holds no pointers into that sequence and stays valid when it reallocates
// or is moved. A slot is 8 bytes: 32 bits of the mixed hash, which place it
// again when the table grows and screen the callback, and the position.
class IndexHashTable {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The lowest position whose element matches, or npos. matches(position)
  // is called only for positions stored under a like hash.
  template <class Matches>
  std::size_t Find(std::size_t hash, Matches&& matches) const {
    if (slots.empty()) return npos;
    const std::uint32_t tag = Tag(hash);
    std::size_t found = npos;
    // Every entry of a hash sits in the run of occupied slots from its home
    // slot on (erasing shifts entries back to keep it so), so scanning the
    // whole run finds the lowest.
    for (std::size_t i = tag & Mask(); slots[i].position != kEmpty; i = (i + 1) & Mask()) {
      if (slots[i].tag == tag && slots[i].position < found && matches(std::size_t{slots[i].position})) {
        found = slots[i].position;
      }
    }
    return found;
  }

  void Insert(std::size_t hash, std::size_t position) {
    if (position >= kEmpty) throw std::length_error("IndexHashTable: position out of range");
    if ((count + 1) * 2 > slots.size()) Grow();
    Place(Slot{Tag(hash), static_cast<std::uint32_t>(position)});
    ++count;
  }

  // Find, and Insert(hash, position) when nothing matches, in one walk of
  // the run: npos then.
  template <class Matches>
  std::size_t FindOrInsert(std::size_t hash, std::size_t position, Matches&& matches) {
    if (position >= kEmpty) throw std::length_error("IndexHashTable: position out of range");
    if ((count + 1) * 2 > slots.size()) Grow();
    const std::uint32_t tag = Tag(hash);
    std::size_t found = npos;
    std::size_t i = tag & Mask();
    for (; slots[i].position != kEmpty; i = (i + 1) & Mask()) {
      if (slots[i].tag == tag && slots[i].position < found && matches(std::size_t{slots[i].position})) {
        found = slots[i].position;
      }
    }
    if (found != npos) return found;
    slots[i] = Slot{tag, static_cast<std::uint32_t>(position)};
    ++count;
    return npos;
  }

  // Each position p held moves to to[p], or is taken out when to[p] is npos
  // (or p is past the end of to): one pass, however many move. A new
  // position is one that Insert would take. The table shrinks to what is
  // left, so that remapping after each of many halvings costs no more in
  // all than the first.
  void Remap(const std::vector<std::size_t>& to) {
    const auto kept = [&](const Slot& slot) {
      return slot.position != kEmpty && slot.position < to.size() && to[slot.position] != npos;
    };
    std::size_t keptCount = 0;
    for (const Slot& slot : slots) keptCount += kept(slot) ? 1U : 0U;
    std::size_t size = 16;
    while (keptCount * 2 > size) size *= 2;
    std::vector<Slot> old(std::min(size, std::max<std::size_t>(slots.size(), 16)));
    old.swap(slots);
    count = 0;
    for (const Slot& slot : old) {
      if (!kept(slot)) continue;
      Place(Slot{slot.tag, static_cast<std::uint32_t>(to[slot.position])});
      ++count;
    }
  }

  // Brings the home slot of hash into the cache ahead of a Find or Insert.
  void Prefetch(std::size_t hash) const noexcept {
    if (slots.empty()) return;
    __builtin_prefetch(slots.data() + (Tag(hash) & Mask()));
    // GCC 12 drops a prefetch behind a branch unless something follows it.
    asm volatile("" ::: "memory");
  }

  // Takes position, stored under hash, out; nothing when it is not held.
  void Erase(std::size_t hash, std::size_t position) noexcept {
    const std::size_t i = SlotOf(hash, position);
    if (i == npos) return;
    // Backward shift: each later entry of the run that may move closer to
    // its home slot does, so that no run has a hole before its entries.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & Mask(); slots[j].position != kEmpty; j = (j + 1) & Mask()) {
      const std::size_t home = slots[j].tag & Mask();
      // The entry stays when its home lies cyclically in (hole, j].
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (!stays) {
        slots[hole] = slots[j];
        hole = j;
      }
    }
    slots[hole] = Slot{};
    --count;
  }

  // The element stored under hash at from now lives at to.
  void Renumber(std::size_t hash, std::size_t from, std::size_t to) noexcept {
    const std::size_t i = SlotOf(hash, from);
    if (i != npos) slots[i].position = static_cast<std::uint32_t>(to);
  }

  // Room for that many positions in all, so that inserting them grows nothing.
  void Reserve(std::size_t positions) {
    std::size_t size = slots.empty() ? 16 : slots.size();
    while (positions * 2 > size) size *= 2;
    if (size != slots.size()) Rehash(size);
  }

  std::size_t Count() const noexcept { return count; }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t position = kEmpty;
  };

  // The callers' hashes may be weak in the low bits (std::hash of an integer
  // is the identity); mixing keeps the runs short. The low 32 bits of the
  // mix pick the home slot of any table of up to 2^32 slots.
  static std::uint32_t Tag(std::size_t hash) noexcept {
    std::uint64_t x = hash;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<std::uint32_t>(x);
  }

  std::size_t Mask() const noexcept { return slots.size() - 1; }

  std::size_t SlotOf(std::size_t hash, std::size_t position) const noexcept {
    if (slots.empty()) return npos;
    for (std::size_t i = Tag(hash) & Mask(); slots[i].position != kEmpty; i = (i + 1) & Mask()) {
      if (slots[i].position == position) return i;
    }
    return npos;
  }

  void Place(Slot slot) noexcept {
    std::size_t i = slot.tag & Mask();
    while (slots[i].position != kEmpty) i = (i + 1) & Mask();
    slots[i] = slot;
  }

  void Grow() { Rehash(slots.empty() ? 16 : slots.size() * 2); }

  void Rehash(std::size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots);
    for (const Slot& slot : old) {
      if (slot.position != kEmpty) Place(slot);
    }
  }

  std::vector<Slot> slots;
  std::size_t count = 0;
};

}  // namespace Ovrin

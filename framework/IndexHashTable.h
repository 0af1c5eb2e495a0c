#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ovrin {

// An open-addressing hash table of element positions. The elements live in
// the owner's own sequence and are compared through a callback, so the table
// holds no pointers into that sequence and stays valid when it reallocates
// or is moved. Positions are only ever added.
class IndexHashTable {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The lowest position whose element matches, or npos. matches(position)
  // is called only for positions stored under the same hash.
  template <class Matches>
  std::size_t Find(std::size_t hash, Matches&& matches) const {
    if (slots.empty()) return npos;
    const std::size_t mask = slots.size() - 1;
    std::size_t found = npos;
    // Without deletions every entry of a hash sits in the run of occupied
    // slots from its home slot on, so scanning the whole run finds the lowest.
    for (std::size_t i = Home(hash) & mask; slots[i].position != npos; i = (i + 1) & mask) {
      if (slots[i].hash == hash && slots[i].position < found && matches(slots[i].position)) found = slots[i].position;
    }
    return found;
  }

  void Insert(std::size_t hash, std::size_t position) {
    if ((count + 1) * 2 > slots.size()) Grow();
    Place(hash, position);
    ++count;
  }

  std::size_t Count() const noexcept { return count; }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t position = npos;
  };

  // The callers' hashes may be weak in the low bits (std::hash of an integer
  // is the identity); mixing keeps the runs short.
  static std::size_t Home(std::size_t hash) noexcept {
    std::uint64_t x = hash;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
  }

  void Place(std::size_t hash, std::size_t position) noexcept {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = Home(hash) & mask;
    while (slots[i].position != npos) i = (i + 1) & mask;
    slots[i] = Slot{hash, position};
  }

  void Grow() {
    std::vector<Slot> old(slots.empty() ? 16 : slots.size() * 2);
    old.swap(slots);
    for (const Slot& slot : old) {
      if (slot.position != npos) Place(slot.hash, slot.position);
    }
  }

  std::vector<Slot> slots;
  std::size_t count = 0;
};

}  // namespace Ovrin

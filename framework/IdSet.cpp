/*
 * Keeps identifiers in the order they were added and finds them by scanning while few, by hash
 * table once many. The table stores positions in the list, not strings, so list and table must
 * change together. It is built when the 17th identifier arrives and then grows with each addition.
 */
#include "framework/IdSet.h"

#include <algorithm>
#include <functional>

#include "framework/GeneralException.h"
#include "framework/IndexHashTable.h"

namespace Ovrin {

namespace {

// Below this size a scan of the few identifiers beats hashing them.
constexpr std::size_t kLinearScanLimit = 16;

// Hashes the characters through a view, so no string is copied.
std::size_t HashOf(const UTF8String& id) noexcept { return std::hash<std::string_view>{}(id.View()); }

}  // namespace

struct IdSet::Index {
  IndexHashTable table;
};

IdSet::IdSet() = default;

// The table is copied too, not shared. Its positions hold for the copied list because the order is
// the same.
IdSet::IdSet(const IdSet& other)
    : ids(other.ids), index(other.index ? std::make_unique<Index>(*other.index) : nullptr) {}

IdSet::IdSet(IdSet&&) noexcept = default;

IdSet& IdSet::operator=(IdSet&&) noexcept = default;

IdSet& IdSet::operator=(const IdSet& other) {
  // Copies into a temporary first and then moves it in, so a copy that throws leaves this set
  // unchanged.
  if (this != &other) *this = IdSet(other);
  return *this;
}

IdSet::~IdSet() = default;

bool IdSet::AddWithUniquenessCheck(const UTF8String& id) {
  // Returns false for a duplicate and leaves the set as it was.
  if (Contains(id)) return false;
  AddWithoutUniquenessCheck(id);
  return true;
}

// The caller vouches that the identifier is new; a repeat would be stored twice and counted twice.
void IdSet::AddWithoutUniquenessCheck(const UTF8String& id) {
  ids.push_back(id);
  try {
    if (index) {
      // The identifier was just appended, so its position is the size less one: 17 for the 18th.
      index->table.Insert(HashOf(id), ids.size() - 1);
    } else if (ids.size() > kLinearScanLimit) {
      // Filled completely before it becomes the index; if an insert throws, the half-built table
      // is dropped and lookups go on scanning.
      auto built = std::make_unique<Index>();
      for (std::size_t i = 0; i < ids.size(); ++i) built->table.Insert(HashOf(ids[i]), i);
      index = std::move(built);
    }
  } catch (...) {
    ids.pop_back();  // the set stays as it was
    throw;
  }
}

bool IdSet::Contains(const UTF8String& id) const {
  if (!index) return std::find(ids.begin(), ids.end(), id) != ids.end();
  const std::string_view wanted = id.View();
  // Different identifiers can share a hash, so the strings at each candidate position are compared
  // as well.
  return index->table.Find(HashOf(id), [&](std::size_t i) { return ids[i].View() == wanted; }) != IndexHashTable::npos;
}

const UTF8String& IdSet::At(std::size_t position) const {
  if (position >= ids.size()) throw GeneralException("Invalid index to IdSet.");
  return ids[position];
}

std::size_t IdSet::Hash() const noexcept {
  // The size goes into the seed, and each step mixes in the result so far, so the hash depends on
  // the order of the identifiers as well as on their values. An empty set returns the seed
  // constant itself.
  std::size_t hash = 0x9e3779b97f4a7c15ULL ^ ids.size();
  for (const UTF8String& id : ids) hash = (hash ^ HashOf(id)) * 0x100000001b3ULL + (hash >> 29);
  return hash;
}

}  // namespace Ovrin

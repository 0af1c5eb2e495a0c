#include "framework/IdSetSet.h"

#include <algorithm>

#include "framework/GeneralException.h"
#include "framework/IndexHashTable.h"

namespace Ovrin {

namespace {

// Up to this many sets a scan beats hashing the set asked for.
constexpr std::size_t kLinearScanLimit = 8;

}  // namespace

struct IdSetSet::Index {
  IndexHashTable table;
};

IdSetSet::IdSetSet() = default;

IdSetSet::IdSetSet(const IdSetSet& other)
    : sets(other.sets), index(other.index ? std::make_unique<Index>(*other.index) : nullptr) {}

IdSetSet& IdSetSet::operator=(const IdSetSet& other) {
  if (this != &other) *this = IdSetSet(other);
  return *this;
}

IdSetSet::IdSetSet(IdSetSet&&) noexcept = default;

IdSetSet& IdSetSet::operator=(IdSetSet&&) noexcept = default;

IdSetSet::~IdSetSet() = default;

bool IdSetSet::Query(const IdSet& set, std::size_t& position) const {
  // Equal sets added despite the contract answer with the first of them.
  std::size_t found = IndexHashTable::npos;
  if (index) {
    found = index->table.Find(set.Hash(), [&](std::size_t i) { return sets[i] == set; });
  } else {
    const auto where = std::find(sets.begin(), sets.end(), set);
    if (where != sets.end()) found = static_cast<std::size_t>(where - sets.begin());
  }
  if (found == IndexHashTable::npos) return false;
  position = found;
  return true;
}

void IdSetSet::AddWithoutUniquenessCheck(const IdSet& set) {
  sets.push_back(set);
  try {
    if (index) {
      index->table.Insert(set.Hash(), sets.size() - 1);
    } else if (sets.size() > kLinearScanLimit) {
      auto built = std::make_unique<Index>();
      for (std::size_t i = 0; i < sets.size(); ++i) built->table.Insert(sets[i].Hash(), i);
      index = std::move(built);
    }
  } catch (...) {
    sets.pop_back();
    throw;
  }
}

const IdSet& IdSetSet::At(std::size_t position) const {
  if (position >= sets.size()) throw GeneralException("Invalid index to IdSetSet.");
  return sets[position];
}

}  // namespace Ovrin

#include "framework/IdSetSet.h"

#include "framework/GeneralException.h"

namespace Ovrin {

bool IdSetSet::Query(const IdSet& set, std::size_t& index) const {
  const auto [first, last] = byHash.equal_range(set.Hash());
  // Equal sets added despite the contract answer with the first of them.
  bool found = false;
  for (auto it = first; it != last; ++it) {
    if (sets[it->second] == set && (!found || it->second < index)) {
      index = it->second;
      found = true;
    }
  }
  return found;
}

void IdSetSet::AddWithoutUniquenessCheck(const IdSet& set) {
  sets.push_back(set);
  try {
    byHash.emplace(set.Hash(), sets.size() - 1);
  } catch (...) {
    sets.pop_back();
    throw;
  }
}

const IdSet& IdSetSet::At(std::size_t index) const {
  if (index >= sets.size()) throw GeneralException("Invalid index to IdSetSet.");
  return sets[index];
}

}  // namespace Ovrin

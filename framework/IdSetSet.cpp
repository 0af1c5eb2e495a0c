#include "framework/IdSetSet.h"

#include <algorithm>

#include "framework/GeneralException.h"
#include "framework/IndexHashTable.h"

namespace Ovrin {

namespace {

// Up to this many sets a scan beats hashing the set asked for.
constexpr std::size_t kLinearScanLimit = 8;

}  // namespace

struct IdSetSet::Storage {
  std::vector<IdSet> sets;
  std::unique_ptr<IndexHashTable> index;  // null while a scan of the sets is cheaper

  Storage() = default;
  Storage(const Storage& other)
      : sets(other.sets), index(other.index ? std::make_unique<IndexHashTable>(*other.index) : nullptr) {}
};

bool IdSetSet::Query(const IdSet& set, std::size_t& position) const {
  if (!storage) return false;
  const std::vector<IdSet>& sets = storage->sets;
  // Equal sets added despite the contract answer with the first of them.
  std::size_t found = IndexHashTable::npos;
  if (storage->index) {
    found = storage->index->Find(set.Hash(), [&](std::size_t i) { return sets[i] == set; });
  } else {
    const auto where = std::find(sets.begin(), sets.end(), set);
    if (where != sets.end()) found = static_cast<std::size_t>(where - sets.begin());
  }
  if (found == IndexHashTable::npos) return false;
  position = found;
  return true;
}

void IdSetSet::AddWithoutUniquenessCheck(const IdSet& set) {
  // Changed in place only when no copy shares the storage; a failure leaves
  // this set as it was.
  std::shared_ptr<Storage> own = !storage                   ? std::make_shared<Storage>()
                                 : storage.use_count() == 1 ? std::const_pointer_cast<Storage>(storage)
                                                            : std::make_shared<Storage>(*storage);
  own->sets.push_back(set);
  try {
    if (own->index) {
      own->index->Insert(set.Hash(), own->sets.size() - 1);
    } else if (own->sets.size() > kLinearScanLimit) {
      auto built = std::make_unique<IndexHashTable>();
      for (std::size_t i = 0; i < own->sets.size(); ++i) built->Insert(own->sets[i].Hash(), i);
      own->index = std::move(built);
    }
  } catch (...) {
    own->sets.pop_back();
    throw;
  }
  storage = std::move(own);
}

std::size_t IdSetSet::Size() const noexcept { return storage ? storage->sets.size() : 0; }

const IdSet& IdSetSet::At(std::size_t position) const {
  if (position >= Size()) throw GeneralException("Invalid index to IdSetSet.");
  return storage->sets[position];
}

bool operator==(const IdSetSet& a, const IdSetSet& b) noexcept {
  if (a.storage == b.storage) return true;
  if (a.Size() != b.Size()) return false;
  return a.Size() == 0 || a.storage->sets == b.storage->sets;
}

}  // namespace Ovrin

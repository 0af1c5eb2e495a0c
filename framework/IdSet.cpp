#include "framework/IdSet.h"

#include <algorithm>
#include <functional>

#include "framework/GeneralException.h"
#include "framework/IndexHashTable.h"

namespace Ovrin {

namespace {

// Below this size a scan of the few identifiers beats hashing them.
constexpr std::size_t kLinearScanLimit = 16;

std::size_t HashOf(const UTF8String& id) noexcept { return std::hash<std::string_view>{}(id.View()); }

}  // namespace

struct IdSet::Index {
  IndexHashTable table;
};

IdSet::IdSet() = default;

IdSet::IdSet(const IdSet& other) : ids(other.ids) {}

IdSet::IdSet(IdSet&&) noexcept = default;

IdSet& IdSet::operator=(IdSet&&) noexcept = default;

IdSet& IdSet::operator=(const IdSet& other) {
  if (this != &other) {
    ids = other.ids;
    index.reset();  // rebuilt on first need
  }
  return *this;
}

IdSet::~IdSet() = default;

bool IdSet::AddWithUniquenessCheck(const UTF8String& id) {
  if (Contains(id)) return false;
  AddWithoutUniquenessCheck(id);
  return true;
}

void IdSet::AddWithoutUniquenessCheck(const UTF8String& id) {
  ids.push_back(id);
  if (index) {
    try {
      index->table.Insert(HashOf(id), ids.size() - 1);
    } catch (...) {
      index.reset();  // an incomplete index would miss this identifier
      throw;
    }
  }
}

bool IdSet::Contains(const UTF8String& id) const {
  if (!index && ids.size() <= kLinearScanLimit) return std::find(ids.begin(), ids.end(), id) != ids.end();
  if (!index) {
    auto built = std::make_unique<Index>();
    for (std::size_t i = 0; i < ids.size(); ++i) built->table.Insert(HashOf(ids[i]), i);
    index = std::move(built);
  }
  const std::string_view wanted = id.View();
  return index->table.Find(HashOf(id), [&](std::size_t i) { return ids[i].View() == wanted; }) != IndexHashTable::npos;
}

const UTF8String& IdSet::At(std::size_t position) const {
  if (position >= ids.size()) throw GeneralException("Invalid index to IdSet.");
  return ids[position];
}

std::size_t IdSet::Hash() const noexcept {
  std::size_t hash = 0x9e3779b97f4a7c15ULL ^ ids.size();
  for (const UTF8String& id : ids) hash = (hash ^ HashOf(id)) * 0x100000001b3ULL + (hash >> 29);
  return hash;
}

}  // namespace Ovrin

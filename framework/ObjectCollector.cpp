#include "framework/ObjectCollector.h"

#include <functional>
#include <vector>

#include "framework/IObject.h"
#include "framework/IndexHashTable.h"

namespace Ovrin {

namespace {

std::size_t HashOf(std::string_view id) noexcept { return std::hash<std::string_view>{}(id); }

}  // namespace

// The objects in one dense sequence, found through an open-addressing table
// of their positions: an entry costs no block of its own, and a lookup
// touches a slot and the entry, not a chain of nodes spread over the heap.
struct ObjectCollector::Registry {
  struct Entry {
    UTF8String id;
    std::unique_ptr<IObject> object;
  };
  std::vector<Entry> entries;
  IndexHashTable table;

  std::size_t Find(std::string_view id, std::size_t hash) const {
    return table.Find(hash, [&](std::size_t i) { return entries[i].id.View() == id; });
  }
};

ObjectCollector::ObjectCollector() : registry(std::make_unique<Registry>()) {}

ObjectCollector::~ObjectCollector() {
  // Emptied before the objects go, so that an object whose destructor asks
  // the registry finds nothing rather than a registry being torn down.
  auto entries = std::move(registry->entries);
  registry->entries.clear();
  registry->table = IndexHashTable();
}

bool ObjectCollector::AddObject(IObject* object) {
  if (!object) return false;
  // Owned from here on, also when ObjectId or the insertion throws.
  std::unique_ptr<IObject> owned(object);
  UTF8String id = owned->ObjectId();
  const std::size_t hash = HashOf(id.View());
  // The first object keeps the identifier; owned deletes the new one.
  if (registry->Find(id.View(), hash) != IndexHashTable::npos) return false;
  registry->entries.push_back(Registry::Entry{std::move(id), std::move(owned)});
  try {
    registry->table.Insert(hash, registry->entries.size() - 1);
  } catch (...) {
    registry->entries.pop_back();
    throw;
  }
  return true;
}

bool ObjectCollector::HasObject(std::string_view id) const {
  return registry->Find(id, HashOf(id)) != IndexHashTable::npos;
}

IObject* ObjectCollector::QueryObject(std::string_view id) const {
  const std::size_t where = registry->Find(id, HashOf(id));
  return where == IndexHashTable::npos ? nullptr : registry->entries[where].object.get();
}

bool ObjectCollector::Dispose(std::string_view id) {
  const std::size_t hash = HashOf(id);
  const std::size_t where = registry->Find(id, hash);
  if (where == IndexHashTable::npos) return false;
  auto& entries = registry->entries;
  // Unlisted before it is deleted, for the same reason as in the destructor;
  // the last entry fills the gap.
  std::unique_ptr<IObject> released = std::move(entries[where].object);
  registry->table.Erase(hash, where);
  const std::size_t last = entries.size() - 1;
  if (where != last) {
    registry->table.Renumber(HashOf(entries[last].id.View()), last, where);
    entries[where] = std::move(entries[last]);
  }
  entries.pop_back();
  return true;
}

std::size_t ObjectCollector::Count() const noexcept { return registry->entries.size(); }

void ObjectCollector::Reserve(std::size_t count) {
  registry->entries.reserve(count);
  registry->table.Reserve(count);
}

}  // namespace Ovrin

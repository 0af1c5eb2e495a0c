#include "framework/ObjectCollector.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "framework/IObject.h"
#include "framework/IndexHashTable.h"

namespace Ovrin {

namespace {

std::size_t HashOf(std::string_view id) noexcept { return std::hash<std::string_view>{}(id); }

}  // namespace

// The objects in one dense sequence, in the order they came, found through
// an open-addressing table of their positions: an entry costs no block of its
// own, nor does its identifier when the object holds it, and a lookup touches
// a slot and the entry. Disposing leaves a hole whose slot stays until holes
// outnumber the objects when another comes and the sequence is closed up, so
// that a disposal touches no entry but its own.
struct ObjectCollector::Registry {
  struct Entry {
    const char* key = nullptr;  // the identifier: the object's own bytes, or a copy owned here
    std::uint32_t length = 0;
    bool ownsKey = false;
    IObject* object = nullptr;  // owned; null for a hole
  };
  // How far past the last entry found a lookup looks before it hashes: a
  // mesh's new style and texture may come between two meshes.
  static constexpr std::size_t kCursorReach = 4;
  // Fewer holes than this are never closed up: a small registry that comes
  // and goes stays as it is.
  static constexpr std::size_t kMinHoles = 64;

  std::vector<Entry> entries;
  IndexHashTable table;
  std::size_t holes = 0;
  // Where the last lookup or registration ended. Atomic because lookups are
  // const and may run on several threads at once.
  mutable std::atomic<std::size_t> cursor{0};

  bool Matches(std::size_t i, std::string_view id) const noexcept {
    const Entry& entry = entries[i];
    return entry.object != nullptr && entry.length == id.size() &&
           (id.empty() || std::memcmp(entry.key, id.data(), id.size()) == 0);
  }

  std::size_t Find(std::string_view id) const {
    const std::size_t at = cursor.load(std::memory_order_relaxed);
    for (std::size_t i = at; i < entries.size() && i < at + kCursorReach; ++i) {
      if (Matches(i, id)) {
        cursor.store(i, std::memory_order_relaxed);
        return i;
      }
    }
    const std::size_t found = table.Find(HashOf(id), [&](std::size_t i) { return Matches(i, id); });
    if (found != IndexHashTable::npos) cursor.store(found, std::memory_order_relaxed);
    return found;
  }

  bool Add(std::unique_ptr<IObject> owned, std::string_view id, bool copyKey, Yields yields) {
    if (id.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("ObjectCollector: identifier too long");
    }
    std::unique_ptr<char[]> copy;
    if (copyKey && !id.empty()) {
      copy.reset(new char[id.size()]);
      std::memcpy(copy.get(), id.data(), id.size());
    }
    const Entry entry{copy ? copy.get() : id.data(), static_cast<std::uint32_t>(id.size()), copy != nullptr,
                      owned.get()};
    // Holes are closed up only when objects come: a host disposing a part's
    // meshes one by one pays nothing for them, and one that disposes and
    // registers again and again closes up once for many.
    if (holes >= kMinHoles && holes > entries.size() - holes) CloseUp();
    const std::string_view key(entry.key, id.size());
    // Room first, so that nothing can fail once the slot is taken.
    if (entries.size() == entries.capacity()) entries.reserve(std::max<std::size_t>(16, 2 * entries.size()));
    const std::size_t position = entries.size();
    const std::size_t found = table.FindOrInsert(HashOf(key), position, [&](std::size_t i) { return Matches(i, key); });
    if (found == IndexHashTable::npos) {
      entries.push_back(entry);
      owned.release();
      copy.release();
      cursor.store(position, std::memory_order_relaxed);
      return true;
    }
    // Otherwise owned deletes the new object, unless the holder yields.
    if (yields == nullptr || !yields(*entries[found].object)) return false;
    // The holder is unlisted before it is deleted.
    const Entry holder = entries[found];
    entries[found] = entry;
    owned.release();
    copy.release();
    cursor.store(found, std::memory_order_relaxed);
    Release(holder);
    return true;
  }

  static void Release(const Entry& entry) noexcept {
    delete entry.object;
    if (entry.ownsKey) delete[] entry.key;
  }

  // Drops the holes and their slots, the entries keeping their order.
  void CloseUp() {
    std::vector<std::size_t> to(entries.size(), IndexHashTable::npos);
    std::size_t next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].object != nullptr) to[i] = next++;
    }
    table.Remap(to);  // the one step that can fail, before anything changes
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (to[i] != IndexHashTable::npos) entries[to[i]] = entries[i];
    }
    entries.resize(next);
    holes = 0;
    cursor.store(0, std::memory_order_relaxed);
  }
};

ObjectCollector::ObjectCollector() : registry(std::make_unique<Registry>()) {}

ObjectCollector::~ObjectCollector() {
  // Emptied before the objects go, so that an object whose destructor asks
  // the registry finds nothing rather than a registry being torn down.
  auto entries = std::move(registry->entries);
  registry->entries.clear();
  registry->holes = 0;
  registry->table = IndexHashTable();
  for (const Registry::Entry& entry : entries) Registry::Release(entry);
}

bool ObjectCollector::AddObject(IObject* object) { return AddObject(object, nullptr); }

bool ObjectCollector::AddObject(IObject* object, Yields yields) {
  if (!object) return false;
  // Owned from here on, also when ObjectId or the insertion throws.
  std::unique_ptr<IObject> owned(object);
  const UTF8String id = owned->ObjectId();
  return registry->Add(std::move(owned), id.View(), true, yields);
}

bool ObjectCollector::AddObjectHoldingId(IObject* object, const UTF8String& heldId, Yields yields) {
  if (!object) return false;
  return registry->Add(std::unique_ptr<IObject>(object), heldId.View(), false, yields);
}

bool ObjectCollector::HasObject(std::string_view id) const { return registry->Find(id) != IndexHashTable::npos; }

IObject* ObjectCollector::QueryObject(std::string_view id) const {
  const std::size_t where = registry->Find(id);
  return where == IndexHashTable::npos ? nullptr : registry->entries[where].object;
}

bool ObjectCollector::Dispose(std::string_view id) {
  const std::size_t where = registry->Find(id);
  if (where == IndexHashTable::npos) return false;
  // Unlisted before it is deleted, for the same reason as in the destructor.
  const Registry::Entry released = registry->entries[where];
  registry->entries[where] = Registry::Entry{};
  ++registry->holes;
  Registry::Release(released);
  return true;
}

void ObjectCollector::Prefetch(std::string_view id) const noexcept { registry->table.Prefetch(HashOf(id)); }

std::size_t ObjectCollector::Count() const noexcept { return registry->entries.size() - registry->holes; }

void ObjectCollector::Reserve(std::size_t count) {
  // A hole keeps its place and its slot until the sequence is closed up.
  registry->entries.reserve(registry->holes + count);
  registry->table.Reserve(registry->holes + count);
}

}  // namespace Ovrin

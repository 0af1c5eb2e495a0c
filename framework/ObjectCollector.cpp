#include "framework/ObjectCollector.h"

#include <string>
#include <unordered_map>

#include "framework/IObject.h"

namespace Ovrin {

namespace {

// Deliberately not noexcept: libstdc++ then stores each node's hash code, so
// that lookups and rehashes do not hash every key they pass.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  std::size_t operator()(const UTF8String& id) const { return std::hash<std::string_view>{}(id.View()); }
};

struct IdEqual {
  using is_transparent = void;
  bool operator()(const UTF8String& a, const UTF8String& b) const noexcept { return a.View() == b.View(); }
  bool operator()(std::string_view a, const UTF8String& b) const noexcept { return a == b.View(); }
  bool operator()(const UTF8String& a, std::string_view b) const noexcept { return a.View() == b; }
};

}  // namespace

struct ObjectCollector::Registry {
  // Keyed by the identifier's bytes; string_view lookups allocate nothing.
  std::unordered_map<UTF8String, std::unique_ptr<IObject>, IdHash, IdEqual> objects;
};

ObjectCollector::ObjectCollector() : registry(std::make_unique<Registry>()) {}

ObjectCollector::~ObjectCollector() {
  // Emptied before the objects go, so that an object whose destructor asks
  // the registry finds nothing rather than a map being torn down.
  auto objects = std::move(registry->objects);
  registry->objects.clear();
}

bool ObjectCollector::AddObject(IObject* object) {
  if (!object) return false;
  // Owned from here on, also when ObjectId or the insertion throws.
  std::unique_ptr<IObject> owned(object);
  UTF8String id = owned->ObjectId();
  auto [where, inserted] = registry->objects.try_emplace(std::move(id));
  if (!inserted) return false;  // the first object keeps the identifier; owned deletes the new one
  where->second = std::move(owned);
  return true;
}

bool ObjectCollector::HasObject(std::string_view id) const { return registry->objects.contains(id); }

IObject* ObjectCollector::QueryObject(std::string_view id) const {
  const auto where = registry->objects.find(id);
  return where == registry->objects.end() ? nullptr : where->second.get();
}

bool ObjectCollector::Dispose(std::string_view id) {
  const auto where = registry->objects.find(id);
  if (where == registry->objects.end()) return false;
  // Unlisted before it is deleted, for the same reason as in the destructor.
  std::unique_ptr<IObject> released = std::move(where->second);
  registry->objects.erase(where);
  return true;
}

std::size_t ObjectCollector::Count() const noexcept { return registry->objects.size(); }

}  // namespace Ovrin

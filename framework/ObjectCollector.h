#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "framework/Export.h"
#include "framework/UTF8String.h"

namespace Ovrin {

class IObject;

// The registry of one run: owns every object handed to it, keyed by the
// object's ObjectId. Lookups are constant time on average, and looking up the
// objects in the order they were registered (as a host walks a part's
// meshes, loading and disposing each) computes no hash.
class OVRIN_API ObjectCollector {
 public:
  ObjectCollector();
  ~ObjectCollector();  // releases every object still registered
  ObjectCollector(const ObjectCollector&) = delete;
  ObjectCollector& operator=(const ObjectCollector&) = delete;

  // Takes ownership of object. When an object is already registered under the
  // same identifier, the first one stays registered and the new one is deleted
  // at once; the result is then false. A null object is ignored (false).
  bool AddObject(IObject* object);
  // Whether an object registered under an identifier gives it up to a new
  // one (it is then deleted and the new one takes its place) instead of the
  // new one being deleted.
  using Yields = bool (*)(const IObject& holder);
  bool AddObject(IObject* object, Yields yields);
  // For an object that keeps its identifier as heldId, unchanged while it is
  // registered: the registry refers to those bytes and holds no copy of its
  // own. heldId must be the object's ObjectId(). yields as above; null, the
  // holder stays.
  bool AddObjectHoldingId(IObject* object, const UTF8String& heldId, Yields yields = nullptr);
  // Each lookup also takes literals and std::string, which would otherwise
  // convert equally well to string_view and to UTF8String. A null const char*
  // is the empty identifier.
  bool HasObject(std::string_view id) const;
  bool HasObject(const UTF8String& id) const { return HasObject(id.View()); }
  bool HasObject(const std::string& id) const { return HasObject(std::string_view(id)); }
  bool HasObject(const char* id) const { return HasObject(SafeView(id)); }
  // The registered object, or null. Ownership stays here.
  IObject* QueryObject(std::string_view id) const;
  IObject* QueryObject(const UTF8String& id) const { return QueryObject(id.View()); }
  IObject* QueryObject(const std::string& id) const { return QueryObject(std::string_view(id)); }
  IObject* QueryObject(const char* id) const { return QueryObject(SafeView(id)); }
  // Releases one object; false when none is registered under id.
  bool Dispose(std::string_view id);
  bool Dispose(const UTF8String& id) { return Dispose(id.View()); }
  bool Dispose(const std::string& id) { return Dispose(std::string_view(id)); }
  bool Dispose(const char* id) { return Dispose(SafeView(id)); }
  // A registration or lookup of id is to come: the memory it will touch
  // first is fetched meanwhile. Nothing else changes.
  void Prefetch(std::string_view id) const noexcept;
  std::size_t Count() const noexcept;
  // Room for count objects in all, so that registering that many moves no
  // entry and grows no table.
  void Reserve(std::size_t count);

 private:
  static std::string_view SafeView(const char* id) noexcept { return id ? std::string_view(id) : std::string_view(); }

  struct Registry;
  std::unique_ptr<Registry> registry;
};

}  // namespace Ovrin

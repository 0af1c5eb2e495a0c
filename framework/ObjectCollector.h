#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "framework/Export.h"
#include "framework/UTF8String.h"

namespace Ovrin {

class IObject;

// The registry of one run: owns every object handed to it, keyed by the
// object's ObjectId. Lookups are constant time on average.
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
  bool HasObject(std::string_view id) const;
  bool HasObject(const UTF8String& id) const { return HasObject(id.View()); }
  // The registered object, or null. Ownership stays here.
  IObject* QueryObject(std::string_view id) const;
  IObject* QueryObject(const UTF8String& id) const { return QueryObject(id.View()); }
  // Releases one object; false when none is registered under id.
  bool Dispose(std::string_view id);
  bool Dispose(const UTF8String& id) { return Dispose(id.View()); }
  std::size_t Count() const noexcept;

 private:
  struct Registry;
  std::unique_ptr<Registry> registry;
};

}  // namespace Ovrin

#pragma once

#include "framework/Export.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// The identifier an object was registered under, captured as a value so that
// it outlives the object and can be handed to IProducer::Load.
class OVRIN_API ObjectIdentifier {
 public:
  ObjectIdentifier() = default;
  explicit ObjectIdentifier(UTF8String objectId) : id(std::move(objectId)) {}

  const UTF8String& Id() const noexcept { return id; }
  bool IsEmpty() const noexcept { return id.IsEmpty(); }

  friend bool operator==(const ObjectIdentifier&, const ObjectIdentifier&) = default;

 private:
  UTF8String id;
};

}  // namespace Ovrin

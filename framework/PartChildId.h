#pragma once

#include "framework/ObjectIdentifier.h"

namespace Ovrin {

class IObject;

// Identifier of a child of a part (a mesh).
class OVRIN_API PartChildId : public ObjectIdentifier {
 public:
  PartChildId() = default;
  static PartChildId Create(IObject* object);
  // The identifier of an object as it was registered, which a part may keep
  // after the object itself is gone.
  static PartChildId FromId(UTF8String objectId) { return PartChildId(std::move(objectId)); }

 private:
  explicit PartChildId(UTF8String objectId) : ObjectIdentifier(std::move(objectId)) {}
};

}  // namespace Ovrin

#pragma once

#include "framework/ObjectIdentifier.h"

namespace Ovrin {

class IObject;

// Identifier of a child of a part (a mesh).
class OVRIN_API PartChildId : public ObjectIdentifier {
 public:
  PartChildId() = default;
  static PartChildId Create(IObject* object);

 private:
  explicit PartChildId(UTF8String objectId) : ObjectIdentifier(std::move(objectId)) {}
};

}  // namespace Ovrin

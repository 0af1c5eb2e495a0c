#pragma once

#include "framework/ObjectIdentifier.h"

namespace Ovrin {

class IComponent;

// Identifier of a child of a file object (a part).
class OVRIN_API FileChildId : public ObjectIdentifier {
 public:
  FileChildId() = default;
  explicit FileChildId(const IComponent* component);
};

}  // namespace Ovrin

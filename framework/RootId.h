#pragma once

#include "framework/ObjectIdentifier.h"

namespace Ovrin {

class IFile;

// Identifier of the root file object of a run.
class OVRIN_API RootId : public ObjectIdentifier {
 public:
  RootId() = default;
  explicit RootId(const IFile* file);
};

}  // namespace Ovrin

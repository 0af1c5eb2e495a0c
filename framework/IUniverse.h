#pragma once

#include "framework/Export.h"

namespace Ovrin {

// A container of several files; producers of single files have none.
class OVRIN_API IUniverse {
 public:
  virtual ~IUniverse();
};

}  // namespace Ovrin

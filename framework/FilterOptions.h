#pragma once

#include "framework/Export.h"
#include "framework/IdSet.h"

namespace Ovrin {

// What a host may ask a producer to leave out; producers may ignore it.
class OVRIN_API FilterOptions {
 public:
  IdSet excludedIds;
};

}  // namespace Ovrin

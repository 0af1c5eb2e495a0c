#pragma once

#include <cstdint>

#include "framework/Export.h"

namespace Ovrin {

// Figures a producer may report about its run.
class OVRIN_API ProducerWorkdata {
 public:
  std::uint64_t objectCount = 0;
  std::uint64_t bytesRead = 0;
};

}  // namespace Ovrin

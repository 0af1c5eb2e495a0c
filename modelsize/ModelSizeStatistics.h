#pragma once

#include <cstdint>

namespace Ovrin {

// How a size scan read its file: whether it sampled, the window size it set,
// the gap between sampled windows, and what it mapped and scanned.
struct ModelSizeStatistics {
  bool sampled = false;
  std::uint64_t windowSize = 0;
  std::uint64_t gap = 0;
  std::uint64_t windowsMapped = 0;
  std::uint64_t bytesScanned = 0;
};

}  // namespace Ovrin

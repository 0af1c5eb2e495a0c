#include "framework/SafeString.h"

#include <algorithm>
#include <cstring>

namespace Ovrin {

std::size_t SafeString::memcpy_sf(void* destination, std::size_t destinationSize, const void* source,
                                  std::size_t count) noexcept {
  if (!destination || !source) return 0;
  const std::size_t n = std::min(count, destinationSize);
  // memmove: callers may hand overlapping buffers, which memcpy would corrupt.
  if (n > 0) std::memmove(destination, source, n);
  return n;
}

}  // namespace Ovrin

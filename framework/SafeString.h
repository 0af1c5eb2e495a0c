#pragma once

#include <cstddef>

#include "framework/Export.h"

namespace Ovrin {

class OVRIN_API SafeString {
 public:
  // Copies min(count, destinationSize) bytes; returns the number copied.
  // Null pointers copy nothing.
  static std::size_t memcpy_sf(void* destination, std::size_t destinationSize, const void* source,
                               std::size_t count) noexcept;
};

}  // namespace Ovrin

#pragma once

#include "framework/Export.h"

namespace Ovrin {

// Whether debug assertions are wanted; no behaviour depends on the answer.
class OVRIN_API AssertOption {
 public:
  static bool IsAssertEnabled() noexcept;
  static void SetAssertEnabled(bool enabled) noexcept;
};

}  // namespace Ovrin

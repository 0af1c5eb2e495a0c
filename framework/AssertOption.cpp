/*
 * Holds one atomic flag, off at start; relaxed order is enough because it publishes no other data.
 */
#include "framework/AssertOption.h"

#include <atomic>

namespace Ovrin {

namespace {
std::atomic<bool> assertEnabled{false};
}

bool AssertOption::IsAssertEnabled() noexcept { return assertEnabled.load(std::memory_order_relaxed); }

void AssertOption::SetAssertEnabled(bool enabled) noexcept { assertEnabled.store(enabled, std::memory_order_relaxed); }

}  // namespace Ovrin

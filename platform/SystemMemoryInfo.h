#pragma once

#include <cstdint>
#include <optional>

namespace Ovrin {

// What the operating system says about memory mapping: the page size, and the
// allocation granularity that every mapped region must start on. POSIX maps at
// page boundaries, so both are the page size unless a test substitutes others.
struct SystemMemoryInfo {
  std::uint64_t pageSize = 0;
  std::uint64_t allocationGranularity = 0;
};

// The substituted values when set, otherwise the system's. Never reports a
// granularity of 0 from the system; a substitute is returned as given.
SystemMemoryInfo QuerySystemMemoryInfo() noexcept;

// Substitutes the values that QuerySystemMemoryInfo reports (std::nullopt
// restores the system's). Process-wide: set it only while no scan runs.
void SetSystemMemoryInfoOverride(std::optional<SystemMemoryInfo> info) noexcept;

}  // namespace Ovrin

/*
 * Gives the model-size tests their byte-size constants and a guard that overrides the system's
 * page size and allocation granularity for one scope.
 */
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/UTF16String.h"
#include "platform/SystemMemoryInfo.h"
#include "tests/support/TemporaryDirectory.h"

namespace Ovrin::TestSupport {

// Makes the scan see the given page size and allocation granularity while it
// lives.
class ScopedSystemMemoryInfo {
 public:
  ScopedSystemMemoryInfo(std::uint64_t pageSize, std::uint64_t allocationGranularity) {
    SetSystemMemoryInfoOverride(SystemMemoryInfo{pageSize, allocationGranularity});
  }
  // Clears the override instead of bringing back an earlier one, so guards must not be nested: the
  // inner one's end would also drop the outer one's values.
  ~ScopedSystemMemoryInfo() { SetSystemMemoryInfoOverride(std::nullopt); }
  ScopedSystemMemoryInfo(const ScopedSystemMemoryInfo&) = delete;
  ScopedSystemMemoryInfo& operator=(const ScopedSystemMemoryInfo&) = delete;
};

inline constexpr std::uint64_t kKiB = 1024;
inline constexpr std::uint64_t kMiB = 1024 * kKiB;
inline constexpr std::uint64_t kGiB = 1024 * kMiB;

}  // namespace Ovrin::TestSupport

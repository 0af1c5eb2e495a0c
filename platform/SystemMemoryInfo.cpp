/*
 * Answers from a process-wide substitute if one is set, otherwise from sysconf, one value serving
 * both fields.
 */
#include "platform/SystemMemoryInfo.h"

#include <unistd.h>

namespace Ovrin {

namespace {

std::optional<SystemMemoryInfo>& Override() noexcept {
  static std::optional<SystemMemoryInfo> info;
  return info;
}

}  // namespace

SystemMemoryInfo QuerySystemMemoryInfo() noexcept {
  if (const auto& info = Override()) {
    return *info;
  }
  const long page = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure; the fallback keeps both fields above zero.
  const std::uint64_t size = page > 0 ? static_cast<std::uint64_t>(page) : 4096U;
  return SystemMemoryInfo{size, size};
}

void SetSystemMemoryInfoOverride(std::optional<SystemMemoryInfo> info) noexcept { Override() = info; }

}  // namespace Ovrin

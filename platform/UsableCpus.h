#pragma once

#include <optional>
#include <string_view>

namespace Ovrin {

// How many threads this process may keep busy at once: the CPUs of its
// affinity mask, fewer when its control group caps its CPU time. At least 1.
unsigned UsableCpuCount() noexcept;

// The CPUs a control-group quota allows: "max 100000" (no cap) gives nullopt,
// "250000 100000" gives 3; the version-1 form passes quota and period the
// same way ("-1 100000" is no cap). Unreadable text gives nullopt.
std::optional<unsigned> CpusOfQuota(std::string_view quotaAndPeriod) noexcept;

}  // namespace Ovrin

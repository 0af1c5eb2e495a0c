#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Ovrin {

// How far one piece of work raised memory above where it started: measured
// in a child process of its own, so that neither the test program's memory
// nor what earlier work left behind counts.
struct PeakMemory {
  std::uint64_t residentBytes = 0;  // growth of the peak resident set (VmHWM)
  std::uint64_t addressBytes = 0;   // growth of the peak address space (VmPeak): reserved counts too
  std::uint64_t reported = 0;       // what the work returned, e.g. the bytes the model holds
  std::string failure;              // why the work did not complete; empty when it did

  // Runs `work` in a child whose address space may grow by at most
  // `addressLimit` bytes, so that a runaway allocation fails there instead of
  // exhausting the machine. The value `work` returns lands in `reported`.
  static PeakMemory Measure(const std::function<std::uint64_t()>& work, std::uint64_t addressLimit);
};

}  // namespace Ovrin

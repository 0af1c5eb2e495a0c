#pragma once

#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzOutcome.h"

namespace Ovrin {

// A broken promise is a finding like a crash: libFuzzer keeps the input as a
// crash artifact when the process aborts.
inline int AbortOnFault(const FuzzOutcome& outcome) {
  if (!outcome.Sound()) {
    std::fputs(outcome.FaultText().c_str(), stderr);
    std::abort();
  }
  return 0;
}

}  // namespace Ovrin

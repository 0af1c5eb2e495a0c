#pragma once

#include <memory>

#include "tools/Output.h"
#include "tools/Report.h"

namespace Ovrin {

enum class SummaryLength {
  kShortened,  // long lists show their first ten entries, then "and N more"
  kComplete,   // every entry (with the element lists)
  kCounts,     // one line per mesh and the totals
};

// Writes the report as text for a person while it is walked. Every name,
// identifier, path and message is shown through TerminalText.
std::unique_ptr<ReportSink> MakeSummaryReport(Output& out, SummaryLength length);

}  // namespace Ovrin

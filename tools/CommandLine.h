#pragma once

#include <iosfwd>
#include <optional>

#include "tools/InspectOptions.h"

namespace Ovrin {

// Reads obj-inspect's arguments. Answers the options to run with, or no
// options and sets status when the run ends here: after --help or --version
// (success, text on out) or on bad use (kStatusBadUse, message on err).
std::optional<InspectOptions> ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                               int& status);

}  // namespace Ovrin

#pragma once

#include <cstdint>

#include "framework/UTF16String.h"

namespace Ovrin {

// A whole import as a host runs it: BeginProcess, every mesh loaded and each
// of its polygons fetched, EndProcess, destruction. Returns the number of
// polygons, so that a caller can tell the run did its work.
std::uint64_t ImportAndWalk(const UTF16String& objPath, int hierarchy);

}  // namespace Ovrin

#pragma once

#include <vector>

#include "framework/UninitializedAllocator.h"

namespace Ovrin {

// Coordinates as the read makes them: sized once after counting and left
// unwritten, so that each chunk faults in its own part as it parses it, on
// its own thread. The whole-file mesh takes them over as they are.
template <class Value>
using OBJCoordinates = std::vector<Value, UninitializedAllocator<Value>>;

}  // namespace Ovrin

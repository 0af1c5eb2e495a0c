#pragma once

#include <cstdint>
#include <vector>

#include "framework/UninitializedAllocator.h"

namespace Ovrin {

// The faces of a group or object, ascending. Sized once after the read and
// left unwritten, so that the threads that fill them fault in their own
// pieces; nothing is read before it is written.
using OBJFaceIndices = std::vector<std::int32_t, UninitializedAllocator<std::int32_t>>;

}  // namespace Ovrin

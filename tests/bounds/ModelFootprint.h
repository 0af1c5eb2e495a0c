#pragma once

#include <cstdint>

#include "framework/UTF16String.h"
#include "producer/OBJProducerOptions.h"

namespace Ovrin {

// What the model of an OBJ file holds, in bytes, as the reader keeps it: 24
// per position, normal and texture vertex, 12 per face corner and 4 per face,
// each group and object record with its texts and index lists, and each
// material name. The yardstick for an import's peak memory.
std::uint64_t ModelFootprint(const UTF16String& objPath, OBJProducerOptions::HierarchyTypeEnum hierarchy);

}  // namespace Ovrin

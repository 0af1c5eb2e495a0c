#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz/FuzzOutcome.h"

namespace Ovrin {

// The entries the fuzz targets and the corpus replay share: each writes the
// input to files of the scratch directory and drives the plug-in on them.

// The line that splits an import input into the OBJ file and the material
// library, which is written as both "m.mtl" and "my lib.mtl" beside it.
inline constexpr std::string_view kFuzzLibrarySeparator = "\n==== m.mtl ====\n";

// Import input: a settings byte, then the OBJ text, then optionally the
// separator and the MTL text. Settings: value % 4 is the hierarchy option
// (3 stands for every value other than 0, 1 and 2); bit 2 disposes of every
// object before the producer is destroyed; bit 3 runs without an event
// manager; bits 4 to 6 are the unit type; bit 7 asks for the diagnostics,
// whose account must stay bounded and change nothing else. A whole run:
// BeginProcess, the walk of the tree through every query, Dispose,
// EndProcess, destruction.
FuzzOutcome RunImportInput(std::span<const std::uint8_t> input);

// The whole input as one material library, read twice by one MTLFileReader:
// the second read must leave the table as the first made it.
FuzzOutcome RunMTLInput(std::span<const std::uint8_t> input);

// The whole input as an OBJ file for OBJProducer::ModelSize, then scanned
// again with a small sample budget so that small inputs reach the sampling.
FuzzOutcome RunModelSizeInput(std::span<const std::uint8_t> input);

}  // namespace Ovrin

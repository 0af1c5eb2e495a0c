#pragma once

#include <cstdint>

#include "framework/UTF16String.h"

namespace Ovrin {

struct ImportSummary {
  std::uint64_t objects = 0;   // file, part, meshes, styles and textures
  std::uint64_t polygons = 0;  // over all meshes
};

// A whole import as a host runs it: BeginProcess, every mesh loaded and each
// of its polygons fetched, EndProcess, destruction.
ImportSummary ImportAndWalk(const UTF16String& objPath, int hierarchy);

}  // namespace Ovrin

#pragma once

#include <cstdint>

#include "modelsize/BoundingBox.h"

namespace Ovrin {

// What the line scanner works on for one window.
struct VertexScanState {
  const char* data = nullptr;
  std::uint64_t available = 0;
  // True only where the data begins at the start of the file; elsewhere the
  // first line may be the tail of one that started before the window.
  bool atLineStart = false;
  BoundingBox box;
  // Just past the z word of the last vertex taken; the caller sets it to
  // `available` before the scan.
  std::uint64_t resumePosition = 0;
};

}  // namespace Ovrin

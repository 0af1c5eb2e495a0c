#pragma once

#include <cstdint>

namespace Ovrin {

class MappedFileView;

// The caller's handle on one window that a MappedFileView mapped. All members
// are zero while it is not mapped. A window must not be used after its view
// is closed or destroyed; the view unmaps it then.
struct MappedWindow {
  const void* base = nullptr;       // start of the mapped region, on a granularity boundary
  const char* data = nullptr;       // the byte at the offset that was asked for
  MappedFileView* owner = nullptr;  // the view that mapped it
  std::uint64_t available = 0;      // bytes readable from data to the end of the region
};

}  // namespace Ovrin

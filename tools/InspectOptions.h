#pragma once

#include <cstdint>
#include <string>

namespace Ovrin {

// What obj-inspect was asked to do, as read from its command line.
struct InspectOptions {
  std::string file;                    // the OBJ file, as given
  std::string hierarchyText = "none";  // as given, for the report
  std::int32_t hierarchy = 0;          // handed to the producer unchanged
  std::int32_t unit = 0;               // likewise
  std::uint32_t threads = 0;           // the thread budget: all the process may use
  bool json = false;
  bool detail = false;
  bool quiet = false;
  bool size = false;
  bool sizeOnly = false;
};

// Exit statuses of obj-inspect.
enum InspectStatus : int {
  kStatusSuccess = 0,
  kStatusUnreadableFile = 1,
  kStatusBadUse = 2,
  kStatusPlugInFailure = 3,  // the plug-in threw out of a call
  kStatusWriteFailure = 4,   // the output could not be written in full
};

}  // namespace Ovrin

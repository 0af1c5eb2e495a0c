#pragma once

#include <cstdint>

namespace Ovrin {

// How much of a file's organisation the reader keeps.
enum class OBJReadScope : std::uint8_t {
  kWholeFile,  // neither groups nor objects
  kGroups,     // the groups
  kObjects,    // the objects, and the groups within them
};

}  // namespace Ovrin

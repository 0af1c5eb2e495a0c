#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ovrin {

struct OBJGroup {
  std::string name;  // last word of the "g " line
  std::string key;   // all words joined by single blanks: the group's identity
  std::vector<std::int32_t> faceIndices;
};

}  // namespace Ovrin

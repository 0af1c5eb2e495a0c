#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ovrin {

struct OBJObject {
  std::string name;  // last word of the "o " line
  std::string key;   // all words joined by single blanks: the object's identity
  std::vector<std::int32_t> faceIndices;
  std::vector<std::int64_t> groupIndices;  // groups created while this object was current
};

}  // namespace Ovrin

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/OBJFaceIndices.h"

namespace Ovrin {

struct OBJObject {
  std::string key;  // all words joined by single blanks: the object's identity
  // The faces read while the object was current; none kept for an object
  // with groups, whose mesh takes its groups' faces.
  OBJFaceIndices faceIndices;
  std::vector<std::int64_t> groupIndices;  // groups created while this object was current
  std::size_t nameLength = 0;              // the name, the last word of the "o " line, is the key's tail

  std::string_view Name() const noexcept { return std::string_view(key).substr(key.size() - nameLength); }
};

}  // namespace Ovrin

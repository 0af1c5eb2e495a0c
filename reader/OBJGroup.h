#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/OBJFaceIndices.h"

namespace Ovrin {

struct OBJGroup {
  std::string key;  // all words joined by single blanks: the group's identity
  OBJFaceIndices faceIndices;
  // The name, the last word of the "g " line, is the key's tail: a file of
  // many groups holds no second string for each.
  std::size_t nameLength = 0;

  std::string_view Name() const noexcept { return std::string_view(key).substr(key.size() - nameLength); }
};

}  // namespace Ovrin

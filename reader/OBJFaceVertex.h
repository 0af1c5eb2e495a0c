#pragma once

#include <cstdint>

namespace Ovrin {

// One corner of a face: 0-based indices; a negative normal or texture index
// means the corner has none. The position index is not range-checked.
struct OBJFaceVertex {
  std::int32_t position = -1;
  std::int32_t normal = -1;
  std::int32_t texture = -1;

  friend bool operator==(const OBJFaceVertex&, const OBJFaceVertex&) = default;
};

}  // namespace Ovrin

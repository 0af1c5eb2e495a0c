#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Ovrin {

// The faces of a group or object, ascending: a view of its part of the
// model's face lists, one block that holds every list (OBJModelData).
class OBJFaceIndices {
 public:
  using value_type = std::int32_t;
  using const_iterator = const std::int32_t*;
  using iterator = const_iterator;

  OBJFaceIndices() noexcept = default;
  // From a span only: a braced pair of numbers must not read as a pointer
  // and a size.
  explicit OBJFaceIndices(std::span<const std::int32_t> part) noexcept : faces(part.data()), count(part.size()) {}

  const std::int32_t* begin() const noexcept { return faces; }
  const std::int32_t* end() const noexcept { return faces + count; }
  const std::int32_t* data() const noexcept { return faces; }
  std::size_t size() const noexcept { return count; }
  bool empty() const noexcept { return count == 0; }
  std::int32_t operator[](std::size_t i) const noexcept { return faces[i]; }
  std::int32_t front() const noexcept { return faces[0]; }
  std::int32_t back() const noexcept { return faces[count - 1]; }

  friend bool operator==(const OBJFaceIndices& a, const OBJFaceIndices& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  const std::int32_t* faces = nullptr;
  std::size_t count = 0;
};

}  // namespace Ovrin

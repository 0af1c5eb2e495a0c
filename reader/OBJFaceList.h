#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reader/OBJFaceVertex.h"
#include "reader/UninitializedAllocator.h"

namespace Ovrin {

// All faces of a model in one array of corners with an offset per face, so a
// face costs no heap block of its own.
class OBJFaceList {
 public:
  using Face = std::span<const OBJFaceVertex>;

  std::size_t size() const noexcept { return offsets.size() - 1; }
  bool empty() const noexcept { return offsets.size() == 1; }
  Face operator[](std::size_t face) const noexcept {
    return {corners.data() + offsets[face], offsets[face + 1] - offsets[face]};
  }
  std::size_t CornerCount() const noexcept { return corners.size(); }

  void Append(std::span<const OBJFaceVertex> face);
  void Reserve(std::size_t faceCount, std::size_t cornerCount);
  // Room for exactly faceCount faces of cornerCount corners in all, left
  // unwritten, to be filled by Put: face f at corner cornerOffset, every face
  // once, in any order and from any thread, the faces before f holding the
  // corners before cornerOffset.
  void Resize(std::size_t faceCount, std::size_t cornerCount);
  void Put(std::size_t face, std::size_t cornerOffset, std::span<const OBJFaceVertex> written) noexcept {
    std::copy(written.begin(), written.end(), corners.begin() + static_cast<std::ptrdiff_t>(cornerOffset));
    offsets[face + 1] = static_cast<std::uint32_t>(cornerOffset + written.size());
  }
  // Releases every face; used by a consumer that has taken all it needs.
  void Clear() noexcept;
  // Gives the memory of faces [first, end) back to the system, for a consumer
  // that reads each face once: those faces must never be read again.
  void ReleaseFaces(std::size_t first, std::size_t end) noexcept;

 private:
  std::vector<OBJFaceVertex, UninitializedAllocator<OBJFaceVertex>> corners;
  std::vector<std::uint32_t, UninitializedAllocator<std::uint32_t>> offsets{0};
};

}  // namespace Ovrin

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "reader/OBJFaceList.h"

namespace Ovrin {

// Gives the model's faces back to the system once every mesh that needs them
// has read them, so that the faces and the new polygons never peak together.
// It counts how many meshes are still to read each face; a list of faces that
// is one run of the file's faces goes back when its last reader is done.
class OBJFaceRelease {
 public:
  explicit OBJFaceRelease(std::size_t faceCount) : readersLeft(faceCount, 0) {}

  // One more mesh will read these faces.
  void ExpectReader(std::span<const std::int32_t> faceIndices) noexcept;
  // A mesh has read these faces; releases them from faces when they form a
  // run that no mesh needs any more.
  void MarkRead(OBJFaceList& faces, std::span<const std::int32_t> faceIndices) noexcept;

 private:
  // A face this many meshes read is never released early.
  static constexpr std::uint8_t kTooManyToCount = 0xFF;
  std::vector<std::uint8_t> readersLeft;
};

}  // namespace Ovrin

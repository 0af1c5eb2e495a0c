#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Ovrin {

class WorkThreads;

// Which lists of the model's faces may go back to the system as soon as the
// mesh that reads them is made, so that the faces and the new polygons never
// peak together: it counts how many meshes are to read each face, and a list
// that is one run of the file's faces goes when its one reader is done.
class OBJFaceRelease {
 public:
  explicit OBJFaceRelease(std::size_t faceCount) : readers(faceCount, 0) {}

  // One more mesh will read these faces.
  void ExpectReader(std::span<const std::int32_t> faceIndices) noexcept;
  // True when the faces are one run of the file's faces and no mesh but
  // the one reading them now reads any of them.
  bool ReadOnce(std::span<const std::int32_t> faceIndices) const noexcept;
  // One reader more of each list, then ReadOnce of each, in pieces of lists
  // at once on the threads.
  std::vector<std::uint8_t> ExpectReaders(std::span<const std::span<const std::int32_t>> lists, WorkThreads& threads);

 private:
  // A face this many meshes read is counted no further.
  static constexpr std::uint8_t kTooManyToCount = 0xFF;
  std::vector<std::uint8_t> readers;
};

}  // namespace Ovrin

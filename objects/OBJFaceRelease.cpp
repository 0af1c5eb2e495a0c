#include "objects/OBJFaceRelease.h"

namespace Ovrin {

namespace {
bool InRange(std::int32_t index, std::size_t count) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < count;
}
}  // namespace

void OBJFaceRelease::ExpectReader(std::span<const std::int32_t> faceIndices) noexcept {
  for (const std::int32_t face : faceIndices) {
    if (InRange(face, readers.size()) && readers[static_cast<std::size_t>(face)] != kTooManyToCount) {
      ++readers[static_cast<std::size_t>(face)];
    }
  }
}

bool OBJFaceRelease::ReadOnce(std::span<const std::int32_t> faceIndices) const noexcept {
  if (faceIndices.empty() || !InRange(faceIndices.front(), readers.size())) return false;
  for (std::size_t i = 0; i < faceIndices.size(); ++i) {
    const std::int32_t face = faceIndices[i];
    if (face != faceIndices.front() + static_cast<std::int64_t>(i) || !InRange(face, readers.size()) ||
        readers[static_cast<std::size_t>(face)] != 1) {
      return false;
    }
  }
  return true;
}

}  // namespace Ovrin

#include "objects/OBJFaceRelease.h"

namespace Ovrin {

namespace {
bool InRange(std::int32_t index, std::size_t count) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < count;
}
}  // namespace

void OBJFaceRelease::ExpectReader(std::span<const std::int32_t> faceIndices) noexcept {
  for (const std::int32_t face : faceIndices) {
    if (InRange(face, readersLeft.size()) && readersLeft[static_cast<std::size_t>(face)] != kTooManyToCount) {
      ++readersLeft[static_cast<std::size_t>(face)];
    }
  }
}

void OBJFaceRelease::MarkRead(OBJFaceList& faces, std::span<const std::int32_t> faceIndices) noexcept {
  bool run = !faceIndices.empty() && InRange(faceIndices.front(), readersLeft.size());
  bool unneeded = true;
  for (std::size_t i = 0; i < faceIndices.size(); ++i) {
    const std::int32_t face = faceIndices[i];
    if (!InRange(face, readersLeft.size())) {
      run = false;
      continue;
    }
    std::uint8_t& count = readersLeft[static_cast<std::size_t>(face)];
    if (count != kTooManyToCount && count != 0) --count;
    unneeded = unneeded && count == 0;
    run = run && face == faceIndices.front() + static_cast<std::int64_t>(i);
  }
  if (run && unneeded) {
    const auto first = static_cast<std::size_t>(faceIndices.front());
    faces.ReleaseFaces(first, first + faceIndices.size());
  }
}

}  // namespace Ovrin

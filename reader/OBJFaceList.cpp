#include "reader/OBJFaceList.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "platform/MemoryPages.h"

namespace Ovrin {

void OBJFaceList::Append(std::span<const OBJFaceVertex> face) {
  if (corners.size() + face.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("OBJFaceList: more corners than 32-bit offsets hold");
  }
  corners.insert(corners.end(), face.begin(), face.end());
  offsets.push_back(static_cast<std::uint32_t>(corners.size()));
}

void OBJFaceList::Reserve(std::size_t faceCount, std::size_t cornerCount) {
  ReserveOnHugePages(offsets, faceCount + 1);
  ReserveOnHugePages(corners, cornerCount);
}

void OBJFaceList::Resize(std::size_t faceCount, std::size_t cornerCount) {
  if (cornerCount > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("OBJFaceList: more corners than 32-bit offsets hold");
  }
  Reserve(faceCount, cornerCount);
  offsets.resize(faceCount + 1);
  offsets[0] = 0;
  corners.resize(cornerCount);
}

void OBJFaceList::ReleaseFaces(std::size_t first, std::size_t end) noexcept {
  if (first >= end || end > size()) return;
  ReleasePages(corners.data() + offsets[first], (offsets[end] - offsets[first]) * sizeof(OBJFaceVertex));
}

void OBJFaceList::Clear() noexcept {
  // Assigning {} would keep the capacity.
  decltype(corners)().swap(corners);
  try {
    decltype(offsets)(1, 0).swap(offsets);
  } catch (const std::bad_alloc&) {
    offsets.resize(1);  // keeps the capacity, but never fails
  }
}

}  // namespace Ovrin

#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/UninitializedAllocator.h"
#include "platform/MemoryPages.h"
#include "reader/OBJFaceVertex.h"

namespace Ovrin {

// All faces of a model in one array of corners with an offset per face, so a
// face costs no heap block of its own.
class OBJFaceList {
 public:
  using Face = std::span<const OBJFaceVertex>;
  // Takes a page block of corners that are read no more: kPageBlockSize bytes
  // aligned to their size, already written, released with ReleasePageBlock.
  using PageTaker = void (*)(void* page) noexcept;

  OBJFaceList() = default;
  OBJFaceList(const OBJFaceList&) = delete;
  OBJFaceList& operator=(const OBJFaceList&) = delete;
  OBJFaceList(OBJFaceList&& other) noexcept;
  OBJFaceList& operator=(OBJFaceList&& other) noexcept;
  ~OBJFaceList();

  std::size_t size() const noexcept { return offsets.size() - 1; }
  bool empty() const noexcept { return offsets.size() == 1; }
  Face operator[](std::size_t face) const noexcept {
    return {cornerData + offsets[face], offsets[face + 1] - offsets[face]};
  }
  std::size_t CornerCount() const noexcept { return cornerCount; }

  void Append(std::span<const OBJFaceVertex> face);
  void Reserve(std::size_t faceCount, std::size_t cornerCount);
  // Room for exactly faceCount faces of cornerCount corners in all, left
  // unwritten, to be filled by Put: face f at corner cornerOffset, every face
  // once, in any order and from any thread, the faces before f holding the
  // corners before cornerOffset. Many corners go on page blocks of the list's
  // own, which ReleaseFaces may hand over.
  void Resize(std::size_t faceCount, std::size_t cornerCount);
  void Put(std::size_t face, std::size_t cornerOffset, std::span<const OBJFaceVertex> written) noexcept {
    std::copy(written.begin(), written.end(), CornerSlots(cornerOffset));
    EndFace(face, cornerOffset + written.size());
  }
  // Put in two steps, for a reader that writes corners where they go: the
  // slots from cornerOffset on, and then the end of face f's corners.
  OBJFaceVertex* CornerSlots(std::size_t cornerOffset) noexcept { return cornerData + cornerOffset; }
  void EndFace(std::size_t face, std::size_t cornerEnd) noexcept {
    offsets[face + 1] = static_cast<std::uint32_t>(cornerEnd);
  }
  // Releases every face; used by a consumer that has taken all it needs.
  void Clear() noexcept;
  // Gives the memory of faces [first, end) back, corners and offsets, for a
  // consumer that reads each face once: those faces are never read, nor
  // released, again. Safe
  // from several threads for distinct faces. With a taker, each page block of
  // the list's own goes whole to it, faulted in, once all of its corners are
  // released, and nothing is given back before; without one, the memory goes
  // back to the system at once.
  void ReleaseFaces(std::size_t first, std::size_t end, PageTaker taker = nullptr) noexcept;
  // ReleaseFaces in two halves, for a consumer on several threads: the
  // corners of faces [first, end), and then, for a longer span at once, the
  // ends of faces whose corners went: each give-back costs every thread of
  // the process a round of address translations. With a giveBack, what goes
  // back to the system goes with what other threads give back; the list
  // must outlive its Flush.
  void ReleaseCorners(std::size_t first, std::size_t end, PageTaker taker = nullptr,
                      PageGiveBack* giveBack = nullptr) noexcept;
  void ReleaseEnds(std::size_t first, std::size_t end, PageGiveBack* giveBack = nullptr) noexcept;

 private:
  void ReleasePageRun(std::size_t firstByte, std::size_t endByte, PageTaker taker, PageGiveBack* giveBack) noexcept;
  // Counts bytes of page block page released; the last ones give it away.
  void PageReleased(std::size_t page, std::uint32_t bytes, PageTaker taker) noexcept;
  void FreePages() noexcept;

  std::vector<OBJFaceVertex, UninitializedAllocator<OBJFaceVertex>> corners;  // unless on pages
  std::vector<std::uint32_t, UninitializedAllocator<std::uint32_t>> offsets{0};
  OBJFaceVertex* cornerData = nullptr;
  std::size_t cornerCount = 0;
  // The corners of a large list made by Resize, on whole page blocks; per
  // page, the bytes released so far, and whether it is still the list's.
  unsigned char* pages = nullptr;
  std::size_t pageCount = 0;
  std::unique_ptr<std::atomic<std::uint32_t>[]> releasedBytes;
  std::unique_ptr<bool[]> pageHeld;
};

}  // namespace Ovrin

/*
 * Stores the corners of all faces end to end, with offsets marking where each face begins and
 * ends, and gives the memory back piece by piece as faces are used up. Append grows the list in
 * vectors; Resize makes it at its final size and puts large corner storage on page blocks, with
 * cornerData pointing at whichever is in use. Threads may then release separate face ranges: the
 * bytes of each block are counted, and the release that completes the count passes the block on.
 */
#include "reader/OBJFaceList.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/MemoryPages.h"

namespace Ovrin {

namespace {
// Corners from this many bytes on go on page blocks of the list's own.
constexpr std::size_t kBytesOnOwnPages = 2 * kPageBlockSize;
}  // namespace

OBJFaceList::OBJFaceList(OBJFaceList&& other) noexcept { *this = std::move(other); }

OBJFaceList& OBJFaceList::operator=(OBJFaceList&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  corners.swap(other.corners);
  offsets.swap(other.offsets);
  std::swap(cornerData, other.cornerData);
  std::swap(cornerCount, other.cornerCount);
  std::swap(pages, other.pages);
  std::swap(pageCount, other.pageCount);
  releasedBytes.swap(other.releasedBytes);
  pageHeld.swap(other.pageHeld);
  return *this;
}

OBJFaceList::~OBJFaceList() { FreePages(); }

void OBJFaceList::Append(std::span<const OBJFaceVertex> face) {
  if (cornerCount + face.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("OBJFaceList: more corners than 32-bit offsets hold");
  }
  if (pages != nullptr) {
    // A list made at its size grows no more in place.
    corners.assign(cornerData, cornerData + cornerCount);
    FreePages();
  }
  corners.insert(corners.end(), face.begin(), face.end());
  cornerData = corners.data();
  cornerCount = corners.size();
  // offsets holds one entry more than there are faces: faces of 3 and then 4 corners make it 0, 3,
  // 7.
  offsets.push_back(static_cast<std::uint32_t>(cornerCount));
}

void OBJFaceList::Reserve(std::size_t faceCount, std::size_t reserved) {
  offsets.reserve(faceCount + 1);
  if (pages == nullptr) {
    corners.reserve(reserved);
    cornerData = corners.data();
  }
}

void OBJFaceList::Resize(std::size_t faceCount, std::size_t count) {
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("OBJFaceList: more corners than 32-bit offsets hold");
  }
  const std::size_t bytes = count * sizeof(OBJFaceVertex);
  if (bytes >= kBytesOnOwnPages) {
    Clear();
    const std::size_t needed = (bytes + kPageBlockSize - 1) / kPageBlockSize;
    auto released = std::make_unique<std::atomic<std::uint32_t>[]>(needed);
    auto held = std::make_unique<bool[]>(needed);
    // Allocated after the two tables, since an exception from either would leave raw blocks that
    // nothing frees.
    pages = static_cast<unsigned char*>(AllocatePageBlocks(needed));
    pageCount = needed;
    std::fill(held.get(), held.get() + needed, true);
    releasedBytes = std::move(released);
    pageHeld = std::move(held);
    cornerData = reinterpret_cast<OBJFaceVertex*>(pages);
  } else {
    if (pages != nullptr) Clear();
    Reserve(faceCount, count);
    corners.resize(count);
    cornerData = corners.data();
  }
  offsets.reserve(faceCount + 1);
  offsets.resize(faceCount + 1);
  offsets[0] = 0;
  cornerCount = count;
}

void OBJFaceList::ReleaseFaces(std::size_t first, std::size_t end, PageTaker taker) noexcept {
  ReleaseEnds(first, end);
  ReleaseCorners(first, end, taker);
}

void OBJFaceList::ReleaseEnds(std::size_t first, std::size_t end, PageGiveBack* giveBack) noexcept {
  // Only faces [first, end) read those between offsets[first] and
  // offsets[end].
  if (end > size() || first + 1 >= end) return;
  // For faces 10 to 20, the second excluded, this covers offsets 11 to 19 and leaves 10 and 20,
  // which the neighbouring faces and ReleaseCorners still read.
  ReleasePages(offsets.data() + first + 1, (end - first - 1) * sizeof(std::uint32_t), giveBack);
}

void OBJFaceList::ReleaseCorners(std::size_t first, std::size_t end, PageTaker taker, PageGiveBack* giveBack) noexcept {
  if (first >= end || end > size()) return;
  const std::size_t firstByte = std::size_t{offsets[first]} * sizeof(OBJFaceVertex);
  const std::size_t endByte = std::size_t{offsets[end]} * sizeof(OBJFaceVertex);
  if (pages == nullptr) {
    ReleasePages(reinterpret_cast<unsigned char*>(cornerData) + firstByte, endByte - firstByte, giveBack);
    return;
  }
  ReleasePageRun(firstByte, endByte, taker, giveBack);
}

void OBJFaceList::ReleasePageRun(std::size_t firstByte, std::size_t endByte, PageTaker taker,
                                 PageGiveBack* giveBack) noexcept {
  if (firstByte >= endByte) return;
  // Cuts the range at block borders: bytes from 1.5 to 3.25 blocks touch blocks 1, 2 and 3 with a
  // half, a whole and a quarter block. The 1 taken from endByte keeps a range ending on a border
  // out of the next block.
  for (std::size_t page = firstByte / kPageBlockSize; page <= (endByte - 1) / kPageBlockSize; ++page) {
    const std::size_t pageBegin = page * kPageBlockSize;
    const std::size_t from = std::max(firstByte, pageBegin);
    const std::size_t to = std::min(endByte, pageBegin + kPageBlockSize);
    const auto bytes = static_cast<std::uint32_t>(to - from);
    // A taker wants the page faulted in; without one, memory goes back now.
    if (taker == nullptr && giveBack != nullptr) {
      // Counted once given back, so that the block is never unmapped while
      // a range of it waits to be.
      giveBack->Add(
          pages + from, bytes,
          [](void* list, std::uint64_t argument) noexcept {
            // The argument packs the block number into the high half and the byte count into the
            // low one. The list must stay in place until this call, which reaches it by address.
            static_cast<OBJFaceList*>(list)->PageReleased(static_cast<std::size_t>(argument >> 32),
                                                          static_cast<std::uint32_t>(argument), nullptr);
          },
          this, (std::uint64_t{page} << 32) | bytes);
      continue;
    }
    if (taker == nullptr) ReleasePages(pages + from, to - from);
    PageReleased(page, bytes, taker);
  }
}

// Each face must be released exactly once, or the sum would miss pageBytes or reach it too early.
// The last block may be partly used: 2.5 blocks of corners make its target half a block.
void OBJFaceList::PageReleased(std::size_t page, std::uint32_t bytes, PageTaker taker) noexcept {
  const std::size_t pageBegin = page * kPageBlockSize;
  const auto pageBytes =
      static_cast<std::uint32_t>(std::min(kPageBlockSize, cornerCount * sizeof(OBJFaceVertex) - pageBegin));
  // acq_rel: the last to release sees every other thread done reading.
  if (releasedBytes[page].fetch_add(bytes, std::memory_order_acq_rel) + bytes != pageBytes) return;
  // Marked before the block is handed on, so that FreePages does not release it a second time.
  pageHeld[page] = false;
  if (taker != nullptr) {
    taker(pages + pageBegin);
  } else {
    ReleasePageBlock(pages + pageBegin);
  }
}

void OBJFaceList::FreePages() noexcept {
  for (std::size_t page = 0; page < pageCount; ++page) {
    if (pageHeld[page]) ReleasePageBlock(pages + page * kPageBlockSize);
  }
  pages = nullptr;
  pageCount = 0;
  releasedBytes.reset();
  pageHeld.reset();
  // Falls back on the vector: Append has filled it with a copy beforehand, so its corners survive
  // the loss of the blocks.
  cornerData = corners.data();
  cornerCount = corners.size();
}

void OBJFaceList::Clear() noexcept {
  FreePages();
  // Assigning {} would keep the capacity.
  decltype(corners)().swap(corners);
  cornerData = nullptr;
  cornerCount = 0;
  try {
    // The single 0 is where the first face begins, which Append relies on when it adds only ends.
    decltype(offsets)(1, 0).swap(offsets);
  } catch (const std::bad_alloc&) {
    offsets.resize(1);  // keeps the capacity, but never fails
  }
}

}  // namespace Ovrin

#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/Export.h"

// Memory of polygons, shared by PolygonFactory and EditablePolygon. Not part
// of the public API; tests include it to see that slabs are returned.
namespace Ovrin::PolygonMemory {

// Slabs are this large and aligned to their size, so that the slab of a
// polygon is found by masking the polygon's address; one page block each
// (kPageBlockSize), which a list of faces read may hand over already
// faulted in.
inline constexpr std::size_t kSlabSize = std::size_t{2} << 20;
// Blocks above this size are allocated on their own: a slab then wastes at
// most this much at its end.
inline constexpr std::size_t kLargestSlabBlock = 4096;

// A block of at least bytes bytes, aligned to 4: polygons hold 4-byte
// indices only. standalone tells which release it needs.
OVRIN_API void* Allocate(std::size_t bytes, bool& standalone);
// Safe from any thread.
OVRIN_API void Release(void* block, bool standalone) noexcept;

// Runs the work that makes memory ready ahead of need (the faulting-in of a
// thread's next slab) on another thread of its owner's choosing. Without a
// helper, the default, nothing runs ahead and no thread is started.
class OVRIN_API Helper {
 public:
  virtual ~Helper();
  // Runs work(context) soon elsewhere; false when it cannot.
  virtual bool Post(void (*work)(void*), void* context) noexcept = 0;
};
// The helper of the calling thread (null for none); returns the one before.
OVRIN_API Helper* SetHelper(Helper* helper) noexcept;

// Adopted pages kept waiting at most (AdoptSlabMemory).
inline constexpr std::size_t kMostAdoptedSlabMemory = 4;

// Takes a page given up by another owner as the memory of a coming slab:
// kSlabSize bytes aligned to their size, mapped on their own (released with
// ReleasePageBlock), and best already written, so that the slab made from it
// faults in nothing. A few are kept waiting; past that, a page is released at
// once. Safe from any thread.
OVRIN_API void AdoptSlabMemory(void* page) noexcept;
// Releases the adopted pages still waiting, for an owner that gives no more.
OVRIN_API void ReleaseAdoptedSlabMemory() noexcept;
// Adopted pages waiting, over all threads.
OVRIN_API std::size_t AdoptedSlabMemoryCount() noexcept;

// Ends the calling thread's carving from its slab and gives the part not
// carved back to the system, with any slab being made ready for the thread:
// for a pool thread at the end of a large run of polygons, whose partly used
// slab would otherwise stay whole in memory until the thread makes more.
OVRIN_API void LetGoOfThreadSlab() noexcept;
// Slabs' memory made ready by a helper and not taken yet, over all threads.
OVRIN_API std::size_t ReadySlabMemoryCount() noexcept;

// Where the calling thread carves its next block: for a caller making many
// blocks in a row on one thread, which then finds the thread's slab once
// instead of once per block.
struct SlabCursor {
  unsigned char* next = nullptr;
  std::size_t room = 0;      // bytes left after next
  std::uint64_t carved = 0;  // blocks carved from the slab
};
// The calling thread's, valid while the thread runs; used on it only.
OVRIN_API SlabCursor& ThreadCursor() noexcept;
// Lets the calling thread's slab go and starts another.
OVRIN_API void StartThreadSlab();

// A block of bytes bytes (a multiple of 4, 4 to kLargestSlabBlock) from the
// slab of cursor, the calling thread's ThreadCursor(); released as Allocate's.
inline void* Carve(SlabCursor& cursor, std::size_t bytes) {
  if (bytes > cursor.room) StartThreadSlab();
  void* const block = cursor.next;
  cursor.next += bytes;
  cursor.room -= bytes;
  ++cursor.carved;
  return block;
}
// The block of bytes bytes that Carve gave last keeps its first kept bytes (a
// multiple of 4); with none, it is given back.
inline void ShortenLast(SlabCursor& cursor, std::size_t bytes, std::size_t kept) noexcept {
  cursor.next -= bytes - kept;
  cursor.room += bytes - kept;
  if (kept == 0) --cursor.carved;
}

// Slabs currently allocated, over all threads.
OVRIN_API std::size_t LiveSlabCount() noexcept;

}  // namespace Ovrin::PolygonMemory

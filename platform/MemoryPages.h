#pragma once

#include <cstddef>
#include <vector>

namespace Ovrin {

// The size of the system's transparent huge pages on the usual 4 KiB base
// pages; a region advised on these bounds elsewhere is still valid.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Asks the system to back the whole huge pages (2 MiB) inside
// [data, data + bytes) with transparent huge pages: an array filled from end
// to end then costs one page fault per 2 MiB instead of 512, and fewer TLB
// misses when read. A hint only, for memory that is about to be written.
void AdviseHugePages(const void* data, std::size_t bytes) noexcept;

// kHugePageSize bytes aligned to kHugePageSize, backed by huge pages where the
// system has them; throws std::bad_alloc.
void* AllocateHugePage();
void ReleaseHugePage(void* page) noexcept;

// count such pages one after another in one mapping, each of which may be
// released on its own with ReleaseHugePage; throws std::bad_alloc.
void* AllocateHugePages(std::size_t count);

// Gives the whole pages inside [data, data + bytes) back to the system at
// once, for memory of a live allocation that will never be read again (the
// pages would read as zeros). A hint only.
void ReleasePages(void* data, std::size_t bytes) noexcept;

// Bytes straight from the system in whole pages, zeroed, and given back
// whole when let go: for buffers of a few MB made and dropped often, whose
// pages a heap would keep for the thread that freed them.
class SystemPages {
 public:
  SystemPages() noexcept = default;
  explicit SystemPages(std::size_t bytes);  // throws std::bad_alloc
  ~SystemPages() { reset(); }
  SystemPages(SystemPages&& other) noexcept : data(other.data), bytes(other.bytes) {
    other.data = nullptr;
    other.bytes = 0;
  }
  SystemPages& operator=(SystemPages&& other) noexcept;
  SystemPages(const SystemPages&) = delete;
  SystemPages& operator=(const SystemPages&) = delete;

  char* get() const noexcept { return data; }
  explicit operator bool() const noexcept { return data != nullptr; }
  void reset() noexcept;

 private:
  char* data = nullptr;
  std::size_t bytes = 0;
};

// Room for count elements, the part not yet written on huge pages: for the
// large arrays that are reserved once and then filled.
template <class T, class Allocator>
void ReserveOnHugePages(std::vector<T, Allocator>& sequence, std::size_t count) {
  if (count <= sequence.capacity()) return;
  sequence.reserve(count);
  AdviseHugePages(sequence.data() + sequence.size(), (sequence.capacity() - sequence.size()) * sizeof(T));
}

// Gives a sequence's memory back at once; clearing or assigning {} would
// keep the capacity.
template <typename T>
void ReleaseMemory(T& sequence) noexcept {
  T().swap(sequence);
}

}  // namespace Ovrin

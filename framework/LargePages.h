#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Memory for the framework's large arrays and polygon slabs. Not part of the
// public API.
namespace Ovrin::LargePages {

// The page size of the system's transparent huge pages on the usual 4 KiB
// base pages; a region advised on these bounds elsewhere is still valid.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Asks the system to back the whole huge pages inside [data, data + bytes)
// with huge pages: an array filled from end to end then costs one page fault
// per 2 MiB instead of 512. A hint only; the memory's content is unaffected.
void Advise(const void* data, std::size_t bytes) noexcept;

// kHugePageSize bytes aligned to kHugePageSize, backed by huge pages where the
// system has them; throws std::bad_alloc.
void* AllocateHugePage();
void ReleaseHugePage(void* page) noexcept;

}  // namespace Ovrin::LargePages

#pragma once

#include <cstdint>
#include <string>

namespace Ovrin {

// The file services under MappedFileView, over POSIX. A descriptor serves both
// as the open file and as the source of its mappings: there is no separate
// mapping object to create or close.
using PlatformFileHandle = int;
inline constexpr PlatformFileHandle kNoPlatformFile = -1;

// Opens an existing regular file for reading. The path is the bytes the
// system takes, as UTF16String::ToUTF8 gives them: UTF-8, with every escaped
// byte (U+DC80..U+DCFF) back as itself. Anything else, a directory, a pipe
// or a device, counts as a file that cannot be opened; a pipe without a
// writer does not block the call.
PlatformFileHandle OpenFileForReading(const std::string& utf8Path) noexcept;

bool CloseFile(PlatformFileHandle file) noexcept;

// Maps `size` bytes of the file read-only from `offset`, which must lie on the
// allocation granularity. Null when the region cannot be mapped. The region is
// read ahead whole, and only it: callers read all of it.
const void* MapFileRegion(PlatformFileHandle file, std::uint64_t offset, std::uint64_t size) noexcept;

// Releases a region given by MapFileRegion with the size it was mapped with.
bool UnmapFileRegion(const void* base, std::uint64_t size) noexcept;

}  // namespace Ovrin

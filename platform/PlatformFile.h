#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ovrin {

// The file services of the plug-in, over POSIX: the only place that opens
// files, for the line reader and under MappedFileView. A descriptor serves both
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

// The size of an open file; false when it cannot be told.
bool QueryFileSize(PlatformFileHandle file, std::uint64_t& size) noexcept;

// Reads up to `size` bytes from `offset` into data, again when a signal cut
// the read short: the count read, 0 at the end of the file, -1 on an error.
std::int64_t ReadFileAt(PlatformFileHandle file, void* data, std::size_t size, std::uint64_t offset) noexcept;

// Maps `size` bytes of the file read-only from `offset`, which must lie on the
// allocation granularity. Null when the region cannot be mapped. The region is
// read ahead whole, and only it: callers read all of it.
const void* MapFileRegion(PlatformFileHandle file, std::uint64_t offset, std::uint64_t size) noexcept;

// Releases a region given by MapFileRegion with the size it was mapped with.
bool UnmapFileRegion(const void* base, std::uint64_t size) noexcept;

}  // namespace Ovrin

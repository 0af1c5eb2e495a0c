#pragma once

#include <cstdint>
#include <string>

#include "diagnostics/DiagnosticLog.h"

namespace Ovrin {

// Notes why a file could not be opened for reading: it does not exist, is no
// regular file, or the system refuses it.
void NoteUnopenedFile(DiagnosticLog& log, std::uint32_t file, const std::string& utf8Path);

// Notes that a file that was read yields no faces, with the likeliest reason:
// its first bytes (compressed, UTF-16, binary) or the statements the log
// holds (only points, only lines).
void NoteFileWithoutFaces(DiagnosticLog& log, std::uint32_t file, const std::string& utf8Path);

}  // namespace Ovrin

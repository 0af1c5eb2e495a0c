#include "diagnostics/FileDiagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <vector>

namespace Ovrin {
namespace {

// Fixed English, whatever the process's message locale.
std::string SystemReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "it does not exist";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ELOOP:
      return "too many levels of symbolic links";
    case ENAMETOOLONG:
      return "its name is too long";
    case EMFILE:
    case ENFILE:
      return "too many open files";
    case EIO:
      return "input/output error";
    default:
      return "system error " + std::to_string(error);
  }
}

// The mode comes from stat, which follows symbolic links, so it describes the target and never a
// link.
std::string_view KindOfFile(mode_t mode) noexcept {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

// What the first bytes of a file say it is, when it is no text: empty when
// they look like text.
std::string_view BinaryReason(std::string_view head) noexcept {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() >= 2 && at(0) == 0x1F && at(1) == 0x8B) return "it is gzip-compressed";
  if (head.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
    return "it is UTF-16 text (a byte-order mark)";
  }
  // NULs are counted apart for even and odd offsets. ASCII text as little-endian UTF-16 has them
  // at odd offsets, big-endian at even ones.
  std::size_t zeros[2] = {0, 0};
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\0') ++zeros[i % 2];
  }
  const std::size_t total = zeros[0] + zeros[1];
  if (total == 0) return {};
  // UTF-16 of ASCII text: a NUL in every other byte, all on one side.
  const std::size_t oneSide = zeros[0] > zeros[1] ? zeros[0] : zeros[1];
  // One side must hold NULs in at least a quarter of all bytes and nine tenths of the NULs. With
  // 512 bytes and 250 NULs at odd offsets, 6 at even ones, 1000 >= 512 and 2500 >= 2304 both hold.
  if (oneSide * 4 >= head.size() && oneSide * 10 >= total * 9)
    return "it looks like UTF-16 text (NUL in every other byte)";
  return "it is not text (NUL bytes in its first bytes)";
}

std::string Statements(std::uint64_t count, std::string_view keyword) {
  const std::string quoted = "'" + std::string(keyword) + "' ";
  return Counted(count, quoted + "statement", quoted + "statements");
}

}  // namespace

void NoteUnopenedFile(DiagnosticLog& log, std::uint32_t file, const std::string& utf8Path) {
  struct stat status;
  if (::stat(utf8Path.c_str(), &status) != 0) {
    // Saved at once, since later library calls may overwrite errno.
    const int error = errno;
    log.Note(DiagnosticKind::kFileNotReadable, file, 0, [&] { return "cannot be read: " + SystemReason(error); });
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    log.Note(DiagnosticKind::kFileNotRegular, file, 0, [&] {
      return "is not a regular file but " + std::string(KindOfFile(status.st_mode)) + "; nothing is read";
    });
    return;
  }
  // O_NONBLOCK keeps open from waiting for a writer should the path have become a named pipe since
  // the stat.
  const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // Read before close, which can change errno; it has meaning only when fd is negative.
  const int error = errno;
  if (fd >= 0) ::close(fd);
  log.Note(DiagnosticKind::kFileNotReadable, file, 0, [&] {
    return "cannot be read: " + (fd >= 0 ? std::string("it could not be opened") : SystemReason(error));
  });
}

void NoteFileWithoutFaces(DiagnosticLog& log, std::uint32_t file, const std::string& utf8Path) {
  char bytes[512];
  std::size_t length = 0;
  const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    if (n > 0) length = static_cast<std::size_t>(n);
    ::close(fd);
  }
  const std::string_view binary = BinaryReason(std::string_view(bytes, length));
  // These counts cover the whole log, so the reader's notes must be in it before this call.
  const std::uint64_t points = log.Count(DiagnosticKind::kPointStatement);
  const std::uint64_t lines = log.Count(DiagnosticKind::kLineStatement);
  const std::uint64_t freeForm = log.Count(DiagnosticKind::kFreeFormStatement);
  const std::uint64_t shortFaces = log.Count(DiagnosticKind::kFaceTooFewCorners);
  std::string reason;
  if (!binary.empty()) {
    reason = binary;
  } else if (points != 0 || lines != 0 || freeForm != 0) {
    std::vector<std::string> kinds;
    if (points != 0) kinds.push_back("points (" + Statements(points, "p") + ")");
    if (lines != 0) kinds.push_back("lines (" + Statements(lines, "l") + ")");
    if (freeForm != 0) kinds.push_back("free-form geometry (" + Thousands(freeForm) + " statements)");
    reason = "it holds only " + kinds[0];
    // Three kinds join as "a, b and c": only the last one is preceded by "and".
    for (std::size_t i = 1; i < kinds.size(); ++i) reason += (i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
    reason += ", which are not imported";
  } else if (shortFaces != 0) {
    reason = "each of its faces has fewer than 3 corners";
  } else if (length == 0) {
    reason = "it is empty";
  } else {
    reason = "it has no 'f' statement";
  }
  log.Note(DiagnosticKind::kFileWithoutFaces, file, 0, [&] { return "yields no faces: " + reason; });
}

}  // namespace Ovrin

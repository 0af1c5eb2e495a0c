/*
 * Keeps one scratch directory per process, where a fuzz input can be written as a real file for
 * code that opens paths. The first Instance() call creates the directory and its two small image
 * files; later calls share it. Both Write overloads end in the byte version, which throws when the
 * file cannot be opened or written.
 */
#include "fuzz/FuzzScratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace Ovrin {

namespace {

std::string MakeDirectory() {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base && *base) ? base : "/tmp";
  pattern += "/ovrin-fuzz-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("cannot create a scratch directory under " + pattern);
  return std::string(buffer.data());
}

}  // namespace

FuzzScratch& FuzzScratch::Instance() {
  // Destroyed at exit, which removes the directory with it.
  static FuzzScratch scratch;
  return scratch;
}

FuzzScratch::FuzzScratch() : directory(MakeDirectory()) {
  Write("tex.png", std::string_view("png"));
  // Must precede the next Write: O_CREAT makes the file, not its parent directory.
  boost::filesystem::create_directory(directory + "/sub");
  Write("sub/t.jpg", std::string_view("jpg"));
}

FuzzScratch::~FuzzScratch() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  boost::system::error_code ignored;
  boost::filesystem::remove_all(directory, ignored);
}

std::string FuzzScratch::Write(std::string_view name, std::span<const std::uint8_t> bytes) const {
  std::string path = directory;
  path += '/';
  path += name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    // After 4 of 10 bytes, the next write starts at offset 4 with 6 left.
    done += static_cast<std::size_t>(written);
  }
  ::close(fd);
  return path;
}

std::string FuzzScratch::Write(std::string_view name, std::string_view text) const {
  return Write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace Ovrin

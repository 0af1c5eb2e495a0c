#include "tools/Output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace Ovrin {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

Output::Output(int fileDescriptor) : descriptor(fileDescriptor), buffer(kBufferSize) {}

Output::~Output() = default;

void Output::WriteLong(std::string_view text) {
  while (!text.empty()) {
    if (used == buffer.size()) Drain();
    const std::size_t take = std::min(text.size(), buffer.size() - used);
    std::memcpy(buffer.data() + used, text.data(), take);
    used += take;
    text.remove_prefix(take);
  }
}

void Output::Flush() { Drain(); }

void Output::Grow(std::size_t count) {
  Drain();
  // A string longer than the buffer, with room for its escapes.
  if (buffer.size() < count) buffer.resize(count);
}

void Output::Drain() {
  const char* data = buffer.data();
  std::size_t left = used;
  used = 0;
  // After a failure the rest is dropped: the run ends with the error.
  while (left > 0 && failure.empty()) {
    const ssize_t written = ::write(descriptor, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      failure = std::strerror(errno);
    } else if (written == 0) {
      failure = "nothing could be written";
    } else {
      data += written;
      left -= static_cast<std::size_t>(written);
    }
  }
}

}  // namespace Ovrin

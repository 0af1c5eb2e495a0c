/*
 * Keeps finished buffers for reuse, the mutex guarding just the idle list.
 */
#include "objects/OBJScratchBuffers.h"

#include <utility>

namespace Ovrin {

OBJScratchBuffers::Buffer OBJScratchBuffers::Take(std::size_t bytes) {
  Buffer buffer;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!idle.empty()) {
      buffer = std::move(idle.back());
      idle.pop_back();
    }
  }
  // Allocated outside the lock, so other threads need not wait. The smaller block goes first, so
  // that both are not held together.
  if (buffer.bytes < bytes) {
    buffer.data.reset();
    buffer.data = std::make_unique_for_overwrite<std::byte[]>(bytes);
    buffer.bytes = bytes;
  }
  return buffer;
}

void OBJScratchBuffers::Give(Buffer&& buffer) noexcept {
  const std::lock_guard<std::mutex> lock(mutex);
  // Past the room made, it goes: keeping it could throw.
  if (idle.size() < idle.capacity()) idle.push_back(std::move(buffer));
}

}  // namespace Ovrin

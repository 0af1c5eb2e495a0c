/*
 * Lends byte buffers through Lease, whose constructor takes one from the pool and whose destructor
 * gives it back, so the pool must outlive its leases.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Ovrin {

// Buffers for the pieces that run at once, each kept for the next piece.
class OBJScratchBuffers {
 public:
  // The room reserved here limits how many buffers stay idle, and lets Give store one without
  // allocating under its noexcept.
  explicit OBJScratchBuffers(std::size_t atOnce) { idle.reserve(atOnce); }

  class Lease {
   public:
    Lease(OBJScratchBuffers& from, std::size_t bytes) : pool(from), buffer(from.Take(bytes)) {}
    ~Lease() { pool.Give(std::move(buffer)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    void* get() const noexcept { return buffer.data.get(); }

   private:
    OBJScratchBuffers& pool;
    struct Buffer {
      std::unique_ptr<std::byte[]> data;
      std::size_t bytes = 0;
    } buffer;
    friend class OBJScratchBuffers;
  };

 private:
  using Buffer = Lease::Buffer;
  Buffer Take(std::size_t bytes);
  void Give(Buffer&& buffer) noexcept;

  std::mutex mutex;
  std::vector<Buffer> idle;
};

}  // namespace Ovrin

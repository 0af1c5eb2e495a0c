#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Ovrin {

// Pieces taken in order start no more than window pieces past the first
// one not done.
class OBJAheadLimit {
 public:
  OBJAheadLimit(std::size_t pieces, std::size_t piecesAhead) : done(pieces, 0), window(piecesAhead) {}
  void WaitToStart(std::size_t piece) const noexcept {
    while (piece >= through.load(std::memory_order_acquire) + window) std::this_thread::yield();
  }
  // Marks its piece done when it ends, however.
  class Ending {
   public:
    Ending(OBJAheadLimit& of, std::size_t ending) noexcept : limit(of), piece(ending) {}
    ~Ending() { limit.Done(piece); }
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;

   private:
    OBJAheadLimit& limit;
    std::size_t piece;
  };

 private:
  void Done(std::size_t piece) noexcept;

  std::mutex mutex;
  std::vector<std::uint8_t> done;
  std::atomic<std::size_t> through{0};
  std::size_t window;
};

}  // namespace Ovrin

#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "objects/OBJSourceRelease.h"
#include "platform/MemoryPages.h"

namespace Ovrin {

// Pieces of one copy, done in any order; once all up to one are, the source
// below what the pieces after need goes back.
template <class Value>
class OBJPiecesDone {
 public:
  // neededFrom[p]: the least source element that pieces p and after use;
  // the source's size past the last.
  // lists: what the pieces read besides the source, let go of once all are
  // done.
  OBJPiecesDone(std::span<const Value> source, std::vector<std::size_t> neededFrom,
                std::vector<std::vector<std::int32_t>>* readLists = nullptr)
      : release(source), lists(readLists), needed(std::move(neededFrom)), done(needed.size() - 1, 0) {}
  // The source's pages go to block, whose pieces of pieceBytes are started
  // no more than piecesAhead past the first one not done.
  void RecycleInto(Value* block, std::size_t bytes, std::size_t pieceBytes, std::size_t piecesAhead) noexcept {
    release.RecycleInto(block, bytes);
    bytesPerPiece = pieceBytes;
    ahead = piecesAhead;
  }
  std::size_t Count() const noexcept { return done.size(); }
  void Done(std::size_t piece) noexcept {
    const std::lock_guard<std::mutex> lock(mutex);
    done[piece] = 1;
    std::size_t through = doneThrough;
    while (through < done.size() && done[through] != 0) ++through;
    if (through == doneThrough) return;
    doneThrough = through;
    // No piece from through + ahead on has started: none before this piece's
    // end is marked where the starts are counted.
    release.Below(needed[through], through == done.size(), (through + ahead) * bytesPerPiece);
    if (through == done.size() && lists != nullptr) ReleaseMemory(*lists);
  }

 private:
  std::mutex mutex;
  OBJSourceRelease<Value> release;
  std::vector<std::vector<std::int32_t>>* lists;
  std::vector<std::size_t> needed;
  std::vector<std::uint8_t> done;
  std::size_t doneThrough = 0;
  std::size_t bytesPerPiece = 0;
  std::size_t ahead = 0;
};

}  // namespace Ovrin

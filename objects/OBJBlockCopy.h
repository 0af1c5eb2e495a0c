#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "objects/OBJAheadLimit.h"
#include "objects/OBJPiecesDone.h"
#include "objects/OBJScratchBuffers.h"
#include "objects/OBJSliceStarts.h"
#include "objects/OBJSourceRelease.h"
#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"

namespace Ovrin {

// Model elements copied by one thread at a time, at most and at least.
inline constexpr std::size_t kPieceElements = std::size_t{1} << 16;
inline constexpr std::size_t kLeastPieceElements = std::size_t{1} << 12;
// Pieces a thread may start ahead of the first one not done.
inline constexpr std::size_t kPiecesAheadPerThread = 2;
constexpr std::size_t PiecesAhead(std::size_t threadCount) noexcept { return kPiecesAheadPerThread * threadCount; }
// Bytes of a fresh block the pieces ahead may fill before the source behind
// them goes back: the copy's peak above the block alone, whatever the
// number of threads.
inline constexpr std::size_t kBytesAhead = std::size_t{2} << 20;
// A mesh's slice put in order where it is through a copy of it, as one that
// uses some of its elements more than once is, takes no more than this many
// elements: the copy is held on top of the source. One that uses each once
// goes along the cycles of its order, in one byte an element, whatever its
// size: faster than a fresh block even though one thread orders it alone.
inline constexpr std::size_t kInPlaceElements = std::size_t{1} << 20;

// One kind of coordinate in one block the meshes share, copied in pieces
// that the threads take in order; the source goes back to the system as the
// pieces pass it, so that a file written object by object never holds both
// whole. Its pages are written first by the thread that copies them: the
// block is not cleared beforehand.
template <class Source>
class OBJBlockCopy {
  using Value = typename Source::value_type;
  static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>);

 public:
  template <class Pending, class SourcesOf>
  OBJBlockCopy(const Pending& meshes, SourcesOf sourcesOf, Source& from, OBJSliceStarts&& sliceStarts,
               std::vector<std::vector<std::int32_t>>* lists, std::size_t threadCount)
      : source(from), slices(std::move(sliceStarts)) {
    const std::size_t total = slices.Total();
    const auto takeSource = [&] {
      auto whole = std::make_shared<Source>(std::move(source));
      out = whole->data();
      owner = std::move(whole);
    };
    if (slices.identity) {
      // The meshes take the model's elements one after another as they are.
      takeSource();
      return;
    }
    if (total == 0) return;
    indicesOf.reserve(meshes.size());
    for (const auto& mesh : meshes) indicesOf.push_back(sourcesOf(mesh));
    const std::size_t forced = WorkThreads::ForcedFacesPerRange();
    pieceElements = forced != 0 ? forced : kPieceElements;
    if (slices.local && slices.largestRepeating <= kInPlaceElements) {
      // No fresh memory and none to give back: pieces of whole meshes.
      takeSource();
      for (std::size_t m = 0, elements = 0; m < meshes.size(); ++m) {
        elements += slices.starts[m + 1] - slices.starts[m] + 1;
        if (elements >= pieceElements || m + 1 == meshes.size()) {
          meshEnds.push_back(m + 1);
          elements = 0;
        }
      }
      return;
    }
    if (slices.behind && GrowInPlace(threadCount, forced)) {
      readLists = lists;
      return;
    }
    if (forced == 0) {
      pieceElements =
          std::clamp(kBytesAhead / (PiecesAhead(threadCount) * sizeof(Value)), kLeastPieceElements, kPieceElements);
    }
    // A block the source's pages can go to, when the source goes back in
    // steps before the end.
    const bool recycle = total * sizeof(Value) >= kLeastReleaseBytes;
    if (recycle) {
      auto pages = std::make_shared<SystemPages>(total * sizeof(Value));
      out = reinterpret_cast<Value*>(pages->get());
      owner = std::shared_ptr<const void>(std::move(pages), out);
    } else {
      Value* const block = std::allocator<Value>().allocate(total);
      owner = std::shared_ptr<const Value>(block, [total](const Value* values) {
        std::allocator<Value>().deallocate(const_cast<Value*>(values), total);
      });
      out = block;
    }
    std::vector<std::size_t> needed;
    for (std::size_t first = 0; first < total; first += pieceElements) {
      needed.push_back(slices.leastAfter[slices.MeshAt(first)]);
    }
    needed.push_back(source.size());
    done = std::make_unique<OBJPiecesDone<Value>>(source, std::move(needed), lists);
    ahead = std::make_unique<OBJAheadLimit>(done->Count(), PiecesAhead(threadCount));
    if (recycle) done->RecycleInto(out, total * sizeof(Value), pieceElements * sizeof(Value), PiecesAhead(threadCount));
  }

  std::size_t Pieces() const noexcept {
    return done ? done->Count() : !growFirst.empty() ? growFirst.size() - 1 : meshEnds.size();
  }
  // Copied into a block of its own, not the source as it is.
  bool Fresh() const noexcept { return done != nullptr || !growFirst.empty(); }

  // The pieces a thread copies use scratch from here.
  void SetScratch(OBJScratchBuffers* buffers) noexcept { scratch = buffers; }

  void Copy(std::size_t piece) {
    if (!growFirst.empty()) {
      GrowPiece(growFirst.size() - 2 - piece);
      return;
    }
    if (!meshEnds.empty()) {
      std::vector<std::uint8_t> unplaced;
      for (std::size_t m = piece == 0 ? 0 : meshEnds[piece - 1]; m < meshEnds[piece]; ++m) OrderSlice(m, unplaced);
      return;
    }
    // A thread keeps within a few pieces a thread of the first piece not
    // done: far ahead, it would hold both its block and its source. Pieces
    // put in order where they are hold nothing more, and wait for none.
    ahead->WaitToStart(piece);
    const OBJAheadLimit::Ending ending(*ahead, piece);
    const std::size_t first = piece * pieceElements;
    const std::size_t end = std::min(slices.Total(), first + pieceElements);
    for (std::size_t at = first, m = slices.MeshAt(first); at < end; ++m) {
      const std::span<const std::int32_t> indices = indicesOf[m];
      const std::size_t stop = std::min(end, slices.starts[m + 1]);
      const std::size_t start = slices.starts[m];
      for (; at < stop; ++at) {
        ::new (static_cast<void*>(out + at)) Value(source[static_cast<std::size_t>(indices[at - start])]);
      }
    }
    done->Done(piece);
  }

  // Puts mesh m's slice of the source, which holds every element it uses,
  // in the mesh's order where it is: along the cycles of the order when it
  // uses each element once, through a copy of the slice otherwise. The
  // slices of along, whose meshes read the very lists of these, are put in
  // the same order in the same pass: the lists are read once for all.
  template <class... Along>
  void OrderSlice(std::size_t m, std::vector<std::uint8_t>& unplaced, Along&... along) {
    const std::size_t start = slices.starts[m];
    const std::size_t count = slices.starts[m + 1] - start;
    const std::span<const std::int32_t> indices = indicesOf[m];
    unplaced.assign(count, 0);
    bool once = true;
    for (const std::int32_t index : indices) {
      std::uint8_t& seen = unplaced[static_cast<std::size_t>(index) - start];
      once = once && seen == 0;
      seen = 1;
    }
    if (!once) {
      Reorder(indices, start, out + start);
      (Reorder(indices, start, along.out + start), ...);
      return;
    }
    WalkCycles(indices, start, unplaced, out + start, (along.out + start)...);
  }

  // Slices put in order where they are, in pieces of whole meshes.
  bool Ordered() const noexcept { return !meshEnds.empty(); }
  // Copy(piece) of this and along at once, both Ordered() over the very same
  // lists.
  template <class Along>
  void CopyAlong(std::size_t piece, Along& along) {
    std::vector<std::uint8_t> unplaced;
    for (std::size_t m = piece == 0 ? 0 : meshEnds[piece - 1]; m < meshEnds[piece]; ++m) {
      OrderSlice(m, unplaced, along);
    }
  }

  // Hands every mesh its slice.
  template <class Pending, class Share>
  void ShareOut(Pending& meshes, Share share) {
    // Grown from a source longer than the slices, the rest of it is unused.
    if (!growFirst.empty() && grownFrom > slices.Total()) {
      ReleasePages(out + slices.Total(), (grownFrom - slices.Total()) * sizeof(Value));
    }
    for (std::size_t m = 0; m < meshes.size(); ++m) {
      share(*meshes[m].mesh, owner,
            std::span<const Value>(out + slices.starts[m], slices.starts[m + 1] - slices.starts[m]));
    }
  }

 private:
  template <class>
  friend class OBJBlockCopy;

  // slice[at] takes slice[indices[at] - start], through a copy of the slice.
  template <class Element>
  static void Reorder(std::span<const std::int32_t> indices, std::size_t start, Element* slice) {
    const std::vector<Element> copy(slice, slice + indices.size());
    for (std::size_t at = 0; at < indices.size(); ++at) {
      slice[at] = copy[static_cast<std::size_t>(indices[at]) - start];
    }
  }

  // Element at of each slice takes the one at indices[at] - start, along the
  // cycles of the order; unplaced marks every element of the slices.
  template <class... Elements>
  static void WalkCycles(std::span<const std::int32_t> indices, std::size_t start, std::vector<std::uint8_t>& unplaced,
                         Elements*... slice) {
    for (std::size_t cycle = 0; cycle < unplaced.size(); ++cycle) {
      if (unplaced[cycle] == 0) continue;
      const std::tuple<Elements...> first{slice[cycle]...};
      std::size_t at = cycle;
      for (;;) {
        unplaced[at] = 0;
        const std::size_t from = static_cast<std::size_t>(indices[at]) - start;
        if (from == cycle) {
          std::apply([&](const Elements&... values) { ((slice[at] = values), ...); }, first);
          break;
        }
        ((slice[at] = slice[from]), ...);
        at = from;
      }
    }
  }

  // The block takes the source's pages where they are, at the same offsets,
  // and grows to the slices' total; each piece of whole meshes then reads
  // what its meshes use and writes its slice, from the block's end to its
  // start. Elements a piece reads lie below where the pieces after it write,
  // so only those before it may overwrite them, once it has read. False,
  // nothing changed, where a piece would need more scratch than the bytes a
  // fresh block may hold ahead, or the system cannot move pages.
  bool GrowInPlace(std::size_t threadCount, std::size_t forced) {
    const std::size_t sourceBytes = source.size() * sizeof(Value);
    const std::size_t room =
        std::clamp(kBytesAhead / (threadCount * sizeof(Value)), kLeastPieceElements, kPieceElements);
    if (sourceBytes < kLeastReleaseBytes || slices.largest > room) return false;
    const std::size_t elements = std::max(source.size(), slices.Total());
    auto pages = std::make_shared<SystemPages>(elements * sizeof(Value) + kPageBlockSize);
    // At the source's offset in a 2 MiB block, so that the system may move
    // whole page tables.
    const auto from = reinterpret_cast<std::uintptr_t>(source.data());
    const auto mapped = reinterpret_cast<std::uintptr_t>(pages->get());
    char* const block = pages->get() + ((from - mapped) & (kPageBlockSize - 1));
    const std::uintptr_t end = from + sourceBytes;
    const std::uintptr_t movedFirst = (from + kReleaseAlignment - 1) & ~std::uintptr_t{kReleaseAlignment - 1};
    const std::uintptr_t movedEnd = end & ~std::uintptr_t{kReleaseAlignment - 1};
    if (!MovePages(reinterpret_cast<void*>(movedFirst), block + (movedFirst - from), movedEnd - movedFirst)) {
      return false;
    }
    // The pages at either end may hold other memory of the heap.
    std::memcpy(block, source.data(), movedFirst - from);
    std::memcpy(block + (movedEnd - from), reinterpret_cast<const void*>(movedEnd), end - movedEnd);
    out = reinterpret_cast<Value*>(block);
    owner = std::shared_ptr<const void>(std::move(pages), out);
    grownFrom = source.size();
    const std::size_t perPiece = forced != 0 ? forced : room;
    growFirst.push_back(0);
    for (std::size_t m = 0, inPiece = 0; m + 1 < slices.starts.size(); ++m) {
      const std::size_t count = slices.starts[m + 1] - slices.starts[m];
      if (inPiece != 0 && inPiece + count > perPiece) {
        growFirst.push_back(m);
        inPiece = 0;
      }
      inPiece += count;
    }
    growFirst.push_back(slices.starts.size() - 1);
    // The last piece whose reads reach below where each piece's writes end.
    const std::size_t pieces = growFirst.size() - 1;
    readsBelow.resize(pieces);
    for (std::size_t piece = 0, last = 0; piece < pieces; ++piece) {
      const std::size_t writesEnd = slices.starts[growFirst[piece + 1]];
      last = std::max(last, piece);
      while (last + 1 < pieces && slices.leastAfter[growFirst[last + 1]] < writesEnd) ++last;
      readsBelow[piece] = last;
    }
    read = std::make_unique<std::atomic<std::uint8_t>[]>(pieces);
    return true;
  }

  void GrowPiece(std::size_t piece) {
    const std::size_t meshEnd = growFirst[piece + 1];
    const std::size_t first = slices.starts[growFirst[piece]];
    const std::size_t count = slices.starts[meshEnd] - first;
    std::optional<OBJScratchBuffers::Lease> lease;
    {
      // Marked read however it ends: the pieces before it wait for the mark.
      const struct Mark {
        std::atomic<std::uint8_t>& flag;
        ~Mark() { flag.store(1, std::memory_order_release); }
      } mark{read[piece]};
      lease.emplace(*scratch, count * sizeof(Value));
      auto* const values = static_cast<Value*>(lease->get());
      for (std::size_t m = growFirst[piece]; m < meshEnd; ++m) {
        const std::span<const std::int32_t> indices = indicesOf[m];
        Value* const to = values + (slices.starts[m] - first);
        for (std::size_t at = 0; at < indices.size(); ++at) {
          ::new (static_cast<void*>(to + at)) Value(out[static_cast<std::size_t>(indices[at])]);
        }
      }
    }
    // The last piece to read lets go of the lists while the others write.
    if (piecesRead.fetch_add(1, std::memory_order_acq_rel) + 1 == growFirst.size() - 1 && readLists != nullptr) {
      ReleaseMemory(*readLists);
    }
    for (std::size_t after = piece + 1; after <= readsBelow[piece]; ++after) {
      while (read[after].load(std::memory_order_acquire) == 0) std::this_thread::yield();
    }
    std::memcpy(static_cast<void*>(out + first), lease->get(), count * sizeof(Value));
  }

  Source& source;
  OBJSliceStarts slices;
  std::vector<std::span<const std::int32_t>> indicesOf;
  std::shared_ptr<const void> owner;
  Value* out = nullptr;
  std::size_t pieceElements = kPieceElements;
  std::unique_ptr<OBJPiecesDone<Value>> done;
  std::unique_ptr<OBJAheadLimit> ahead;
  std::vector<std::size_t> meshEnds;  // of each piece, when the slices are ordered where they are
  // Grown in place: the first mesh of each piece and past the last, the last
  // piece each waits for, and which pieces have read.
  std::vector<std::size_t> growFirst;
  std::vector<std::size_t> readsBelow;
  std::unique_ptr<std::atomic<std::uint8_t>[]> read;
  std::size_t grownFrom = 0;
  std::atomic<std::size_t> piecesRead{0};
  std::vector<std::vector<std::int32_t>>* readLists = nullptr;  // read by the pieces alone
  OBJScratchBuffers* scratch = nullptr;
};

}  // namespace Ovrin

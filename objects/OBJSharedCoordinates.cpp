#include "objects/OBJSharedCoordinates.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"

namespace Ovrin {

namespace {

// Room for extra more, growing geometrically so that many meshes stay linear.
template <typename T>
void RoomForMore(std::vector<T>& sequence, std::size_t extra) {
  const std::size_t needed = sequence.size() + extra;
  if (needed > sequence.capacity()) sequence.reserve(std::max({needed, 2 * sequence.capacity(), std::size_t{16}}));
}

// Model elements copied by one thread at a time, at most and at least.
constexpr std::size_t kPieceElements = std::size_t{1} << 16;
constexpr std::size_t kLeastPieceElements = std::size_t{1} << 12;
// Pieces a thread may start ahead of the first one not done.
constexpr std::size_t kPiecesAheadPerThread = 2;
constexpr std::size_t PiecesAhead(std::size_t threadCount) noexcept { return kPiecesAheadPerThread * threadCount; }
// Bytes of a fresh block the pieces ahead may fill before the source behind
// them goes back: the copy's peak above the block alone, whatever the
// number of threads.
constexpr std::size_t kBytesAhead = std::size_t{2} << 20;
// A mesh's slice put in order where it is takes no more than this many
// elements: one thread orders it alone.
constexpr std::size_t kInPlaceElements = std::size_t{1} << 20;
// A source goes back to the system in about this many steps, of this many
// bytes at least: each costs a round of every thread's address translations.
constexpr std::size_t kReleaseSteps = 16;
constexpr std::size_t kLeastReleaseBytes = std::size_t{1} << 20;
// A multiple of any system page size.
constexpr std::size_t kReleaseAlignment = std::size_t{64} << 10;

// work(i) for i in [0, n), in increasing order, on the threads when given.
template <class Work>
void InOrder(WorkThreads* threads, std::size_t n, const Work& work) {
  if (threads != nullptr) {
    threads->ForEachInOrder(n, work);
  } else {
    for (std::size_t i = 0; i < n; ++i) work(i);
  }
}

// Gives back the pages of a source below the elements still needed, at
// least a step of the source at a time; into a fresh block, where one is
// given, ahead of where its copy writes, so that its pages need not be
// faulted in afresh: at many threads those faults queue on one lock.
template <class Value>
class SourceRelease {
 public:
  explicit SourceRelease(std::span<const Value> source) noexcept
      : base(reinterpret_cast<std::uintptr_t>(source.data())),
        released(base),
        least(std::max(kLeastReleaseBytes, source.size() * sizeof(Value) / kReleaseSteps)) {}
  // The pages of [block, block + bytes), which start at a page, may be
  // replaced by the source's.
  void RecycleInto(void* block, std::size_t bytes) noexcept {
    recycled = reinterpret_cast<std::uintptr_t>(block);
    recycledEnd = bytes & ~std::size_t{kReleaseAlignment - 1};
  }
  // all: whatever the gain, as the last step. unwritten: bytes of the block
  // from which on nothing is written yet, nor will be until this returns.
  void Below(std::size_t needed, bool all, std::size_t unwritten) noexcept {
    const std::uintptr_t unneeded = (base + needed * sizeof(Value)) & ~std::uintptr_t{kReleaseAlignment - 1};
    // Recycled pages pay from the first step: the steps grow to least from
    // the least step.
    const std::size_t step = recycledEnd == 0 ? least : std::clamp(released - base, kLeastReleaseBytes, least);
    if (unneeded <= released || (!all && unneeded < released + step)) return;
    const std::uintptr_t aligned = AlignUp(released);
    std::uintptr_t rest = released;
    const std::size_t to = std::max(recycledNext, static_cast<std::size_t>(AlignUp(unwritten)));
    if (aligned < unneeded && to < recycledEnd) {
      const std::size_t bytes = std::min<std::size_t>(unneeded - aligned, recycledEnd - to);
      if (MovePages(reinterpret_cast<void*>(aligned), reinterpret_cast<void*>(recycled + to), bytes)) {
        recycledNext = to + bytes;
        ReleasePages(reinterpret_cast<void*>(released), aligned - released);
        rest = aligned + bytes;
      }
    }
    if (rest < unneeded) ReleasePages(reinterpret_cast<void*>(rest), unneeded - rest);
    released = unneeded;
  }

 private:
  static std::uintptr_t AlignUp(std::uintptr_t at) noexcept {
    return (at + kReleaseAlignment - 1) & ~std::uintptr_t{kReleaseAlignment - 1};
  }

  std::uintptr_t base;
  std::uintptr_t released;
  std::size_t least;
  std::uintptr_t recycled = 0;
  std::size_t recycledEnd = 0;  // none: nothing recycled
  std::size_t recycledNext = 0;
};

// Pieces of one copy, done in any order; once all up to one are, the source
// below what the pieces after need goes back.
template <class Value>
class PiecesDone {
 public:
  // neededFrom[p]: the least source element that pieces p and after use;
  // the source's size past the last.
  // lists: what the pieces read besides the source, let go of once all are
  // done.
  PiecesDone(std::span<const Value> source, std::vector<std::size_t> neededFrom,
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
  SourceRelease<Value> release;
  std::vector<std::vector<std::int32_t>>* lists;
  std::vector<std::size_t> needed;
  std::vector<std::uint8_t> done;
  std::size_t doneThrough = 0;
  std::size_t bytesPerPiece = 0;
  std::size_t ahead = 0;
};

// Pieces taken in order start no more than window pieces past the first
// one not done.
class AheadLimit {
 public:
  AheadLimit(std::size_t pieces, std::size_t piecesAhead) : done(pieces, 0), window(piecesAhead) {}
  void WaitToStart(std::size_t piece) const noexcept {
    while (piece >= through.load(std::memory_order_acquire) + window) std::this_thread::yield();
  }
  // Marks its piece done when it ends, however.
  class Ending {
   public:
    Ending(AheadLimit& of, std::size_t ending) noexcept : limit(of), piece(ending) {}
    ~Ending() { limit.Done(piece); }
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;

   private:
    AheadLimit& limit;
    std::size_t piece;
  };

 private:
  void Done(std::size_t piece) noexcept {
    const std::lock_guard<std::mutex> lock(mutex);
    done[piece] = 1;
    std::size_t first = through.load(std::memory_order_relaxed);
    while (first < done.size() && done[first] != 0) ++first;
    through.store(first, std::memory_order_release);
  }

  std::mutex mutex;
  std::vector<std::uint8_t> done;
  std::atomic<std::size_t> through{0};
  std::size_t window;
};

// Buffers for the pieces that run at once, each kept for the next piece.
class ScratchBuffers {
 public:
  explicit ScratchBuffers(std::size_t atOnce) { idle.reserve(atOnce); }

  class Lease {
   public:
    Lease(ScratchBuffers& from, std::size_t bytes) : pool(from), buffer(from.Take(bytes)) {}
    ~Lease() { pool.Give(std::move(buffer)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    void* get() const noexcept { return buffer.data.get(); }

   private:
    ScratchBuffers& pool;
    struct Buffer {
      std::unique_ptr<std::byte[]> data;
      std::size_t bytes = 0;
    } buffer;
    friend class ScratchBuffers;
  };

 private:
  using Buffer = Lease::Buffer;
  Buffer Take(std::size_t bytes) {
    Buffer buffer;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!idle.empty()) {
        buffer = std::move(idle.back());
        idle.pop_back();
      }
    }
    if (buffer.bytes < bytes) {
      buffer.data.reset();
      buffer.data = std::make_unique_for_overwrite<std::byte[]>(bytes);
      buffer.bytes = bytes;
    }
    return buffer;
  }
  void Give(Buffer&& buffer) noexcept {
    const std::lock_guard<std::mutex> lock(mutex);
    // Past the room made, it goes: keeping it could throw.
    if (idle.size() < idle.capacity()) idle.push_back(std::move(buffer));
  }

  std::mutex mutex;
  std::vector<Buffer> idle;
};

// What the meshes use of one kind of source, in the meshes' numbering: where
// each mesh's slice starts in the block, and the least element each mesh or
// any after it uses (past the last, the size of the source).
struct SliceStarts {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> leastAfter;
  std::vector<std::size_t> greatest;  // of each mesh; 0 for none
  bool identity = true;               // every element once, in order: the source as it is
  // Each mesh uses elements of its own slice of the source alone, as a file
  // written object by object has them: the block is the source, each slice
  // put in its mesh's order where it is.
  bool local = true;
  // Every mesh reads only elements below where the slices of the meshes
  // after it start, as meshes that repeat some of their own elements (each
  // group numbering its texture vertices afresh) do: the source grown in
  // place, filled from its end, is the block.
  bool behind = true;
  std::size_t largest = 0;  // elements of the largest slice
  std::size_t Total() const noexcept { return starts.back(); }
  // The mesh element lies in.
  std::size_t MeshAt(std::size_t element) const noexcept {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), element) - starts.begin()) - 1;
  }
};

template <class Pending, class SourcesOf>
SliceStarts StartsOf(const Pending& meshes, SourcesOf sourcesOf) {
  SliceStarts slices;
  slices.starts.reserve(meshes.size() + 1);
  std::size_t total = 0;
  for (const auto& mesh : meshes) {
    slices.starts.push_back(total);
    total += sourcesOf(mesh).size();
  }
  slices.starts.push_back(total);
  slices.leastAfter.assign(meshes.size() + 1, 0);
  slices.greatest.assign(meshes.size(), 0);
  return slices;
}

constexpr std::uint8_t kInOrder = 1;
constexpr std::uint8_t kInSlice = 2;

// The least and greatest of a mesh's model indices, and whether they run on
// one by one from the first: in one pass that the compiler can vectorise.
struct IndexSpread {
  std::uint32_t least = UINT32_MAX;
  std::uint32_t greatest = 0;
  bool consecutive = true;
};

IndexSpread SpreadOf(std::span<const std::int32_t> indices) noexcept {
  IndexSpread spread;
  if (indices.empty()) return spread;
  std::uint32_t apart = 0;
  const auto first = static_cast<std::uint32_t>(indices[0]);
  for (std::size_t at = 0; at < indices.size(); ++at) {
    const auto element = static_cast<std::uint32_t>(indices[at]);
    spread.least = std::min(spread.least, element);
    spread.greatest = std::max(spread.greatest, element);
    apart |= element ^ (first + static_cast<std::uint32_t>(at));
  }
  spread.consecutive = apart == 0;
  return spread;
}

// The least element mesh m uses, and whether it uses the source's elements
// from its start on in order, or at least within its own slice.
void ScanMesh(std::span<const std::int32_t> indices, const IndexSpread& spread, std::size_t m, SliceStarts& slices,
              std::uint8_t& kind) noexcept {
  const std::size_t start = slices.starts[m];
  const bool none = indices.empty();
  slices.leastAfter[m] = none ? SIZE_MAX : spread.least;
  slices.greatest[m] = none ? 0 : spread.greatest;
  const bool identity = none || (spread.consecutive && spread.least == start);
  const bool inSlice = none || (spread.least >= start && spread.greatest < start + indices.size());
  kind = static_cast<std::uint8_t>((identity ? kInOrder : 0) | (inSlice ? kInSlice : 0));
}

void FinishScan(SliceStarts& slices, const std::vector<std::uint8_t>& kinds, std::size_t sourceSize) noexcept {
  slices.leastAfter.back() = sourceSize;
  for (std::size_t m = kinds.size(); m-- > 0;) {
    slices.leastAfter[m] = std::min(slices.leastAfter[m], slices.leastAfter[m + 1]);
    slices.largest = std::max(slices.largest, slices.starts[m + 1] - slices.starts[m]);
  }
  const bool whole = slices.Total() == sourceSize;
  const auto all = [&](std::uint8_t flag) {
    return std::all_of(kinds.begin(), kinds.end(), [flag](std::uint8_t kind) { return (kind & flag) != 0; });
  };
  slices.identity = whole && all(kInOrder);
  slices.local = whole && all(kInSlice);
  std::size_t readBefore = 0;  // past the greatest element read so far
  for (std::size_t m = 0; m < kinds.size() && slices.behind; ++m) {
    slices.behind = readBefore <= slices.starts[m];
    if (slices.starts[m + 1] > slices.starts[m]) readBefore = std::max(readBefore, slices.greatest[m] + 1);
  }
}

// One kind of coordinate in one block the meshes share, copied in pieces
// that the threads take in order; the source goes back to the system as the
// pieces pass it, so that a file written object by object never holds both
// whole. Its pages are written first by the thread that copies them: the
// block is not cleared beforehand.
template <class Source>
class BlockCopy {
  using Value = typename Source::value_type;
  static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>);

 public:
  template <class Pending, class SourcesOf>
  BlockCopy(const Pending& meshes, SourcesOf sourcesOf, Source& from, SliceStarts&& sliceStarts,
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
    if (slices.local && slices.largest <= kInPlaceElements) {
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
    done = std::make_unique<PiecesDone<Value>>(source, std::move(needed), lists);
    ahead = std::make_unique<AheadLimit>(done->Count(), PiecesAhead(threadCount));
    if (recycle) done->RecycleInto(out, total * sizeof(Value), pieceElements * sizeof(Value), PiecesAhead(threadCount));
  }

  std::size_t Pieces() const noexcept {
    return done ? done->Count() : !growFirst.empty() ? growFirst.size() - 1 : meshEnds.size();
  }
  // Copied into a block of its own, not the source as it is.
  bool Fresh() const noexcept { return done != nullptr || !growFirst.empty(); }

  // The pieces a thread copies use scratch from here.
  void SetScratch(ScratchBuffers* buffers) noexcept { scratch = buffers; }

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
    const AheadLimit::Ending ending(*ahead, piece);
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
  // uses each element once, through a copy of the slice otherwise.
  void OrderSlice(std::size_t m, std::vector<std::uint8_t>& unplaced) {
    const std::size_t start = slices.starts[m];
    const std::size_t count = slices.starts[m + 1] - start;
    const std::span<const std::int32_t> indices = indicesOf[m];
    Value* const slice = out + start;
    unplaced.assign(count, 0);
    bool once = true;
    for (const std::int32_t index : indices) {
      std::uint8_t& seen = unplaced[static_cast<std::size_t>(index) - start];
      once = once && seen == 0;
      seen = 1;
    }
    if (!once) {
      const std::vector<Value> copy(slice, slice + count);
      for (std::size_t at = 0; at < count; ++at) slice[at] = copy[static_cast<std::size_t>(indices[at]) - start];
      return;
    }
    // Element at takes the one at indices[at] - start.
    for (std::size_t cycle = 0; cycle < count; ++cycle) {
      if (unplaced[cycle] == 0) continue;
      const Value first = slice[cycle];
      std::size_t at = cycle;
      for (;;) {
        unplaced[at] = 0;
        const std::size_t from = static_cast<std::size_t>(indices[at]) - start;
        if (from == cycle) {
          slice[at] = first;
          break;
        }
        slice[at] = slice[from];
        at = from;
      }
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
    std::optional<ScratchBuffers::Lease> lease;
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
  SliceStarts slices;
  std::vector<std::span<const std::int32_t>> indicesOf;
  std::shared_ptr<const void> owner;
  Value* out = nullptr;
  std::size_t pieceElements = kPieceElements;
  std::unique_ptr<PiecesDone<Value>> done;
  std::unique_ptr<AheadLimit> ahead;
  std::vector<std::size_t> meshEnds;  // of each piece, when the slices are ordered where they are
  // Grown in place: the first mesh of each piece and past the last, the last
  // piece each waits for, and which pieces have read.
  std::vector<std::size_t> growFirst;
  std::vector<std::size_t> readsBelow;
  std::unique_ptr<std::atomic<std::uint8_t>[]> read;
  std::size_t grownFrom = 0;
  std::atomic<std::size_t> piecesRead{0};
  std::vector<std::vector<std::int32_t>>* readLists = nullptr;  // read by the pieces alone
  ScratchBuffers* scratch = nullptr;
};

}  // namespace

void OBJSharedCoordinates::Reserve(std::size_t meshes) { pending.reserve(pending.size() + meshes); }

void OBJSharedCoordinates::MakeRoomForOne() { RoomForMore(pending, 1); }

void OBJSharedCoordinates::Add(OBJPolygonMesh& mesh, const OBJMeshSources& sources) noexcept {
  // Within the room made: nothing here allocates.
  pending.push_back(PendingMesh{&mesh, sources});
}

void OBJSharedCoordinates::Keep(std::vector<std::int32_t>&& positions, std::vector<std::int32_t>&& normals,
                                std::vector<std::int32_t>&& textureVertices) {
  RoomForMore(kept.positions, 1);
  RoomForMore(kept.normals, 1);
  RoomForMore(kept.textureVertices, 1);
  kept.positions.push_back(std::move(positions));
  kept.normals.push_back(std::move(normals));
  kept.textureVertices.push_back(std::move(textureVertices));
}

void OBJSharedCoordinates::Complete(OBJModelData& model) {
  if (pending.empty()) return;
  try {
    ShareOut(model);
  } catch (...) {
    DisposeMeshes();
    throw;
  }
}

void OBJSharedCoordinates::Clear() noexcept {
  ReleaseMemory(pending);
  kept = KeptLists();
}

void OBJSharedCoordinates::ShareOut(OBJModelData& model) {
  // Everything the polygons were made from goes first; the meshes hold their
  // names already.
  model.faces.Clear();
  ReleaseMemory(model.groups);
  ReleaseMemory(model.objects);
  const auto positionsOf = [](const PendingMesh& mesh) { return mesh.sources.positions; };
  const auto normalsOf = [](const PendingMesh& mesh) { return mesh.sources.normals; };
  const auto texturesOf = [](const PendingMesh& mesh) { return mesh.sources.textureVertices; };
  // What each mesh uses, scanned in pieces of meshes at once.
  SliceStarts positionSlices = StartsOf(pending, positionsOf);
  SliceStarts normalSlices = StartsOf(pending, normalsOf);
  SliceStarts textureSlices = StartsOf(pending, texturesOf);
  {
    std::vector<std::uint8_t> positionKinds(pending.size()), normalKinds(pending.size()), textureKinds(pending.size());
    const std::size_t meshesPerPiece =
        1 + pending.size() * kPieceElements / std::max<std::size_t>(1, positionSlices.Total() + normalSlices.Total());
    InOrder(threads, (pending.size() + meshesPerPiece - 1) / meshesPerPiece, [&](std::size_t piece) {
      for (std::size_t m = piece * meshesPerPiece; m < std::min(pending.size(), (piece + 1) * meshesPerPiece); ++m) {
        const OBJMeshSources& sources = pending[m].sources;
        const IndexSpread positionSpread = SpreadOf(sources.positions);
        ScanMesh(sources.positions, positionSpread, m, positionSlices, positionKinds[m]);
        // Normals often read the very list of their positions.
        const bool sameList =
            sources.normals.data() == sources.positions.data() && sources.normals.size() == sources.positions.size();
        ScanMesh(sources.normals, sameList ? positionSpread : SpreadOf(sources.normals), m, normalSlices,
                 normalKinds[m]);
        ScanMesh(sources.textureVertices, SpreadOf(sources.textureVertices), m, textureSlices, textureKinds[m]);
      }
    });
    FinishScan(positionSlices, positionKinds, model.positions.size());
    FinishScan(normalSlices, normalKinds, model.normals.size());
    FinishScan(textureSlices, textureKinds, model.textureVertices.size());
  }
  // The normals of a mesh may read the list of its positions: those go at
  // the end, once no piece reads them.
  const std::size_t threadCount = threads != nullptr ? threads->Count() : 1;
  BlockCopy<OBJCoordinates<PolygonVertex>> positions(pending, positionsOf, model.positions, std::move(positionSlices),
                                                     nullptr, threadCount);
  BlockCopy<OBJCoordinates<Normal>> normals(pending, normalsOf, model.normals, std::move(normalSlices), &kept.normals,
                                            threadCount);
  BlockCopy<OBJCoordinates<MeshTextureVertex2D>> textures(pending, texturesOf, model.textureVertices,
                                                          std::move(textureSlices), &kept.textureVertices, threadCount);
  // The slices put in order where they are first, since they need no fresh
  // memory; then the lists that only they read go, before any fresh block is
  // faulted in. Within each round, positions first, then normals, then
  // texture vertices, so that each source goes back soon.
  ScratchBuffers scratch(threadCount);
  positions.SetScratch(&scratch);
  normals.SetScratch(&scratch);
  textures.SetScratch(&scratch);
  const auto copyAll = [&](bool fresh) {
    const std::size_t positionPieces = positions.Fresh() == fresh ? positions.Pieces() : 0;
    const std::size_t normalPieces = normals.Fresh() == fresh ? normals.Pieces() : 0;
    const std::size_t texturePieces = textures.Fresh() == fresh ? textures.Pieces() : 0;
    InOrder(threads, positionPieces + normalPieces + texturePieces, [&](std::size_t piece) {
      if (piece < positionPieces) {
        positions.Copy(piece);
      } else if (piece < positionPieces + normalPieces) {
        normals.Copy(piece - positionPieces);
      } else {
        textures.Copy(piece - positionPieces - normalPieces);
      }
    });
  };
  copyAll(false);
  // The normals of a mesh may read the list of its positions.
  if (!positions.Fresh() && !normals.Fresh()) ReleaseMemory(kept.positions);
  if (!normals.Fresh()) ReleaseMemory(kept.normals);
  if (!textures.Fresh()) ReleaseMemory(kept.textureVertices);
  copyAll(true);
  ReleaseMemory(kept.positions);
  ReleaseMemory(kept.normals);
  ReleaseMemory(kept.textureVertices);
  ReleaseMemory(model.positions);
  ReleaseMemory(model.normals);
  ReleaseMemory(model.textureVertices);
  positions.ShareOut(pending, [](OBJPolygonMesh& mesh, const std::shared_ptr<const void>& owner,
                                 std::span<const PolygonVertex> slice) { mesh.SharePositions(owner, slice); });
  normals.ShareOut(pending, [](OBJPolygonMesh& mesh, const std::shared_ptr<const void>& owner,
                               std::span<const Normal> slice) { mesh.ShareNormals(owner, slice); });
  textures.ShareOut(pending, [](OBJPolygonMesh& mesh, const std::shared_ptr<const void>& owner,
                                std::span<const MeshTextureVertex2D> slice) {
    if (!slice.empty()) mesh.TakeTextureVertexSet(std::make_unique<TextureVertexSet2D>(owner, slice));
  });
  ReleaseMemory(pending);
}

void OBJSharedCoordinates::DisposeMeshes() noexcept {
  for (const PendingMesh& mesh : pending) {
    try {
      collector.Dispose(mesh.mesh->ObjectId());
    } catch (...) {
      // Left registered: the load is failing already.
    }
  }
  Clear();
}

}  // namespace Ovrin

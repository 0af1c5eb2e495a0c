#include "objects/OBJSharedCoordinates.h"

#include <algorithm>
#include <memory>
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

// Model elements copied by one thread at a time, at least.
constexpr std::size_t kPieceElements = std::size_t{1} << 16;
// Steps of a block's copy, after each of which the model's elements no mesh
// still needs are given back.
constexpr std::size_t kSteps = 16;

// For each mesh, the least element of source it or any mesh after it uses;
// past the last, the size of source.
template <class Pending, class SourcesOf>
std::vector<std::size_t> LeastUsedFrom(const Pending& meshes, SourcesOf sourcesOf, std::size_t sourceSize) {
  std::vector<std::size_t> least(meshes.size() + 1, sourceSize);
  for (std::size_t m = meshes.size(); m-- > 0;) {
    least[m] = least[m + 1];
    for (const std::int32_t index : sourcesOf(meshes[m]))
      least[m] = std::min(least[m], static_cast<std::size_t>(index));
  }
  return least;
}

// Gives back the pages of a source below the elements still needed, whole
// 2 MiB blocks at a time.
template <class Value>
class SourceRelease {
 public:
  explicit SourceRelease(const std::vector<Value>& source) noexcept
      : base(reinterpret_cast<std::uintptr_t>(source.data())), released(base) {}
  void Below(std::size_t needed) noexcept {
    const std::uintptr_t unneeded = (base + needed * sizeof(Value)) & ~std::uintptr_t{kPageBlockSize - 1};
    if (unneeded <= released) return;
    ReleasePages(reinterpret_cast<void*>(released), unneeded - released);
    released = unneeded;
  }

 private:
  std::uintptr_t base;
  std::uintptr_t released;
};

// The elements every mesh uses, in the meshes' numbering, in one block;
// lists are released and so is source once every mesh has its slice. The
// block is copied in steps, pieces of each step at once with threads; after
// each, the part of source below every element still to be copied goes back
// to the system, so that a file written object by object never holds both
// whole.
template <class Value, class Pending, class SourcesOf, class Share>
void ShareBlock(Pending& meshes, std::vector<Value>& source, std::vector<std::vector<std::int32_t>>& lists,
                SourcesOf sourcesOf, Share share, WorkThreads* threads) {
  // Where each mesh's slice starts in the block, and whether the block would
  // be the source as it is: every element once, in order.
  std::vector<std::size_t> starts;
  starts.reserve(meshes.size() + 1);
  std::size_t total = 0;
  bool identity = true;
  for (const auto& mesh : meshes) {
    starts.push_back(total);
    for (const std::int32_t index : sourcesOf(mesh)) {
      identity = identity && index == static_cast<std::int64_t>(total);
      ++total;
    }
  }
  starts.push_back(total);
  identity = identity && total == source.size();
  std::shared_ptr<std::vector<Value>> block;
  if (identity) {
    // The meshes take the model's elements one after another as they are.
    block = std::make_shared<std::vector<Value>>(std::move(source));
  } else {
    const std::vector<std::size_t> leastAfter = LeastUsedFrom(meshes, sourcesOf, source.size());
    block = std::make_shared<std::vector<Value>>();
    block->reserve(total);
    Value* const out = block->data();
    const auto meshAt = [&](std::size_t element) {
      return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), element) - starts.begin()) - 1;
    };
    // Elements [first, end) of the block, from the meshes they belong to.
    const auto copy = [&](std::size_t first, std::size_t end) {
      for (std::size_t at = first, m = meshAt(first); at < end; ++m) {
        const std::span<const std::int32_t> indices = sourcesOf(meshes[m]);
        const std::size_t stop = std::min(end, starts[m + 1]);
        for (; at < stop; ++at) out[at] = source[static_cast<std::size_t>(indices[at - starts[m]])];
      }
    };
    const std::size_t forced = WorkThreads::ForcedFacesPerRange();
    const std::size_t pieceElements = forced != 0 ? forced : kPieceElements;
    const std::size_t pieces =
        threads != nullptr && threads->Count() > 1 && (forced != 0 || total >= 2 * kPieceElements) ? threads->Count()
                                                                                                   : 1;
    const std::size_t step = std::max(pieceElements * pieces, total / kSteps + 1);
    SourceRelease<Value> release(source);
    for (std::size_t first = 0; first < total; first += step) {
      const std::size_t end = std::min(total, first + step);
      // Within the room reserved: the step's pages alone are written.
      block->resize(end);
      if (pieces == 1) {
        copy(first, end);
      } else {
        threads->ForEach(pieces, [&](std::size_t piece) {
          copy(first + (end - first) * piece / pieces, first + (end - first) * (piece + 1) / pieces);
        });
      }
      release.Below(end == total ? source.size() : leastAfter[meshAt(end)]);
    }
  }
  ReleaseMemory(lists);
  ReleaseMemory(source);
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    share(*meshes[m].mesh, std::shared_ptr<const std::vector<Value>>(block), starts[m], starts[m + 1] - starts[m]);
  }
}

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
  ShareBlock(
      pending, model.positions, kept.positions, [](const PendingMesh& mesh) { return mesh.sources.positions; },
      [](OBJPolygonMesh& mesh, auto block, std::size_t first, std::size_t count) {
        mesh.SharePositions(std::move(block), first, count);
      },
      threads);
  ShareBlock(
      pending, model.normals, kept.normals, [](const PendingMesh& mesh) { return mesh.sources.normals; },
      [](OBJPolygonMesh& mesh, auto block, std::size_t first, std::size_t count) {
        mesh.ShareNormals(std::move(block), first, count);
      },
      threads);
  // Each mesh's set of its own, made at once with threads.
  const auto makeSet = [&](std::size_t m) {
    const std::span<const std::int32_t> indices = pending[m].sources.textureVertices;
    if (indices.empty()) return;
    auto set = std::make_unique<TextureVertexSet2D>();
    set->Reserve(indices.size());
    for (const std::int32_t index : indices) {
      set->AddVertex(model.textureVertices[static_cast<std::size_t>(index)], false);
    }
    pending[m].mesh->TakeTextureVertexSet(std::move(set));
  };
  // In steps too, each giving back the texture vertices no later set needs.
  const std::vector<std::size_t> leastAfter = LeastUsedFrom(
      pending, [](const PendingMesh& mesh) { return mesh.sources.textureVertices; }, model.textureVertices.size());
  SourceRelease<MeshTextureVertex2D> release(model.textureVertices);
  const std::size_t step = pending.size() / kSteps + 1;
  for (std::size_t first = 0; first < pending.size(); first += step) {
    const std::size_t end = std::min(pending.size(), first + step);
    if (threads != nullptr) {
      threads->ForEach(end - first, [&](std::size_t m) { makeSet(first + m); });
    } else {
      for (std::size_t m = first; m < end; ++m) makeSet(m);
    }
    release.Below(leastAfter[end]);
  }
  ReleaseMemory(kept.textureVertices);
  ReleaseMemory(model.textureVertices);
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

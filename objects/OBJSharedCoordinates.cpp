#include "objects/OBJSharedCoordinates.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "objects/OBJBlockCopy.h"
#include "objects/OBJScratchBuffers.h"
#include "objects/OBJSliceStarts.h"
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

// work(i) for i in [0, n), in increasing order, on the threads when given.
template <class Work>
void InOrder(WorkThreads* threads, std::size_t n, const Work& work) {
  if (threads != nullptr) {
    threads->ForEachInOrder(n, work);
  } else {
    for (std::size_t i = 0; i < n; ++i) work(i);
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
  const auto positionsOf = [](const PendingMesh& mesh) { return mesh.sources.positions; };
  const auto normalsOf = [](const PendingMesh& mesh) { return mesh.sources.normals; };
  const auto texturesOf = [](const PendingMesh& mesh) { return mesh.sources.textureVertices; };
  // What each mesh uses, scanned in pieces of meshes at once.
  OBJSliceStarts positionSlices = StartsOf(pending, positionsOf);
  OBJSliceStarts normalSlices = StartsOf(pending, normalsOf);
  OBJSliceStarts textureSlices = StartsOf(pending, texturesOf);
  {
    std::vector<std::uint8_t> positionKinds(pending.size()), normalKinds(pending.size()), textureKinds(pending.size());
    const std::size_t meshesPerPiece =
        1 + pending.size() * kPieceElements / std::max<std::size_t>(1, positionSlices.Total() + normalSlices.Total());
    // Everything the polygons were made from goes first, on a thread of its
    // own while the others scan: giving it back takes a while. The meshes
    // hold their names already.
    InOrder(threads, 1 + (pending.size() + meshesPerPiece - 1) / meshesPerPiece, [&](std::size_t taken) {
      if (taken == 0) {
        model.faces.Clear();
        ReleaseMemory(model.groups);
        ReleaseMemory(model.objects);
        return;
      }
      const std::size_t piece = taken - 1;
      for (std::size_t m = piece * meshesPerPiece; m < std::min(pending.size(), (piece + 1) * meshesPerPiece); ++m) {
        const OBJMeshSources& sources = pending[m].sources;
        const OBJIndexSpread positionSpread = SpreadOf(sources.positions);
        ScanMesh(sources.positions, positionSpread, m, positionSlices, positionKinds[m], kInPlaceElements);
        // Normals often read the very list of their positions.
        const bool sameList =
            sources.normals.data() == sources.positions.data() && sources.normals.size() == sources.positions.size();
        ScanMesh(sources.normals, sameList ? positionSpread : SpreadOf(sources.normals), m, normalSlices,
                 normalKinds[m], kInPlaceElements);
        ScanMesh(sources.textureVertices, SpreadOf(sources.textureVertices), m, textureSlices, textureKinds[m],
                 kInPlaceElements);
      }
    });
    // Slices large enough to be worth ordering where they are only if they
    // use each element once are checked at once, kind by kind.
    struct Check {
      std::span<const std::int32_t> indices;
      std::size_t start;
      std::uint8_t* kind;
    };
    std::vector<Check> checks;
    const auto toCheck = [&](std::span<const std::int32_t> indices, const OBJSliceStarts& slices,
                             std::vector<std::uint8_t>& kinds, std::size_t m) {
      if (OnceToCheck(kinds[m])) checks.push_back({indices, slices.starts[m], &kinds[m]});
    };
    for (std::size_t m = 0; m < pending.size(); ++m) {
      toCheck(pending[m].sources.positions, positionSlices, positionKinds, m);
      toCheck(pending[m].sources.normals, normalSlices, normalKinds, m);
      toCheck(pending[m].sources.textureVertices, textureSlices, textureKinds, m);
    }
    InOrder(threads, checks.size(),
            [&](std::size_t c) { CheckOnce(checks[c].indices, checks[c].start, *checks[c].kind); });
    FinishScan(positionSlices, positionKinds, model.positions.size());
    FinishScan(normalSlices, normalKinds, model.normals.size());
    FinishScan(textureSlices, textureKinds, model.textureVertices.size());
  }
  // The normals of a mesh may read the list of its positions: those go at
  // the end, once no piece reads them.
  const std::size_t threadCount = threads != nullptr ? threads->Count() : 1;
  OBJBlockCopy<OBJCoordinates<PolygonVertex>> positions(pending, positionsOf, model.positions,
                                                        std::move(positionSlices), nullptr, threadCount);
  OBJBlockCopy<OBJCoordinates<Normal>> normals(pending, normalsOf, model.normals, std::move(normalSlices),
                                               &kept.normals, threadCount);
  OBJBlockCopy<OBJCoordinates<MeshTextureVertex2D>> textures(
      pending, texturesOf, model.textureVertices, std::move(textureSlices), &kept.textureVertices, threadCount);
  // The slices put in order where they are first, since they need no fresh
  // memory; then the lists that only they read go, before any fresh block is
  // faulted in. Within each round, positions first, then normals, then
  // texture vertices, so that each source goes back soon.
  OBJScratchBuffers scratch(threadCount);
  positions.SetScratch(&scratch);
  normals.SetScratch(&scratch);
  textures.SetScratch(&scratch);
  // Normals that read the very lists of their positions throughout are put
  // in order in the positions' pass.
  const bool normalsAlong = positions.Ordered() && normals.Ordered() &&
                            std::all_of(pending.begin(), pending.end(), [](const PendingMesh& mesh) {
                              return mesh.sources.normals.data() == mesh.sources.positions.data() &&
                                     mesh.sources.normals.size() == mesh.sources.positions.size();
                            });
  const auto copyAll = [&](bool fresh) {
    const std::size_t positionPieces = positions.Fresh() == fresh ? positions.Pieces() : 0;
    const std::size_t normalPieces = normals.Fresh() == fresh && !normalsAlong ? normals.Pieces() : 0;
    const std::size_t texturePieces = textures.Fresh() == fresh ? textures.Pieces() : 0;
    InOrder(threads, positionPieces + normalPieces + texturePieces, [&](std::size_t piece) {
      if (piece < positionPieces && normalsAlong) {
        positions.CopyAlong(piece, normals);
      } else if (piece < positionPieces) {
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

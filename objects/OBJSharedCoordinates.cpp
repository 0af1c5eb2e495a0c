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

// True when indices are 0, 1, ... count - 1: each element used once, in order.
bool IsIdentity(const std::vector<std::int32_t>& indices, std::size_t count) noexcept {
  if (indices.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (indices[i] != static_cast<std::int32_t>(i)) return false;
  }
  return true;
}

// Model elements copied by one thread at a time, at least.
constexpr std::size_t kPieceElements = std::size_t{1} << 16;

// The elements every mesh uses, in the meshes' numbering, in one block;
// indices are released and so is source once every mesh has its slice. With
// threads, pieces of the indices are copied at once.
template <class Value, class Pending, class EndOf, class Share>
void ShareBlock(Pending& meshes, std::vector<Value>& source, std::vector<std::int32_t>& indices, EndOf endOf,
                Share share, WorkThreads* threads) {
  const std::size_t forced = WorkThreads::ForcedFacesPerRange();
  const std::size_t pieceElements = forced != 0 ? forced : kPieceElements;
  const bool inPieces =
      threads != nullptr && threads->Count() > 1 && (forced != 0 || indices.size() >= 2 * kPieceElements);
  std::shared_ptr<std::vector<Value>> block;
  if (IsIdentity(indices, source.size())) {
    // The meshes take the model's elements one after another as they are.
    block = std::make_shared<std::vector<Value>>(std::move(source));
  } else {
    block = std::make_shared<std::vector<Value>>();
    ReserveOnHugePages(*block, indices.size());
    if (inPieces) {
      block->resize(indices.size());
      Value* const out = block->data();
      threads->ForEach((indices.size() + pieceElements - 1) / pieceElements, [&](std::size_t piece) {
        const std::size_t first = piece * pieceElements;
        const std::size_t end = std::min(indices.size(), first + pieceElements);
        for (std::size_t i = first; i < end; ++i) out[i] = source[static_cast<std::size_t>(indices[i])];
      });
    } else {
      for (const std::int32_t index : indices) block->push_back(source[static_cast<std::size_t>(index)]);
    }
  }
  ReleaseMemory(indices);
  ReleaseMemory(source);
  std::size_t first = 0;
  for (auto& mesh : meshes) {
    const std::size_t end = endOf(mesh);
    share(*mesh.mesh, std::shared_ptr<const std::vector<Value>>(block), first, end - first);
    first = end;
  }
}

}  // namespace

void OBJSharedCoordinates::Reserve(std::size_t meshes) { pending.reserve(pending.size() + meshes); }

void OBJSharedCoordinates::MakeRoomForOne(const OBJMeshSources& sources) {
  RoomForMore(pending, 1);
  RoomForMore(positions, sources.positions.size());
  RoomForMore(normals, sources.normals.size());
  RoomForMore(textureVertices, sources.textureVertices.size());
}

void OBJSharedCoordinates::Add(OBJPolygonMesh& mesh, const OBJMeshSources& sources) noexcept {
  // Within the room made: nothing here allocates.
  positions.insert(positions.end(), sources.positions.begin(), sources.positions.end());
  normals.insert(normals.end(), sources.normals.begin(), sources.normals.end());
  textureVertices.insert(textureVertices.end(), sources.textureVertices.begin(), sources.textureVertices.end());
  pending.push_back(PendingMesh{&mesh, positions.size(), normals.size(), textureVertices.size()});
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
  ReleaseMemory(positions);
  ReleaseMemory(normals);
  ReleaseMemory(textureVertices);
}

void OBJSharedCoordinates::ShareOut(OBJModelData& model) {
  // Everything the polygons were made from goes first; the meshes hold their
  // names already.
  model.faces.Clear();
  ReleaseMemory(model.groups);
  ReleaseMemory(model.objects);
  ShareBlock(
      pending, model.positions, positions, [](const PendingMesh& mesh) { return mesh.positionsEnd; },
      [](OBJPolygonMesh& mesh, auto block, std::size_t first, std::size_t count) {
        mesh.SharePositions(std::move(block), first, count);
      },
      threads);
  ShareBlock(
      pending, model.normals, normals, [](const PendingMesh& mesh) { return mesh.normalsEnd; },
      [](OBJPolygonMesh& mesh, auto block, std::size_t first, std::size_t count) {
        mesh.ShareNormals(std::move(block), first, count);
      },
      threads);
  // Each mesh's set of its own, made at once with threads.
  const auto makeSet = [&](std::size_t m) {
    const std::size_t first = m == 0 ? 0 : pending[m - 1].textureVerticesEnd;
    const std::size_t end = pending[m].textureVerticesEnd;
    if (end == first) return;
    auto set = std::make_unique<TextureVertexSet2D>();
    set->Reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
      set->AddVertex(model.textureVertices[static_cast<std::size_t>(textureVertices[i])], false);
    }
    pending[m].mesh->TakeTextureVertexSet(std::move(set));
  };
  if (threads != nullptr) {
    threads->ForEach(pending.size(), makeSet);
  } else {
    for (std::size_t m = 0; m < pending.size(); ++m) makeSet(m);
  }
  ReleaseMemory(textureVertices);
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

#include "objects/OBJSharedCoordinates.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/MemoryPages.h"

namespace Ovrin {

namespace {

// Copies the model elements each mesh uses, in the mesh's numbering, into
// one block, and hands each mesh its slice.
template <class Value, class Meshes, class IndicesOf, class Share>
void CopyIntoSharedBlock(Meshes& meshes, const std::vector<Value>& source, IndicesOf indicesOf, Share share) {
  std::size_t total = 0;
  for (auto& mesh : meshes) total += indicesOf(mesh).size();
  auto block = std::make_shared<std::vector<Value>>();
  ReserveOnHugePages(*block, total);
  for (auto& mesh : meshes) {
    std::vector<std::int32_t>& indices = indicesOf(mesh);
    const std::size_t first = block->size();
    for (const std::int32_t index : indices) block->push_back(source[static_cast<std::size_t>(index)]);
    ReleaseMemory(indices);
    share(mesh, std::shared_ptr<const std::vector<Value>>(block), first, block->size() - first);
  }
}

}  // namespace

void OBJSharedCoordinates::MakeRoomForOne() {
  if (pending.size() == pending.capacity()) pending.reserve(std::max<std::size_t>(16, 2 * pending.capacity()));
}

void OBJSharedCoordinates::Add(UTF8String&& id, OBJPolygonMesh& mesh, OBJMeshSources&& sources) noexcept {
  pending.push_back(PendingMesh{std::move(id), &mesh, std::move(sources)});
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

void OBJSharedCoordinates::Clear() noexcept { ReleaseMemory(pending); }

void OBJSharedCoordinates::ShareOut(OBJModelData& model) {
  // Everything the polygons were made from goes first.
  model.faces.Clear();
  for (OBJGroup& group : model.groups) ReleaseMemory(group.faceIndices);
  for (OBJObject& object : model.objects) ReleaseMemory(object.faceIndices);
  CopyIntoSharedBlock(
      pending, model.positions, [](PendingMesh& mesh) -> std::vector<std::int32_t>& { return mesh.sources.positions; },
      [](PendingMesh& mesh, const auto& block, std::size_t first, std::size_t count) {
        mesh.mesh->SharePositions(block, first, count);
      });
  ReleaseMemory(model.positions);
  CopyIntoSharedBlock(
      pending, model.normals, [](PendingMesh& mesh) -> std::vector<std::int32_t>& { return mesh.sources.normals; },
      [](PendingMesh& mesh, const auto& block, std::size_t first, std::size_t count) {
        mesh.mesh->ShareNormals(block, first, count);
      });
  ReleaseMemory(model.normals);
  for (PendingMesh& mesh : pending) {
    std::vector<std::int32_t>& indices = mesh.sources.textureVertices;
    if (indices.empty()) continue;
    auto set = std::make_unique<TextureVertexSet2D>();
    set->Reserve(indices.size());
    for (const std::int32_t index : indices) {
      set->AddVertex(model.textureVertices[static_cast<std::size_t>(index)], false);
    }
    ReleaseMemory(indices);
    mesh.mesh->TakeTextureVertexSet(std::move(set));
  }
  ReleaseMemory(model.textureVertices);
  ReleaseMemory(pending);
}

void OBJSharedCoordinates::DisposeMeshes() noexcept {
  for (const PendingMesh& mesh : pending) {
    try {
      collector.Dispose(mesh.id);
    } catch (...) {
      // Left registered: the load is failing already.
    }
  }
  ReleaseMemory(pending);
}

}  // namespace Ovrin

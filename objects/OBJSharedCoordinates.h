#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/ObjectCollector.h"
#include "objects/OBJMeshSources.h"
#include "objects/OBJPolygonMesh.h"
#include "reader/OBJModelData.h"

namespace Ovrin {

class WorkThreads;

// The meshes made from groups or objects, registered before their
// coordinates. Once every mesh has its polygons and the model's faces are
// gone, each kind of coordinate is copied into one block that the meshes
// share (one allocation instead of one per mesh), and the
// model's copy goes as soon as every mesh has its share. A block that would
// be the model's own sequence in its own order is that sequence, not a copy.
class OBJSharedCoordinates {
 public:
  // The meshes are registered in registry.
  explicit OBJSharedCoordinates(ObjectCollector& registry) noexcept : collector(registry) {}

  // The threads the copies may use; null, the default, the calling thread.
  void SetThreads(WorkThreads* work) noexcept { threads = work; }

  // Room for meshes more meshes.
  void Reserve(std::size_t meshes);
  // Room for one more mesh, to be made before the mesh is registered: a
  // mesh once registered must find its place in the list.
  void MakeRoomForOne();
  // A registered mesh (owned by the registry) and the model elements it uses,
  // in lists kept here (Keep) or alive until Complete.
  void Add(OBJPolygonMesh& mesh, const OBJMeshSources& sources) noexcept;
  // Keeps lists of model indices that meshes added use, to the end.
  void Keep(std::vector<std::int32_t>&& positions, std::vector<std::int32_t>&& normals,
            std::vector<std::int32_t>&& textureVertices);
  // Releases the model's faces, groups and objects, hands every mesh its
  // coordinates and releases the model's; a mesh it could not complete is
  // taken out of the registry before the exception goes on.
  void Complete(OBJModelData& model);
  // Lets go of the list, its meshes left as they are.
  void Clear() noexcept;

 private:
  struct PendingMesh {
    OBJPolygonMesh* mesh = nullptr;
    OBJMeshSources sources;
  };
  // The lists the meshes' sources are in, by kind, so that each kind's go
  // once its block is made.
  struct KeptLists {
    std::vector<std::vector<std::int32_t>> positions;
    std::vector<std::vector<std::int32_t>> normals;
    std::vector<std::vector<std::int32_t>> textureVertices;
  };

  void ShareOut(OBJModelData& model);
  void DisposeMeshes() noexcept;

  ObjectCollector& collector;
  WorkThreads* threads = nullptr;
  std::vector<PendingMesh> pending;
  KeptLists kept;
};

}  // namespace Ovrin

#pragma once

#include <vector>

#include "framework/ObjectCollector.h"
#include "framework/UTF8String.h"
#include "objects/OBJMeshSources.h"
#include "objects/OBJPolygonMesh.h"
#include "reader/OBJModelData.h"

namespace Ovrin {

// The meshes made from groups or objects, registered before their
// coordinates. Once every mesh has its polygons and the model's faces are
// gone, each kind of coordinate is copied into one block that the meshes
// share (one allocation on huge pages instead of one per mesh), and the
// model's copy goes as soon as every mesh has its share.
class OBJSharedCoordinates {
 public:
  // The meshes are registered in registry.
  explicit OBJSharedCoordinates(ObjectCollector& registry) noexcept : collector(registry) {}

  // Room for one more mesh, to be made before it is registered: a mesh once
  // registered must find its place in the list.
  void MakeRoomForOne();
  // A registered mesh (owned by the registry), its identifier and the model
  // elements it uses.
  void Add(UTF8String&& id, OBJPolygonMesh& mesh, OBJMeshSources&& sources) noexcept;
  // Releases the model's faces and group and object face lists, hands every
  // mesh its coordinates and releases the model's; a mesh it could not
  // complete is taken out of the registry before the exception goes on.
  void Complete(OBJModelData& model);
  // Lets go of the list, its meshes left as they are.
  void Clear() noexcept;

 private:
  struct PendingMesh {
    UTF8String id;
    OBJPolygonMesh* mesh = nullptr;
    OBJMeshSources sources;
  };

  void ShareOut(OBJModelData& model);
  void DisposeMeshes() noexcept;

  ObjectCollector& collector;
  std::vector<PendingMesh> pending;
};

}  // namespace Ovrin

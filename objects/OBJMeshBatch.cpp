#include "objects/OBJMeshBatch.h"

namespace Ovrin {

OBJMeshContent& OBJMeshBatch::AddMesh() {
  Mesh& mesh = meshes.emplace_back();
  mesh.runsEnd = runs.size();
  mesh.listsEnd = lists.size();
  return mesh.content;
}

void OBJMeshBatch::AddRun(const OBJFaceRun& run, bool releaseFaces) {
  runs.push_back({run, releaseFaces});
  meshes.back().runsEnd = runs.size();
  meshes.back().faceCount += run.faceIndices.size();
  faces += run.faceIndices.size();
}

void OBJMeshBatch::AddOwnList(OBJFaceIndices& list) {
  lists.push_back(&list);
  meshes.back().listsEnd = lists.size();
}

void OBJMeshBatch::Clear() noexcept {
  meshes.clear();
  runs.clear();
  lists.clear();
  faces = 0;
}

}  // namespace Ovrin

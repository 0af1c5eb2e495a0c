#include "objects/OBJMeshBatch.h"

#include <algorithm>

#include "platform/MemoryPages.h"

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

void OBJMeshBatch::AddOwnList(OBJFaceIndices& list) { lists.push_back(&list); }

void OBJMeshBatch::ReleaseOwnLists(std::size_t meshEnd, std::size_t leastFaces) noexcept {
  const std::size_t listsEnd = meshEnd == 0 ? 0 : meshes[meshEnd - 1].listsEnd;
  for (; listsCounted < listsEnd; ++listsCounted) pendingFaces += lists[listsCounted]->size();
  if (pendingFaces < std::max<std::size_t>(leastFaces, 1)) return;
  // Lists that follow on in the block go back together: each give-back
  // costs every thread of the process a round of address translations.
  const std::int32_t* first = nullptr;
  const std::int32_t* end = nullptr;
  const auto giveBack = [&] {
    if (first == end) return;
    // A stretch that follows on from the last one takes along the page the
    // two share.
    const std::int32_t* const from = first == releasedEnd ? releasedFirst : first;
    ReleasePages(const_cast<std::int32_t*>(from), static_cast<std::size_t>(end - from) * sizeof(std::int32_t));
    releasedFirst = first;
    releasedEnd = end;
  };
  for (; listsReleased < listsEnd; ++listsReleased) {
    OBJFaceIndices* const list = lists[listsReleased];
    if (list->empty()) continue;
    if (list->data() != end) {
      giveBack();
      first = list->data();
    }
    end = list->data() + list->size();
    *list = OBJFaceIndices();
  }
  giveBack();
  pendingFaces = 0;
}

void OBJMeshBatch::Clear() noexcept {
  meshes.clear();
  runs.clear();
  lists.clear();
  faces = 0;
  listsReleased = 0;
  listsCounted = 0;
  pendingFaces = 0;
}

}  // namespace Ovrin

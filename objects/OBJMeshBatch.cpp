/*
 * Keeps the plan of a batch of meshes in flat lists of runs and face lists, and gives the memory
 * of those lists back in stretches. Each mesh stores only where its entries end, so they begin
 * where those of the mesh before end, and entries always go to the mesh added last. Pages can go
 * back early while the lists stay intact; emptying the lists comes afterwards, in mesh order.
 */
#include "objects/OBJMeshBatch.h"

#include <algorithm>

#include "platform/MemoryPages.h"

namespace Ovrin {

OBJMeshContent& OBJMeshBatch::AddMesh() {
  Mesh& mesh = meshes.emplace_back();
  // The new mesh starts with empty ranges, so one that gets no runs or lists still marks where the
  // next begins.
  mesh.runsEnd = runs.size();
  mesh.listsEnd = lists.size();
  return mesh.content;
}

// Needs a mesh added before, as meshes.back() does.
void OBJMeshBatch::AddRun(const OBJFaceRun& run, bool releaseFaces) {
  runs.push_back({run, releaseFaces});
  meshes.back().runsEnd = runs.size();
  meshes.back().faceCount += run.faceIndices.size();
  faces += run.faceIndices.size();
}

void OBJMeshBatch::AddOwnList(OBJFaceIndices& list) {
  // Only the address is kept: the list must stay in place until it is released or the batch
  // cleared.
  lists.push_back(&list);
  meshes.back().listsEnd = lists.size();
}

namespace {

// stretch(first, end) for each run of the lists [from, to) that follow on in
// the block, empty ones skipped: each give-back costs every thread of the
// process a round of address translations.
template <class Stretch>
void ForEachStretch(const std::vector<OBJFaceIndices*>& lists, std::size_t from, std::size_t to, Stretch stretch) {
  const std::int32_t* first = nullptr;
  const std::int32_t* end = nullptr;
  for (std::size_t l = from; l < to; ++l) {
    const OBJFaceIndices& list = *lists[l];
    if (list.empty()) continue;
    // Lists at elements [0, 4), [4, 9) and [12, 15) give two stretches, [0, 9) and [12, 15).
    if (list.data() != end) {
      if (first != end) stretch(first, end);
      first = list.data();
    }
    end = list.data() + list.size();
  }
  if (first != end) stretch(first, end);
}

}  // namespace

void OBJMeshBatch::GiveBackListPages(std::size_t meshFirst, std::size_t meshEnd,
                                     PageGiveBack* giveBack) const noexcept {
  if (meshFirst >= meshEnd || meshEnd > meshes.size()) return;
  ForEachStretch(lists, meshFirst == 0 ? 0 : meshes[meshFirst - 1].listsEnd, meshes[meshEnd - 1].listsEnd,
                 [&](const std::int32_t* first, const std::int32_t* end) {
                   ReleasePages(const_cast<std::int32_t*>(first),
                                static_cast<std::size_t>(end - first) * sizeof(std::int32_t), giveBack);
                 });
}

void OBJMeshBatch::ListGiveBack::Made(std::size_t m) noexcept {
  // A mesh that doesn't follow on closes the range: after meshes 3 and 4, end is 5, and mesh 8
  // flushes [3, 5) first.
  if (m != end) {
    Flush();
    first = m;
  }
  end = m + 1;
  for (std::size_t l = m == 0 ? 0 : batch.meshes[m - 1].listsEnd; l < batch.meshes[m].listsEnd; ++l) {
    faces += batch.lists[l]->size();
  }
  if (faces >= least) Flush();
}

void OBJMeshBatch::ListGiveBack::Flush() noexcept {
  batch.GiveBackListPages(first, end, giveBack);
  first = end;
  faces = 0;
}

void OBJMeshBatch::ReleaseOwnLists(std::size_t meshEnd, std::size_t leastFaces) noexcept {
  const std::size_t listsEnd = meshEnd == 0 ? 0 : meshes[meshEnd - 1].listsEnd;
  // Each list is counted once, however many calls wait for leastFaces.
  for (; listsCounted < listsEnd; ++listsCounted) pendingFaces += lists[listsCounted]->size();
  if (pendingFaces < std::max<std::size_t>(leastFaces, 1)) return;
  ForEachStretch(lists, listsReleased, listsEnd, [&](const std::int32_t* first, const std::int32_t* end) {
    // A stretch that follows on from the last one takes along the page the
    // two share.
    const std::int32_t* const from = first == releasedEnd ? releasedFirst : first;
    ReleasePages(const_cast<std::int32_t*>(from), static_cast<std::size_t>(end - from) * sizeof(std::int32_t));
    releasedFirst = first;
    releasedEnd = end;
  });
  // Emptied only now, since the stretches are found from the lists' own addresses and sizes.
  for (; listsReleased < listsEnd; ++listsReleased) *lists[listsReleased] = OBJFaceIndices();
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

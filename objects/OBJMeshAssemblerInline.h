#pragma once

// The parts of OBJMeshAssembler that its translation units share: limits,
// and the per-polygon steps inlined where polygons are made.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "framework/FaceSegmentInfo.h"
#include "framework/PolygonIndexSet.h"
#include "framework/PolygonMaker.h"
#include "objects/OBJIndexMap.h"
#include "objects/OBJMeshAssembler.h"
#include "objects/OBJMeshContent.h"
#include "platform/MemoryPages.h"

namespace Ovrin {
namespace mesh_assembly {

inline constexpr std::uint32_t kUnresolved = OBJIndexMap::kNone;
// The whole-file mesh gives its faces back this many at a time.
inline constexpr std::uint32_t kReleaseStep = 1u << 14;
// On several threads, the faces' ends (1 MiB of them) go back this many at a
// time; in batches of meshes, where each thread holds its own, fewer.
inline constexpr std::uint32_t kEndsReleaseStep = 1u << 18;
inline constexpr std::uint32_t kBatchEndsReleaseStep = 1u << 15;
// Past this many threads, each gives its faces back in shorter steps, so that
// all of them together hold about what this many hold at the full steps:
// the faces held wait on top of the polygons already made.
inline constexpr unsigned kThreadsAtFullReleaseSteps = 4;
// No step gets shorter than this, where the give-backs' cost to every
// thread would begin to show.
inline constexpr std::uint32_t kLeastReleaseStep = 1u << 12;
// The threads of a batch give back the pages of their faces together, once
// about this many bytes wait: they wait on top of the batch's peak (1 MiB
// raised it on a 200 MB file at 15 threads by half a MiB).
inline constexpr std::size_t kGatheredReleaseBytes = std::size_t{1} << 19;
// A range of faces a thread makes polygons of takes at least this many.
inline constexpr std::uint32_t kFacesPerRange = 1u << 15;
// A thread's index maps have room for at least this many elements.
inline constexpr std::size_t kLeastRoom = std::size_t{1} << 16;
// A mesh of one run of faces is made over ranges of them from this many on.
inline constexpr std::size_t kSplitFaces = std::size_t{1} << 17;

// Whether the pages of faces read pay as polygon slabs with threads threads.
// The pages that wait for a neighbouring thread to finish with them (about
// two a thread), and idle more that wait for no thread, are held on top of
// the polygons: only where they are at most a fifth of the faces (on a 200 MB
// file at 15 threads they raised the peak by a sixth for no time saved).
inline bool FacePagesMakeSlabs(std::size_t threads, std::size_t cornerBytes, std::size_t idle = 0) noexcept {
  return (std::uint64_t{threads} * 2 + idle) * kPageBlockSize * 5 <= std::uint64_t{cornerBytes};
}

// Drops the empty places of faces that made no polygon, keeping the order.
template <class Polygons>
void CloseUp(Polygons& polygons, std::size_t made) {
  if (made == polygons.size()) return;
  auto kept = polygons.begin();
  for (auto& polygon : polygons) {
    if (polygon) *kept++ = std::move(polygon);
  }
  polygons.resize(made);
}

// The face segment of a run of faces: its polygons, count of them from
// firstPolygon on.
inline void AddFaceSegment(OBJMeshContent& mesh, std::size_t firstPolygon, std::size_t count) {
  PolygonIndexSet polygons;
  polygons.AddConsecutive(firstPolygon, count);
  FaceSegmentInfo segment;
  segment.SetPolygonIndexSet(std::move(polygons));
  mesh.faceSegments.push_back(std::move(segment));
}

}  // namespace mesh_assembly

template <class Runs>
inline void OBJMeshAssembler::CountName(Runs& runs, NameCursor& cursor, std::uint32_t faceIndex) const {
  // The runs before cursor.runsFirst are another mesh's.
  if (faceIndex < cursor.first || faceIndex >= cursor.end) {
    cursor.name = model.faceMaterials.NameIndex(faceIndex, cursor.first, cursor.end, cursor.hint);
  }
  if (runs.size() > cursor.runsFirst && runs.back().name == cursor.name) {
    ++runs.back().polygons;
  } else {
    runs.push_back({1, cursor.name});
  }
}

inline OBJMeshAssembler::Polygon OBJMeshAssembler::FinishPolygon(std::uint32_t faceIndex, PolygonMaker& maker,
                                                                 KeptCorners kept, bool hasNormals,
                                                                 bool hasTextureVertices, DiagnosticLog* notes,
                                                                 bool& triangles) {
  if (kept.count < 3 || notes != nullptr) [[unlikely]] {
    // Noted only when the model has a kind that the polygon gives up.
    if (kept.count < 3 || (hasNormals && kept.normalsMissing) || (hasTextureVertices && kept.texturesMissing)) {
      return FinishNotedPolygon(faceIndex, maker, kept, hasNormals, hasTextureVertices, notes, triangles);
    }
  }
  if (kept.count >= 4) triangles = false;
  // Every corner kept must have a normal (a texture vertex) for the polygon to
  // take normals (texture vertices): a single corner without one would
  // otherwise hand the polygon an index that designates nothing.
  return Polygon(
      maker.Finish(kept.count, hasNormals && !kept.normalsMissing, hasTextureVertices && !kept.texturesMissing));
}
}  // namespace Ovrin

#include "objects/OBJMeshAssembler.h"

// One very large group or object mesh made by the threads over ranges of
// its faces.

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "framework/MeshTextureVertex2D.h"
#include "framework/NumericConverter.h"
#include "framework/PolygonFactory.h"
#include "framework/PolygonMaker.h"
#include "framework/PolygonMemory.h"
#include "objects/OBJMeshAssemblerInline.h"
#include "objects/OBJSharedCoordinates.h"
#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"

namespace Ovrin {

using namespace mesh_assembly;

namespace {

// Per model element of one kind, while a mesh is made over ranges of its
// faces: first the earliest range that uses it, as a rank (earlier ranges
// rank higher, 0 for none), then its number in the mesh.
class FirstUse {
 public:
  // Millions of slots: their pages are faulted in on all threads first.
  FirstUse(std::size_t elements, WorkThreads& threads) : bound(Bound(elements)) { threads.Resize(slots, elements); }
  // A negative index wraps past the bound.
  bool InRange(std::int32_t index) const noexcept { return static_cast<std::uint32_t>(index) < bound; }
  void Note(std::int32_t index, std::uint32_t rank) noexcept {
    std::atomic_ref<std::uint32_t> slot(slots[static_cast<std::size_t>(index)]);
    std::uint32_t seen = slot.load(std::memory_order_relaxed);
    while (seen < rank && !slot.compare_exchange_weak(seen, rank, std::memory_order_relaxed)) {
    }
  }
  // True once, for the range of the rank that uses it first.
  bool Claim(std::int32_t index, std::uint32_t rank) noexcept {
    std::atomic_ref<std::uint32_t> slot(slots[static_cast<std::size_t>(index)]);
    if (slot.load(std::memory_order_relaxed) != rank) return false;
    slot.store(kClaimed, std::memory_order_relaxed);
    return true;
  }
  void Number(std::int32_t index, std::uint32_t number) noexcept { slots[static_cast<std::size_t>(index)] = number; }
  std::uint32_t operator[](std::int32_t index) const noexcept { return slots[static_cast<std::size_t>(index)]; }

 private:
  static constexpr std::uint32_t kClaimed = 0xFFFFFFFFu;
  static std::uint32_t Bound(std::size_t size) noexcept {
    return static_cast<std::uint32_t>(std::min<std::size_t>(size, std::size_t{1} << 31));
  }
  std::vector<std::uint32_t> slots;
  std::uint32_t bound;
};

}  // namespace

bool OBJMeshAssembler::SplitPays(const OBJMeshBatch& batch, std::size_t m, const WorkThreads* threads) const noexcept {
  // With a log, the faces are noted in order from one thread.
  if (threads == nullptr || threads->Count() < 2 || diagnostics != nullptr) return false;
  const std::size_t forced = WorkThreads::ForcedFacesPerRange();
  return batch.meshes[m].faceCount >= (forced != 0 ? 2 * forced : kSplitFaces);
}

// Faces [first, end) of the mesh's runs in a row, from run runFirst on: one
// run cut in pieces, or whole runs.
struct OBJMeshAssembler::MeshRange {
  std::size_t runFirst = 0;
  std::size_t runEnd = 0;
  std::size_t first = 0;  // into the first run's face indices
  std::size_t end = 0;    // into the last run's
  // The model elements this range uses before any range ahead, in order of
  // first use, and the mesh's number of the first.
  std::vector<std::int32_t> positions;
  std::vector<std::int32_t> normals;
  std::vector<std::int32_t> textureVertices;
  std::uint32_t positionBase = 0;
  std::uint32_t normalBase = 0;
  std::uint32_t textureBase = 0;
  std::vector<NameRun> names;
  std::vector<std::size_t> made;  // polygons, per run
  bool triangles = true;
};

// As MakeMesh makes it: the elements are numbered in order of first use in
// three passes over the ranges, which find the range that uses each first,
// number each range's own, and make the polygons with the numbers known.
// Each run numbers its texture vertices anew: a mesh of several runs takes
// ranges of whole runs, whose texture vertices each thread numbers alone.
void OBJMeshAssembler::MakeMeshInRanges(WorkThreads& threads, OBJMeshBatch& batch, std::size_t m) {
  OBJMeshBatch::Mesh& planned = batch.meshes[m];
  const std::size_t runsFirst = m == 0 ? 0 : batch.meshes[m - 1].runsEnd;
  const std::size_t runCount = planned.runsEnd - runsFirst;
  const std::span<const OBJMeshBatch::Run> runs(batch.runs.data() + runsFirst, runCount);
  const std::size_t forced = WorkThreads::ForcedFacesPerRange();
  const std::size_t faceCount = planned.faceCount;
  const std::size_t wanted = forced != 0
                                 ? faceCount / forced
                                 : std::min<std::size_t>(std::size_t{threads.Count()} * 4, faceCount / kFacesPerRange);
  // Where each run's polygons go among the mesh's faces.
  std::vector<std::size_t> runPlace(runCount + 1, 0);
  for (std::size_t r = 0; r < runCount; ++r) runPlace[r + 1] = runPlace[r] + runs[r].faces.faceIndices.size();
  const bool oneRun = runCount == 1;
  std::vector<MeshRange> ranges;
  if (oneRun) {
    ranges.resize(wanted);
    for (std::size_t r = 0; r < wanted; ++r) {
      ranges[r].runEnd = 1;
      ranges[r].first = faceCount * r / wanted;
      ranges[r].end = faceCount * (r + 1) / wanted;
    }
  } else {
    const std::size_t least = std::max<std::size_t>(1, faceCount / std::max<std::size_t>(1, wanted));
    for (std::size_t run = 0; run < runCount;) {
      MeshRange& range = ranges.emplace_back();
      range.runFirst = run;
      while (run < runCount && runPlace[run] - runPlace[range.runFirst] < least) ++run;
      range.runEnd = run;
      range.end = runs[run - 1].faces.faceIndices.size();
    }
  }
  const std::size_t rangeCount = ranges.size();
  while (builders.size() < threads.Count()) builders.push_back(std::make_unique<Builder>(styler));
  if (!oneRun) {
    for (const std::unique_ptr<Builder>& each : builders) {
      each->maps.textureMap.Follow(model.textureVertices.size(), model.textureVertices.size());
    }
  }
  FirstUse positions(model.positions.size(), threads);
  FirstUse normals(model.normals.size(), threads);
  FirstUse textures(oneRun ? model.textureVertices.size() : 0, threads);
  const bool withTextures = !model.textureVertices.empty();
  const auto rank = [&](std::size_t r) { return static_cast<std::uint32_t>(rangeCount - r); };
  // corner(position, normal, texture) for each corner kept, -1 for a normal
  // or texture vertex it lacks: one whose position designates no vertex is
  // left out with the rest of it.
  const auto eachCorner = [&](std::uint32_t face, auto&& corner) {
    for (const OBJFaceVertex& c : model.faces[face]) {
      if (!positions.InRange(c.position)) continue;
      const bool texture =
          withTextures && (c.texture >= 0 && static_cast<std::size_t>(c.texture) < model.textureVertices.size());
      corner(c.position, normals.InRange(c.normal) ? c.normal : -1, texture ? c.texture : -1);
    }
  };
  // face(place, face) for the faces of each run, then ran(run, first, end)
  // for the run's faces [first, end) read.
  const auto eachFace = [&](const MeshRange& range, auto&& face, auto&& ran) {
    for (std::size_t run = range.runFirst; run < range.runEnd; ++run) {
      const std::span<const std::int32_t> faces = runs[run].faces.faceIndices;
      const std::size_t first = run == range.runFirst ? range.first : 0;
      const std::size_t end = run + 1 == range.runEnd ? range.end : faces.size();
      for (std::size_t f = first; f < end; ++f) {
        const std::int32_t index = faces[f];
        if (index < 0 || static_cast<std::size_t>(index) >= model.faces.size()) continue;
        face(runPlace[run] + f, static_cast<std::uint32_t>(index));
      }
      ran(run, first, end);
    }
  };
  const auto nothing = [](std::size_t, std::size_t, std::size_t) {};
  threads.ForEach(rangeCount, [&](std::size_t r) {
    const std::uint32_t own = rank(r);
    eachFace(
        ranges[r],
        [&](std::size_t, std::uint32_t face) {
          eachCorner(face, [&](std::int32_t position, std::int32_t normal, std::int32_t texture) {
            positions.Note(position, own);
            if (normal >= 0) normals.Note(normal, own);
            if (oneRun && texture >= 0) textures.Note(texture, own);
          });
        },
        nothing);
  });
  threads.ForEachOnSlots(rangeCount, [&](unsigned slot, std::size_t r) {
    MeshRange& range = ranges[r];
    OBJIndexMap& textureMap = builders[slot]->maps.textureMap;
    const std::uint32_t own = rank(r);
    eachFace(
        range,
        [&](std::size_t, std::uint32_t face) {
          eachCorner(face, [&](std::int32_t position, std::int32_t normal, std::int32_t texture) {
            if (positions.Claim(position, own)) range.positions.push_back(position);
            if (normal >= 0 && normals.Claim(normal, own)) range.normals.push_back(normal);
            if (texture < 0) return;
            if (oneRun) {
              if (textures.Claim(texture, own)) range.textureVertices.push_back(texture);
            } else {
              textureMap.FindOrEnter(texture, 0);
            }
          });
        },
        [&](std::size_t, std::size_t, std::size_t) {
          if (oneRun) return;
          range.textureVertices.insert(range.textureVertices.end(), textureMap.Entered().begin(),
                                       textureMap.Entered().end());
          textureMap.Clear();
        });
  });
  Builder& builder = *builders[0];
  // The mesh's number of the first element a range uses first.
  const auto base = [](std::vector<std::int32_t>& list, const std::vector<std::int32_t>& own, std::size_t meshFirst) {
    const std::uint32_t first = NumericConverter::SizeToULong(list.size() - meshFirst);
    list.insert(list.end(), own.begin(), own.end());
    return first;
  };
  planned.positions.first = builder.positions.size();
  planned.normals.first = builder.normals.size();
  planned.textureVertices.first = builder.textureVertices.size();
  // Grown once: the lists run to millions.
  std::size_t used[3] = {builder.positions.size(), builder.normals.size(), builder.textureVertices.size()};
  for (const MeshRange& range : ranges) {
    used[0] += range.positions.size();
    used[1] += range.normals.size();
    used[2] += range.textureVertices.size();
  }
  threads.FaultIn({WorkThreads::Reserve(builder.positions, used[0]), WorkThreads::Reserve(builder.normals, used[1]),
                   WorkThreads::Reserve(builder.textureVertices, used[2])});
  for (MeshRange& range : ranges) {
    range.positionBase = base(builder.positions, range.positions, planned.positions.first);
    range.normalBase = base(builder.normals, range.normals, planned.normals.first);
    range.textureBase = base(builder.textureVertices, range.textureVertices, planned.textureVertices.first);
  }
  planned.positions.end = builder.positions.size();
  planned.normals.end = builder.normals.size();
  planned.textureVertices.end = builder.textureVertices.size();
  threads.ForEach(rangeCount, [&](std::size_t r) {
    MeshRange& range = ranges[r];
    const auto number = [](FirstUse& use, std::vector<std::int32_t>& own, std::uint32_t first) {
      for (const std::int32_t element : own) use.Number(element, first++);
      ReleaseMemory(own);
    };
    number(positions, range.positions, range.positionBase);
    number(normals, range.normals, range.normalBase);
    if (oneRun) {
      number(textures, range.textureVertices, range.textureBase);
    } else {
      ReleaseMemory(range.textureVertices);
    }
  });

  OBJMeshContent& mesh = planned.content;
  // Each face's polygon goes to the face's place, closed up afterwards.
  threads.Resize(mesh.polygons, faceCount);
  threads.ForEachOnSlots(rangeCount, [&](unsigned slot, std::size_t r) {
    MeshRange& range = ranges[r];
    OBJIndexMap& textureMap = builders[slot]->maps.textureMap;
    std::size_t textureBase = range.textureBase;
    range.made.assign(range.runEnd - range.runFirst, 0);
    PolygonMaker maker;
    NameCursor names;
    std::size_t made = 0;
    // Faces read that follow on go back together: each release costs a
    // round of every thread's address translations.
    std::size_t releaseFirst = 0;
    std::size_t releaseEnd = 0;
    const auto release = [&](std::size_t first, std::size_t end) {
      if (first == releaseEnd && end - releaseFirst < kReleaseStep) {
        releaseEnd = end;
        return;
      }
      model.faces.ReleaseFaces(releaseFirst, releaseEnd);
      releaseFirst = first;
      releaseEnd = end;
    };
    eachFace(
        range,
        [&](std::size_t place, std::uint32_t face) {
          maker.Start(static_cast<std::uint32_t>(model.faces[face].size()));
          std::uint32_t* const madePositions = maker.Vertices();
          std::uint32_t* const madeNormals = maker.Normals();
          std::uint32_t* const madeTextures = maker.TextureVertices();
          KeptCorners kept;
          try {
            eachCorner(face, [&](std::int32_t position, std::int32_t normal, std::int32_t texture) {
              madePositions[kept.count] = positions[position];
              madeNormals[kept.count] = normal >= 0 ? normals[normal] : kUnresolved;
              madeTextures[kept.count] = texture < 0 ? kUnresolved
                                         : oneRun    ? textures[texture]
                                                     : textureMap.FindOrEnter(texture, textureBase);
              kept.normalsMissing |= normal < 0;
              kept.texturesMissing |= texture < 0;
              ++kept.count;
            });
          } catch (...) {
            maker.Abandon();
            throw;
          }
          Polygon polygon = FinishPolygon(face, maker, kept, true, true, nullptr, range.triangles);
          if (!polygon) return;
          mesh.polygons[place] = std::move(polygon);
          ++made;
          if (styler.HasMaterials()) CountName(range.names, names, face);
        },
        [&](std::size_t run, std::size_t first, std::size_t end) {
          range.made[run - range.runFirst] = made;
          made = 0;
          if (!oneRun) {
            textureBase += textureMap.Entered().size();
            textureMap.Clear();
          }
          // The faces, a run of the file's that this mesh alone reads, go as
          // soon as read, so that they and the polygons never peak together.
          const std::span<const std::int32_t> faces = runs[run].faces.faceIndices;
          if (runs[run].releaseFaces && first < end) {
            release(static_cast<std::size_t>(faces[first]), static_cast<std::size_t>(faces[end - 1]) + 1);
          }
        });
    release(0, 0);
    // This thread may make no polygon again for long.
    PolygonMemory::LetGoOfThreadSlab();
  });

  std::vector<std::size_t> runMade(runCount, 0);
  bool triangles = true;
  planned.names.first = builder.names.size();
  for (const MeshRange& range : ranges) {
    for (std::size_t run = range.runFirst; run < range.runEnd; ++run) runMade[run] += range.made[run - range.runFirst];
    triangles = triangles && range.triangles;
    for (const NameRun& names : range.names) {
      if (builder.names.size() > planned.names.first && builder.names.back().name == names.name) {
        builder.names.back().polygons += names.polygons;
      } else {
        builder.names.push_back(names);
      }
    }
  }
  planned.names.end = builder.names.size();
  std::size_t made = 0;
  for (std::size_t run = 0; run < runCount; ++run) {
    if (runs[run].faces.makeFaceSegment && runMade[run] != 0) AddFaceSegment(mesh, made, runMade[run]);
    made += runMade[run];
  }
  CloseUp(mesh.polygons, made);
  mesh.allTriangles = triangles ? 1 : 0;
  planned.builder = 0;
  builder.entries.StartMesh(mesh);
  std::uint32_t polygon = 0;
  for (std::size_t n = planned.names.first; n < planned.names.end; ++n) {
    builder.entries.AssignRunStyle(polygon, builder.names[n].polygons, builder.names[n].name);
    polygon += builder.names[n].polygons;
  }
  planned.made = std::make_unique<OBJPolygonMesh>(std::move(mesh));
}

}  // namespace Ovrin

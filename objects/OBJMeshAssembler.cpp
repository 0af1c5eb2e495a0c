#include "objects/OBJMeshAssembler.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "framework/MeshTextureVertex2D.h"
#include "framework/NumericConverter.h"
#include "framework/PolygonFactory.h"
#include "framework/PolygonIndexSet.h"
#include "framework/PolygonMaker.h"
#include "framework/PolygonMemory.h"
#include "objects/OBJSharedCoordinates.h"
#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"

namespace Ovrin {

namespace {

constexpr std::uint32_t kUnresolved = OBJIndexMap::kNone;
// The whole-file mesh gives its faces back this many at a time.
constexpr std::uint32_t kReleaseStep = 1u << 14;
// A range of faces a thread makes polygons of takes at least this many.
constexpr std::uint32_t kFacesPerRange = 1u << 15;
// A thread's index maps have room for at least this many elements.
constexpr std::size_t kLeastRoom = std::size_t{1} << 16;
// A mesh of one run of faces is made over ranges of them from this many on.
constexpr std::size_t kSplitFaces = std::size_t{1} << 17;

// Per model element of one kind, while a mesh is made over ranges of its
// faces: first the earliest range that uses it, as a rank (earlier ranges
// rank higher, 0 for none), then its number in the mesh.
class FirstUse {
 public:
  explicit FirstUse(std::size_t elements) : slots(elements, 0), bound(Bound(elements)) {}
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

}  // namespace

OBJMeshAssembler::OBJMeshAssembler(OBJProducerImpl& importRun, OBJModelData& modelData,
                                   const MTLMaterialTable* materialTable, UTF16String folder, const OBJTreeIds* treeIds)
    : model(modelData), styler(importRun, modelData, materialTable, std::move(folder), treeIds) {}

void OBJMeshAssembler::ReleaseScratch() noexcept {
  ReleaseMemory(builders);
  styler.Release();
  corners = CornerScratch();
  corners.notes = diagnostics;
}

void OBJMeshAssembler::AssembleWholeFile(OBJMeshContent& mesh, WorkThreads* threads) {
  content = &mesh;
  allTriangles = true;
  styler.StartMesh(mesh);
  // The mesh keeps the file's numbering, so the model's sequences are taken
  // whole instead of copied: the same result at half the peak memory, and no
  // fresh pages to clear.
  mesh.positions.swap(model.positions);
  mesh.normals.swap(model.normals);
  if (!model.textureVertices.empty()) {
    mesh.textureVertexSets.push_back(std::make_unique<TextureVertexSet2D>(std::move(model.textureVertices)));
    ReleaseMemory(model.textureVertices);
  }

  const std::uint32_t faceCount = NumericConverter::SizeToULong(model.faces.size());
  mesh.polygons.reserve(faceCount);
  const FileCounts counts(mesh.positions.size(), mesh.normals.size(),
                          mesh.textureVertexSets.empty() ? 0 : mesh.textureVertexSets.front()->VertexCount());
  const std::uint32_t forced = WorkThreads::ForcedFacesPerRange();
  const std::uint32_t facesPerRange = forced != 0 ? forced : kFacesPerRange;
  if (threads != nullptr && threads->Count() > 1 && faceCount >= 2 * std::uint64_t{facesPerRange}) {
    AssembleFileInRanges(*threads, faceCount, facesPerRange, counts);
  } else {
    // The faces are read once, in order: the pages of those behind become
    // the slabs of the polygons, so that the two never peak together and
    // the polygons fault in little memory of their own.
    PolygonMaker maker;
    NameCursor names;
    for (std::uint32_t first = 0, end = 0; first < faceCount; first = end) {
      end = first + std::min(kReleaseStep, faceCount - first);
      AddFileFaces(first, end, counts, maker, names);
      if (end - first == kReleaseStep) model.faces.ReleaseFaces(first, end, PolygonMemory::AdoptSlabMemory);
    }
  }
  PolygonMemory::ReleaseAdoptedSlabMemory();
  mesh.allTriangles = allTriangles ? 1 : 0;
  content = nullptr;
}

struct OBJMeshAssembler::FileRange {
  struct NameRun {
    std::uint32_t polygons;
    std::uint32_t name;  // OBJFaceMaterials::kNoName for none
    std::uint32_t entry = OBJMeshContent::kNoStyle;
  };
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::size_t made = 0;
  std::vector<NameRun> names;
  bool triangles = true;
  std::size_t firstPolygon = 0;
  std::unique_ptr<DiagnosticLog> notes;  // with diagnostics
};

// Each range makes its polygons on a thread and notes which material names
// they have; the styles are then made in face order on this thread, as one
// thread makes them.
void OBJMeshAssembler::AssembleFileInRanges(WorkThreads& threads, std::uint32_t faceCount, std::uint32_t facesPerRange,
                                            const FileCounts& counts) {
  // A few ranges per thread, so that the threads end together; as many as
  // asked for when the size is forced.
  const std::size_t rangeCount =
      WorkThreads::ForcedFacesPerRange() != 0
          ? faceCount / facesPerRange
          : std::min<std::size_t>(std::size_t{threads.Count()} * 4, faceCount / facesPerRange);
  std::vector<FileRange> ranges(rangeCount);
  OBJMeshContent& mesh = *content;
  // Each face's polygon goes to the face's place, and the places of faces
  // that made none are closed up afterwards.
  threads.Resize(mesh.polygons, faceCount);
  threads.ForEach(rangeCount, [&](std::size_t r) {
    FileRange& range = ranges[r];
    range.first = static_cast<std::uint32_t>(std::uint64_t{faceCount} * r / rangeCount);
    range.end = static_cast<std::uint32_t>(std::uint64_t{faceCount} * (r + 1) / rangeCount);
    DiagnosticLog* notes = nullptr;
    if (diagnostics != nullptr) {
      range.notes = std::make_unique<DiagnosticLog>(diagnostics->Branch());
      notes = range.notes.get();
    }
    PolygonMaker maker;
    NameCursor names;
    for (std::uint32_t first = range.first, end = 0; first < range.end; first = end) {
      end = first + std::min(kReleaseStep, range.end - first);
      for (std::uint32_t face = first; face < end; ++face) {
        Polygon polygon = notes != nullptr ? MakeFilePolygon<true>(face, counts, maker, notes, range.triangles)
                                           : MakeFilePolygon<false>(face, counts, maker, nullptr, range.triangles);
        if (!polygon) continue;
        mesh.polygons[face] = std::move(polygon);
        ++range.made;
        if (styler.HasMaterials()) CountName(range.names, names, face);
      }
      // The pages of faces read become polygon slabs, on whichever thread
      // starts one next: fresh slabs faulted in on every thread at once took
      // a third of the time here at 8 threads. The peak rises by the pages
      // that wait for a neighbouring range to end.
      model.faces.ReleaseFaces(first, end, PolygonMemory::AdoptSlabMemory);
    }
    // This thread may make no polygon again for long.
    PolygonMemory::LetGoOfThreadSlab();
  });

  std::size_t total = 0;
  for (FileRange& range : ranges) {
    if (range.notes != nullptr) diagnostics->Merge(std::move(*range.notes));
    range.firstPolygon = total;
    total += range.made;
    allTriangles = allTriangles && range.triangles;
  }
  CloseUp(mesh.polygons, total);
  // Polygon i has entry i up to the last polygon with a material name.
  std::size_t styledEnd = 0;
  for (FileRange& range : ranges) {
    std::size_t polygon = range.firstPolygon;
    for (FileRange::NameRun& names : range.names) {
      polygon += names.polygons;
      if (names.name == OBJFaceMaterials::kNoName) continue;
      names.entry = styler.EntryOf(names.name);
      styledEnd = polygon;
    }
  }
  if (styledEnd == 0) return;
  mesh.polygonStyleIndices.reserve(total);
  threads.Resize(mesh.polygonStyleIndices, styledEnd);
  threads.ForEach(rangeCount, [&](std::size_t r) {
    const FileRange& range = ranges[r];
    std::size_t polygon = range.firstPolygon;
    for (const FileRange::NameRun& names : range.names) {
      const std::size_t end = std::min(polygon + names.polygons, styledEnd);
      if (polygon < end) {
        std::fill(mesh.polygonStyleIndices.begin() + static_cast<std::ptrdiff_t>(polygon),
                  mesh.polygonStyleIndices.begin() + static_cast<std::ptrdiff_t>(end), names.entry);
      }
      polygon += names.polygons;
    }
  });
}

bool OBJMeshAssembler::Builder::Overflowed() const noexcept {
  return maps.positionMap.Overflowed() || maps.normalMap.Overflowed() || maps.textureMap.Overflowed();
}

void OBJMeshAssembler::MakeMeshes(OBJMeshBatch& batch, WorkThreads* threads) {
  // The log is written in the order of the faces, from one thread.
  // Below a size, the threads cost more than they save.
  const bool enough = batch.FaceCount() >= 2 * std::size_t{kFacesPerRange} || WorkThreads::ForcedFacesPerRange() != 0;
  const bool atOnce =
      threads != nullptr && threads->Count() > 1 && diagnostics == nullptr && batch.Size() > 1 && enough;
  const unsigned slots = atOnce ? threads->Count() : 1;
  while (builders.size() < slots) builders.push_back(std::make_unique<Builder>(styler));
  // The entries are given on the threads; the styles are made in order later.
  styler.PrepareNames();
  // With threads, the maps of each hold at most its share of maps over the
  // whole model, so that together they take no more than one thread's; as
  // little as the forced size, when forced.
  const std::size_t forced = WorkThreads::ForcedFacesPerRange();
  const auto follow = [&](Builder& builder, unsigned share) {
    const auto room = [&](std::size_t count) {
      if (share == 1) return count;
      return forced != 0 ? std::min<std::size_t>(count, forced) : std::max(count / share, std::min(count, kLeastRoom));
    };
    builder.maps.positionMap.Follow(model.positions.size(), room(model.positions.size()));
    builder.maps.normalMap.Follow(model.normals.size(), room(model.normals.size()));
    builder.maps.textureMap.Follow(model.textureVertices.size(), room(model.textureVertices.size()));
  };
  // The lists of elements used grow on the threads: room for about a
  // thread's share of the batch at once, so that they are not copied as they
  // grow, leaving holes in the threads' heaps that outlive the import.
  const auto share = [&](std::size_t elements) {
    const std::size_t faces = std::max<std::size_t>(1, model.faces.size());
    const double perFace = static_cast<double>(elements) / static_cast<double>(faces);
    const auto estimate = static_cast<std::size_t>(perFace * static_cast<double>(batch.FaceCount()) * 1.25 / slots);
    return std::min(elements, estimate + 1024);
  };
  for (const std::unique_ptr<Builder>& each : builders) {
    Builder& builder = *each;
    builder.positions.clear();
    builder.normals.clear();
    builder.textureVertices.clear();
    builder.names.clear();
    if (atOnce) {
      builder.positions.reserve(share(model.positions.size()));
      builder.normals.reserve(share(model.normals.size()));
      builder.textureVertices.reserve(share(model.textureVertices.size()));
    }
    // Only one thread notes: with a log, the meshes are made in order here.
    builder.corners.notes = diagnostics;
    follow(builder, slots);
  }
  // A very large mesh is made by all threads over ranges of its faces, after
  // the others.
  std::vector<std::uint8_t> split(batch.Size(), 0);
  for (std::size_t m = 0; m < batch.Size(); ++m) split[m] = SplitPays(batch, m, threads) ? 1 : 0;
  if (!atOnce) {
    for (std::size_t m = 0; m < batch.Size(); ++m) {
      if (split[m] == 0) MakeMesh(0, batch, m);
    }
  } else {
    // Each task makes a run of consecutive meshes, a few runs per thread,
    // so that the threads end together and a thousand small meshes cost no
    // thousand tasks.
    const std::size_t least = std::max<std::size_t>(1, batch.FaceCount() / (std::size_t{slots} * 4));
    std::vector<std::size_t> ends;
    for (std::size_t m = 0, faces = 0; m < batch.Size(); ++m) {
      faces += batch.meshes[m].faceCount;
      if (faces >= least || m + 1 == batch.Size()) {
        ends.push_back(m + 1);
        faces = 0;
      }
    }
    std::vector<std::uint8_t> wide(batch.Size(), 0);
    threads->ForEachOnSlots(ends.size(), [&](unsigned slot, std::size_t task) {
      Builder& builder = *builders.at(slot);
      for (std::size_t m = task == 0 ? 0 : ends[task - 1]; m < ends[task]; ++m) {
        if (split[m] == 0 && !MakeMesh(slot, batch, m)) wide[m] = 1;
      }
      ReleaseFaces(builder, 0, 0);
      // This thread may make no polygon again for long.
      PolygonMemory::LetGoOfThreadSlab();
    });
    // A mesh whose elements lie farther apart than a share is made alone,
    // with room for the whole model.
    if (std::find(wide.begin(), wide.end(), 1) != wide.end()) {
      follow(*builders[0], 1);
      for (std::size_t m = 0; m < batch.Size(); ++m) {
        if (wide[m] != 0) MakeMesh(0, batch, m);
      }
    }
  }
  for (std::size_t m = 0; m < batch.Size(); ++m) {
    if (split[m] != 0) MakeMeshInRanges(*threads, batch, m);
  }
  ReleaseFaces(*builders[0], 0, 0);
  // The lists are complete: their elements stay where they are.
  for (OBJMeshBatch::Mesh& planned : batch.meshes) {
    const Builder& builder = *builders[planned.builder];
    const auto slice = [](const std::vector<std::int32_t>& from, const OBJMeshBatch::Range& range) {
      return std::span<const std::int32_t>(from.data() + range.first, range.end - range.first);
    };
    planned.sources = {slice(builder.positions, planned.positions), slice(builder.normals, planned.normals),
                       slice(builder.textureVertices, planned.textureVertices)};
  }
}

void OBJMeshAssembler::HandOverSources(OBJSharedCoordinates& shared) {
  for (const std::unique_ptr<Builder>& builder : builders) {
    shared.Keep(std::move(builder->positions), std::move(builder->normals), std::move(builder->textureVertices));
  }
}

bool OBJMeshAssembler::MakeMesh(unsigned builderIndex, OBJMeshBatch& batch, std::size_t m) {
  Builder& builder = *builders.at(builderIndex);
  OBJMeshBatch::Mesh& planned = batch.meshes[m];
  OBJMeshContent& mesh = planned.content;
  const std::size_t runsFirst = m == 0 ? 0 : batch.meshes[m - 1].runsEnd;
  const std::size_t listsFirst = m == 0 ? 0 : batch.meshes[m - 1].listsEnd;
  // One reservation for the whole mesh: growing it run by run would copy the
  // polygons once per run.
  mesh.polygons.reserve(planned.faceCount);
  const std::size_t namesFirst = builder.names.size();
  const std::size_t texturesFirst = builder.textureVertices.size();
  bool triangles = true;
  NameCursor names;
  names.runsFirst = namesFirst;
  names.hint = builder.nameHint;
  bool made = true;
  for (std::size_t r = runsFirst; made && r < planned.runsEnd; ++r) {
    made = AddRun(builder, mesh, batch.runs[r].faces, texturesFirst, triangles, names);
  }
  if (!made) {
    mesh.polygons.clear();
    mesh.faceSegments.clear();
    builder.names.resize(namesFirst);
    builder.textureVertices.resize(texturesFirst);
    builder.maps.positionMap.Clear();
    builder.maps.normalMap.Clear();
    builder.maps.textureMap.Clear();
    return false;
  }
  builder.nameHint = names.hint;
  mesh.allTriangles = triangles ? 1 : 0;
  planned.builder = builderIndex;
  planned.names = {namesFirst, builder.names.size()};
  builder.entries.StartMesh(mesh);
  std::uint32_t polygon = 0;
  for (std::size_t n = namesFirst; n < builder.names.size(); ++n) {
    builder.entries.AssignRunStyle(polygon, builder.names[n].polygons, builder.names[n].name);
    polygon += builder.names[n].polygons;
  }
  planned.made = std::make_unique<OBJPolygonMesh>(std::move(mesh));
  planned.textureVertices = {texturesFirst, builder.textureVertices.size()};
  const auto take = [](OBJIndexMap& map, std::vector<std::int32_t>& to, OBJMeshBatch::Range& range) {
    range.first = to.size();
    to.insert(to.end(), map.Entered().begin(), map.Entered().end());
    range.end = to.size();
    // Each mesh numbers its elements from 0: clearing costs only what this
    // one entered.
    map.Clear();
  };
  take(builder.maps.positionMap, builder.positions, planned.positions);
  take(builder.maps.normalMap, builder.normals, planned.normals);
  // What no other mesh reads goes soon, so that faces and polygons never
  // peak together.
  for (std::size_t r = runsFirst; r < planned.runsEnd; ++r) {
    const OBJMeshBatch::Run& run = batch.runs[r];
    if (!run.releaseFaces || run.faces.faceIndices.empty()) continue;
    const auto first = static_cast<std::size_t>(run.faces.faceIndices.front());
    ReleaseFaces(builder, first, first + run.faces.faceIndices.size());
  }
  for (std::size_t l = listsFirst; l < planned.listsEnd; ++l) ReleaseMemory(*batch.lists[l]);
  return true;
}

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
  FirstUse positions(model.positions.size());
  FirstUse normals(model.normals.size());
  FirstUse textures(oneRun ? model.textureVertices.size() : 0);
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
  builder.positions.reserve(used[0]);
  builder.normals.reserve(used[1]);
  builder.textureVertices.reserve(used[2]);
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
  mesh.polygons.resize(faceCount);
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
    if (runs[run].faces.makeFaceSegment && runMade[run] != 0) {
      PolygonIndexSet polygons;
      for (std::size_t polygon = made; polygon < made + runMade[run]; ++polygon) {
        polygons.Add(NumericConverter::SizeToULong(polygon));
      }
      FaceSegmentInfo segment;
      segment.SetPolygonIndexSet(polygons);
      mesh.faceSegments.push_back(segment);
    }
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
  for (std::size_t l = m == 0 ? 0 : batch.meshes[m - 1].listsEnd; l < planned.listsEnd; ++l) {
    ReleaseMemory(*batch.lists[l]);
  }
}

void OBJMeshAssembler::ReleaseFaces(Builder& builder, std::size_t first, std::size_t end) noexcept {
  // Runs that follow on are given back together, a few pages at a time: each
  // release costs the system a round of every thread's address translations.
  if (first != end && first == builder.releaseEnd && end - builder.releaseFirst < kReleaseStep) {
    builder.releaseEnd = end;
    return;
  }
  // Their pages, once whole, become polygon slabs: memory written already.
  model.faces.ReleaseFaces(builder.releaseFirst, builder.releaseEnd, PolygonMemory::AdoptSlabMemory);
  builder.releaseFirst = first;
  builder.releaseEnd = end;
}

OBJMeshSources OBJMeshAssembler::StyleMesh(OBJMeshBatch& batch, std::size_t m) {
  const OBJMeshBatch::Mesh& planned = batch.meshes[m];
  const Builder& builder = *builders.at(planned.builder);
  for (std::size_t n = planned.names.first; n < planned.names.end; ++n) styler.CreateOnFirstUse(builder.names[n].name);
  return planned.sources;
}

bool OBJMeshAssembler::AddRun(Builder& builder, OBJMeshContent& mesh, const OBJFaceRun& faces,
                              std::size_t texturesFirst, bool& triangles, NameCursor& names) {
  const std::size_t firstPolygon = mesh.polygons.size();
  OBJIndexMap& textureMap = builder.maps.textureMap;
  // Corners are entered as their polygon is made: the mesh numbers its
  // elements in order of first use, in a single pass over the corners.
  const std::size_t textureBase = builder.textureVertices.size() - texturesFirst;
  PolygonMaker maker;
  for (const std::int32_t face : faces.faceIndices) {
    if (face < 0 || static_cast<std::size_t>(face) >= model.faces.size()) continue;
    AddEnteredFace(builder, maker, mesh, static_cast<std::uint32_t>(face), textureBase, triangles, names);
    if (builder.Overflowed()) return false;
  }
  builder.textureVertices.insert(builder.textureVertices.end(), textureMap.Entered().begin(),
                                 textureMap.Entered().end());
  textureMap.Clear();

  if (faces.makeFaceSegment && mesh.polygons.size() > firstPolygon) {
    PolygonIndexSet polygons;
    for (std::size_t polygon = firstPolygon; polygon < mesh.polygons.size(); ++polygon) {
      polygons.Add(NumericConverter::SizeToULong(polygon));
    }
    FaceSegmentInfo segment;
    segment.SetPolygonIndexSet(polygons);
    mesh.faceSegments.push_back(segment);
  }
  return true;
}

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

void OBJMeshAssembler::AddFileFaces(std::uint32_t first, std::uint32_t end, const FileCounts& counts,
                                    PolygonMaker& maker, NameCursor& names) {
  OBJMeshContent& mesh = *content;
  for (std::uint32_t face = first; face < end;) {
    // The polygons of a run of faces of one material take their style entry
    // together.
    std::uint32_t runEnd = end;
    std::uint32_t name = OBJFaceMaterials::kNoName;
    if (styler.HasMaterials()) {
      name = model.faceMaterials.NameIndex(face, names.first, names.end, names.hint);
      runEnd = std::min(end, names.end);
    }
    const std::size_t before = mesh.polygons.size();
    if (corners.notes != nullptr) {
      for (; face < runEnd; ++face) {
        Polygon polygon = MakeFilePolygon<true>(face, counts, maker, corners.notes, allTriangles);
        if (polygon) mesh.polygons.push_back(std::move(polygon));
      }
    } else {
      for (; face < runEnd; ++face) {
        Polygon polygon = MakeFilePolygon<false>(face, counts, maker, nullptr, allTriangles);
        if (polygon) mesh.polygons.push_back(std::move(polygon));
      }
    }
    const auto made = static_cast<std::uint32_t>(mesh.polygons.size() - before);
    if (made != 0) styler.AssignRunStyle(static_cast<std::uint32_t>(before), made, name);
  }
}

template <bool kNoted>
inline OBJMeshAssembler::Polygon OBJMeshAssembler::MakeFilePolygon(std::uint32_t faceIndex, const FileCounts& counts,
                                                                   PolygonMaker& maker, DiagnosticLog* notes,
                                                                   bool& triangles) {
  const OBJFaceList::Face face = model.faces[faceIndex];
  const auto cornerCount = static_cast<std::uint32_t>(face.size());
  maker.Start(cornerCount);
  // Most faces keep every corner: copied in one pass that decides once per
  // face, not per corner, whether anything is left out.
  std::uint32_t* const positions = maker.Vertices();
  std::uint32_t* const normals = maker.Normals();
  std::uint32_t* const textures = maker.TextureVertices();
  // The largest index of each kind tells whether one is out of range.
  std::uint32_t largestPosition = 0;
  std::uint32_t largestNormal = 0;
  std::uint32_t largestTexture = 0;
  std::uint32_t repeated = 0;
  std::uint32_t previous = kUnresolved;  // designates no vertex
  for (std::uint32_t c = 0; c < cornerCount; ++c) {
    const auto position = static_cast<std::uint32_t>(face[c].position);
    const auto normal = static_cast<std::uint32_t>(face[c].normal);
    const auto texture = static_cast<std::uint32_t>(face[c].texture);
    largestPosition = std::max(largestPosition, position);
    largestNormal = std::max(largestNormal, normal);
    largestTexture = std::max(largestTexture, texture);
    repeated |= static_cast<std::uint32_t>(position == previous);
    positions[c] = position;
    normals[c] = normal;
    textures[c] = texture;
    previous = position;
  }
  if (cornerCount < 3 || largestPosition >= counts.positionBound || repeated != 0 ||
      positions[cornerCount - 1] == positions[0]) {
    return MakeFilePolygonCarefully(faceIndex, counts, maker, notes, triangles);
  }
  const bool normalsMissing = largestNormal >= counts.normalBound;
  const bool texturesMissing = largestTexture >= counts.textureBound;
  // A face that gives up normals or texture coordinates the model has may
  // lose some written: the careful path tells.
  if (kNoted && ((normalsMissing && counts.normals != 0) || (texturesMissing && counts.textureVertices != 0)))
      [[unlikely]] {
    return MakeFilePolygonCarefully(faceIndex, counts, maker, notes, triangles);
  }
  if (cornerCount >= 4) triangles = false;
  return Polygon(maker.Finish(cornerCount, counts.normals != 0 && !normalsMissing,
                              counts.textureVertices != 0 && !texturesMissing));
}

OBJMeshAssembler::Polygon OBJMeshAssembler::MakeFilePolygonCarefully(std::uint32_t faceIndex, const FileCounts& counts,
                                                                     PolygonMaker& maker, DiagnosticLog* notes,
                                                                     bool& triangles) {
  const OBJFaceList::Face face = model.faces[faceIndex];
  std::uint32_t* const positions = maker.Vertices();
  std::uint32_t* const normals = maker.Normals();
  std::uint32_t* const textures = maker.TextureVertices();
  KeptCorners kept;
  std::size_t repeats = 0;
  for (const OBJFaceVertex& corner : face) {
    const auto position = static_cast<std::uint32_t>(corner.position);
    // Left out: a corner that designates no vertex, such as the "#" of a
    // comment behind a face, or an index past the last vertex.
    if (position >= counts.positionBound) continue;
    // Degenerate edges from repeated consecutive corners are dropped.
    if (kept.count > 0 && positions[kept.count - 1] == position) {
      ++repeats;
      continue;
    }
    const auto normal = static_cast<std::uint32_t>(corner.normal);
    const auto texture = static_cast<std::uint32_t>(corner.texture);
    const bool normalMissing = normal >= counts.normalBound;
    const bool textureMissing = texture >= counts.textureBound;
    positions[kept.count] = position;
    normals[kept.count] = normalMissing ? kUnresolved : normal;
    textures[kept.count] = textureMissing ? kUnresolved : texture;
    kept.normalsMissing |= normalMissing;
    kept.texturesMissing |= textureMissing;
    ++kept.count;
  }
  // The corner that closes the loop on the first is the first again.
  if (kept.count >= 2 && positions[kept.count - 1] == positions[0]) {
    --kept.count;
    ++repeats;
    kept.normalsMissing = std::find(normals, normals + kept.count, kUnresolved) != normals + kept.count;
    kept.texturesMissing = std::find(textures, textures + kept.count, kUnresolved) != textures + kept.count;
  }
  if (repeats != 0 && notes != nullptr) {
    try {
      notes->Note(DiagnosticKind::kRepeatedCornersDropped, 0, diagnostics->LineOfFace(faceIndex), [&] {
        return "face with " + Counted(repeats, "corner", "corners") +
               " repeating the one before; the repeats are dropped";
      });
    } catch (...) {
      maker.Abandon();  // or its slab would never be freed
      throw;
    }
  }
  return FinishPolygon(faceIndex, maker, kept, counts.normals != 0, counts.textureVertices != 0, notes, triangles);
}

void OBJMeshAssembler::AddEnteredFace(Builder& builder, PolygonMaker& maker, OBJMeshContent& mesh,
                                      std::uint32_t faceIndex, std::size_t textureBase, bool& triangles,
                                      NameCursor& names) {
  const OBJFaceList::Face face = model.faces[faceIndex];
  OBJIndexMaps& maps = builder.maps;
  maker.Start(static_cast<std::uint32_t>(face.size()));
  std::uint32_t* const positions = maker.Vertices();
  std::uint32_t* const normals = maker.Normals();
  std::uint32_t* const textures = maker.TextureVertices();
  // A kind of which the model has none is not looked up.
  const bool normalsToEnter = maps.normalMap.Size() != 0;
  const bool texturesToEnter = maps.textureMap.Size() != 0;
  KeptCorners kept;
  try {
    for (const OBJFaceVertex& corner : face) {
      // A corner whose position designates no vertex (an unreadable word, or
      // an index past the last vertex) is left out of its polygon, and so are
      // its normal and texture vertex; the others are entered even when their
      // face ends with fewer than 3 corners.
      const std::uint32_t position = maps.positionMap.FindOrEnter(corner.position, 0);
      if (position == kUnresolved) continue;
      positions[kept.count] = position;
      normals[kept.count] = normalsToEnter ? maps.normalMap.FindOrEnter(corner.normal, 0) : kUnresolved;
      textures[kept.count] = texturesToEnter ? maps.textureMap.FindOrEnter(corner.texture, textureBase) : kUnresolved;
      kept.normalsMissing |= normals[kept.count] == kUnresolved;
      kept.texturesMissing |= textures[kept.count] == kUnresolved;
      ++kept.count;
    }
  } catch (...) {
    maker.Abandon();
    throw;
  }
  // Whether the polygon takes normals and texture vertices is decided on the
  // corners it keeps.
  Polygon polygon = FinishPolygon(faceIndex, maker, kept, true, true, builder.corners.notes, triangles);
  if (!polygon) return;
  mesh.polygons.push_back(std::move(polygon));
  if (styler.HasMaterials()) CountName(builder.names, names, faceIndex);
}

OBJMeshAssembler::Polygon OBJMeshAssembler::FinishNotedPolygon(std::uint32_t faceIndex, PolygonMaker& maker,
                                                               KeptCorners kept, bool hasNormals,
                                                               bool hasTextureVertices, DiagnosticLog* notes,
                                                               bool& triangles) {
  const bool usesNormals = hasNormals && !kept.normalsMissing;
  const bool usesTextureVertices = hasTextureVertices && !kept.texturesMissing;
  if (kept.count < 3) {
    maker.Abandon();
    if (notes != nullptr) NoteTooFewCorners(faceIndex, *notes, kept.count);
    return nullptr;
  }
  if (kept.count >= 4) triangles = false;
  // What a face loses is seen before its polygon drops the indices.
  const auto lost = [&](bool has, bool uses, const std::uint32_t* indices) {
    return has && !uses && std::find_if(indices, indices + kept.count, [](std::uint32_t index) {
                             return index != kUnresolved;
                           }) != indices + kept.count;
  };
  const bool normalsLost = notes != nullptr && lost(hasNormals, usesNormals, maker.Normals());
  const bool texturesLost = notes != nullptr && lost(hasTextureVertices, usesTextureVertices, maker.TextureVertices());
  Polygon polygon(maker.Finish(kept.count, usesNormals, usesTextureVertices));
  if (normalsLost || texturesLost) NoteLost(faceIndex, *notes, normalsLost, texturesLost);
  return polygon;
}

void OBJMeshAssembler::NoteTooFewCorners(std::uint32_t faceIndex, DiagnosticLog& notes, std::uint32_t kept) {
  notes.Note(DiagnosticKind::kFaceTooFewCorners, 0, diagnostics->LineOfFace(faceIndex), [&] {
    return "face left with " + std::to_string(kept) + " of its " +
           Counted(model.faces[faceIndex].size(), "corner", "corners") +
           "; at least 3 are needed, the face is left out";
  });
}

// A face none of whose corners has one was written without: nothing is lost.
void OBJMeshAssembler::NoteLost(std::uint32_t faceIndex, DiagnosticLog& notes, bool normals, bool textureVertices) {
  const std::uint64_t line = diagnostics->LineOfFace(faceIndex);
  if (normals) {
    notes.Note(DiagnosticKind::kNormalsGivenUp, 0, line,
               [] { return std::string("face whose corners do not all have a normal; its polygon has none"); });
  }
  if (textureVertices) {
    notes.Note(DiagnosticKind::kTexturesGivenUp, 0, line, [] {
      return std::string("face whose corners do not all have texture coordinates; its polygon has none");
    });
  }
}

}  // namespace Ovrin

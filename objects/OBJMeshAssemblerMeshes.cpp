#include "objects/OBJMeshAssembler.h"

// Group and object meshes: planned in batches, made one by one on the
// threads, their coordinates shared once the batch is made.

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

#include "framework/MeshTextureVertex2D.h"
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

class SlabHelpOff {
 public:
  SlabHelpOff() noexcept : before(PolygonMemory::SetHelper(nullptr)) {}
  ~SlabHelpOff() { PolygonMemory::SetHelper(before); }
  SlabHelpOff(const SlabHelpOff&) = delete;
  SlabHelpOff& operator=(const SlabHelpOff&) = delete;

 private:
  PolygonMemory::Helper* before;
};

class GiveBackUsed {
 public:
  GiveBackUsed(PageGiveBack*& where, PageGiveBack& used) noexcept : at(where) { at = &used; }
  ~GiveBackUsed() { at = nullptr; }
  GiveBackUsed(const GiveBackUsed&) = delete;
  GiveBackUsed& operator=(const GiveBackUsed&) = delete;

 private:
  PageGiveBack*& at;
};

}  // namespace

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
  // One thread waits for no other to finish with a page. The pages that
  // the threads give back as they end a batch wait as adopted ones, taken
  // only by the next batch, or none: on top of the batch's peak.
  facePagesMakeSlabs = slots == 1 || FacePagesMakeSlabs(slots, model.faces.CornerCount() * sizeof(OBJFaceVertex),
                                                        PolygonMemory::kMostAdoptedSlabMemory);
  while (builders.size() < slots) builders.push_back(std::make_unique<Builder>(styler));
  // With threads, the ends of faces go back in longer steps than their
  // corners; one thread gives them back together.
  const auto step = [&](std::uint32_t full) {
    if (slots <= kThreadsAtFullReleaseSteps) return full;
    return std::max(kLeastReleaseStep,
                    static_cast<std::uint32_t>(std::uint64_t{full} * kThreadsAtFullReleaseSteps / slots));
  };
  for (const std::unique_ptr<Builder>& builder : builders) {
    builder->cornerSpans.SetStep(step(kReleaseStep));
    builder->endSpans.SetStep(slots == 1 ? 0 : step(kBatchEndsReleaseStep));
  }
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
    builder.roomForAll = share == 1;
  };
  // The lists of elements used get room for about a thread's share of the
  // batch at once, so that they are not copied as they grow: that leaves
  // holes in the threads' heaps that outlive the import, and with one thread
  // it faults in twice the pages the lists take.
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
    // A mesh made over ranges of its faces sizes builder 0's lists itself.
    if (atOnce || threads == nullptr || threads->Count() < 2) {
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
    // The face lists read go back as the meshes are made, 256 KiB at a time,
    // up to the first mesh made later over ranges.
    constexpr std::size_t kListFacesReleased = std::size_t{1} << 16;
    bool listsHeld = false;
    for (std::size_t m = 0; m < batch.Size(); ++m) {
      if (split[m] == 0) MakeMesh(0, batch, m);
      listsHeld |= split[m] != 0;
      if (!listsHeld) batch.ReleaseOwnLists(m + 1, kListFacesReleased);
    }
  } else {
    // The threads take runs of consecutive meshes, several runs per thread,
    // so that they end together and a thousand small meshes cost no
    // thousand steps.
    const std::size_t least = std::max<std::size_t>(1, batch.FaceCount() / (std::size_t{slots} * 8));
    std::vector<std::size_t> ends;
    for (std::size_t m = 0, faces = 0; m < batch.Size(); ++m) {
      faces += batch.meshes[m].faceCount;
      if (faces >= least || m + 1 == batch.Size()) {
        ends.push_back(m + 1);
        faces = 0;
      }
    }
    // One task a thread, taking runs until none is left: a thread lets go of
    // its slab once, not after each run, where the rest of a slab faulted in
    // for nothing cost more than the runs' uneven ends. Each takes the runs
    // of a row of its own, so that the faces it gives back follow on and go
    // back in few steps: each step stops every thread of the process to
    // flush its address translations. Pages that become slabs go only when
    // whole, and rows would hold those at their borders until the batch
    // ends: then the runs are taken in order.
    WorkThreads::PieceRows rows(ends.size(), facePagesMakeSlabs ? 1 : slots);
    // The lists that outlive the batch are carved from one block: a
    // worker's heap grows a page at a time, each step a system call that
    // holds up every thread's page faults, and a list reserved on this
    // thread's heap faults a page in while the others wait. The block goes
    // once every mesh of the batch has.
    const bool styles = styler.HasMaterials();
    std::size_t listBytes = 0;
    for (const OBJMeshBatch::Mesh& planned : batch.meshes) {
      listBytes += CarvedBlock::RoomFor(planned.faceCount * sizeof(OBJMeshContent::Polygons::value_type));
      if (styles) listBytes += CarvedBlock::RoomFor(planned.faceCount * sizeof(std::uint32_t));
    }
    const CarvedBlock::Held lists = CarvedBlock::Make(listBytes);
    for (OBJMeshBatch::Mesh& planned : batch.meshes) {
      OBJMeshContent& made = planned.content;
      made.polygons = OBJMeshContent::Polygons(OBJMeshContent::Polygons::allocator_type(lists.get()));
      made.polygons.reserve(planned.faceCount);
      if (!styles) continue;
      made.polygonStyleIndices =
          OBJMeshContent::StyleEntries(OBJMeshContent::StyleEntries::allocator_type(lists.get()));
      made.polygonStyleIndices.reserve(planned.faceCount);
    }
    std::vector<std::uint8_t> wide(batch.Size(), 0);
    {
      // This thread makes only its share here: a slab made ready for it ahead
      // would wait, faulted in, on top of the batch's peak.
      const SlabHelpOff helpOff;
      // The threads give their faces back together, a few steps' worth at a
      // time: each call stops them all.
      PageGiveBack together(kGatheredReleaseBytes);
      const GiveBackUsed used(giveBack, together);
      threads->ForEachOnSlots(slots, [&](unsigned slot, std::size_t piece) {
        Builder& builder = *builders.at(slot);
        // The lists of a mesh made again alone, or later over ranges, stay.
        OBJMeshBatch::ListGiveBack ownLists(batch, kReleaseStep, &together);
        for (std::size_t task = rows.Take(piece); task < ends.size(); task = rows.Take(piece)) {
          for (std::size_t m = task == 0 ? 0 : ends[task - 1]; m < ends[task]; ++m) {
            if (split[m] != 0) continue;
            if (MakeMesh(slot, batch, m)) {
              ownLists.Made(m);
            } else {
              wide[m] = 1;
            }
          }
        }
        ownLists.Flush();
        ReleaseFaces(builder, 0, 0);
        together.Flush();
        // This thread may make no polygon again for long.
        PolygonMemory::LetGoOfThreadSlab();
      });
    }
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
  batch.ReleaseOwnLists();
  // The lists are complete: their elements stay where they are.
  for (OBJMeshBatch::Mesh& planned : batch.meshes) {
    const Builder& builder = *builders[planned.builder];
    const auto slice = [](const std::vector<std::int32_t>& from, const OBJMeshBatch::Range& range) {
      return std::span<const std::int32_t>(from.data() + range.first, range.end - range.first);
    };
    const std::span<const std::int32_t> positions = slice(builder.positions, planned.positions);
    planned.sources = {positions, planned.normalsArePositions ? positions : slice(builder.normals, planned.normals),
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
  builder.normalsFollow = builder.maps.normalMap.Size() >= builder.maps.positionMap.Size();
  for (std::size_t r = runsFirst; made && r < planned.runsEnd; ++r) {
    made = AddRun(builder, mesh, batch.runs[r].faces, texturesFirst, triangles, names,
                  builder.roomForAll && batch.runs[r].releaseFaces);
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
  // Most files give a corner's normal the index of its position: the mesh
  // then keeps one list for both until its coordinates are shared.
  const std::vector<std::int32_t>& normals = builder.maps.normalMap.Entered();
  planned.normalsArePositions = builder.normalsFollow || std::equal(normals.begin(), normals.end(),
                                                                    builder.positions.data() + planned.positions.first,
                                                                    builder.positions.data() + planned.positions.end);
  if (planned.normalsArePositions) {
    builder.maps.normalMap.Clear();
  } else {
    take(builder.maps.normalMap, builder.normals, planned.normals);
  }
  // What no other mesh reads goes soon, so that faces and polygons never
  // peak together.
  for (std::size_t r = runsFirst; r < planned.runsEnd; ++r) {
    const OBJMeshBatch::Run& run = batch.runs[r];
    if (!run.releaseFaces || run.faces.faceIndices.empty() || builder.roomForAll) continue;
    const auto first = static_cast<std::size_t>(run.faces.faceIndices.front());
    ReleaseFaces(builder, first, first + run.faces.faceIndices.size());
  }
  return true;
}

void OBJMeshAssembler::ReleaseFaces(Builder& builder, std::size_t first, std::size_t end) noexcept {
  const OBJReleaseSpans::Span read{first, end};
  const OBJReleaseSpans::Span gone = read.Empty() ? builder.cornerSpans.Flush() : builder.cornerSpans.Add(read);
  // Their pages, once whole, become polygon slabs: memory written already.
  model.faces.ReleaseCorners(gone.first, gone.end, facePagesMakeSlabs ? PolygonMemory::AdoptSlabMemory : nullptr,
                             giveBack);
  // Their ends, a tenth of the bytes, go back in longer spans.
  const OBJReleaseSpans::Span ends = builder.endSpans.Add(gone);
  model.faces.ReleaseEnds(ends.first, ends.end, giveBack);
  if (read.Empty()) {
    const OBJReleaseSpans::Span rest = builder.endSpans.Flush();
    model.faces.ReleaseEnds(rest.first, rest.end, giveBack);
  }
}

OBJMeshSources OBJMeshAssembler::StyleMesh(OBJMeshBatch& batch, std::size_t m) {
  const OBJMeshBatch::Mesh& planned = batch.meshes[m];
  const Builder& builder = *builders.at(planned.builder);
  for (std::size_t n = planned.names.first; n < planned.names.end; ++n) styler.CreateOnFirstUse(builder.names[n].name);
  return planned.sources;
}

bool OBJMeshAssembler::AddRun(Builder& builder, OBJMeshContent& mesh, const OBJFaceRun& faces,
                              std::size_t texturesFirst, bool& triangles, NameCursor& names, bool releaseAsRead) {
  const std::size_t firstPolygon = mesh.polygons.size();
  OBJIndexMap& textureMap = builder.maps.textureMap;
  // Corners are entered as their polygon is made: the mesh numbers its
  // elements in order of first use, in a single pass over the corners.
  const std::size_t textureBase = builder.textureVertices.size() - texturesFirst;
  // A kind of which the model has none is not looked up.
  const bool normals = builder.maps.normalMap.Size() != 0;
  const bool textures = textureMap.Size() != 0;
  // A run that starts a mesh numbers its texture vertices as its positions
  // until a corner gives them different numbers.
  const OBJIndexMap& positionMap = builder.maps.positionMap;
  builder.texturesFollow = positionMap.IsEmpty() && textureMap.Size() >= positionMap.Size() &&
                           textureBase + positionMap.Size() <= std::size_t{0xFFFFFFFFu};
  const auto add = [&](std::span<const std::int32_t> part) {
    const auto kinds = [&](auto withNormals, auto withTextureVertices) {
      return AddEnteredFaces<decltype(withNormals)::value, decltype(withTextureVertices)::value>(
          builder, mesh, part, textureBase, triangles, names);
    };
    const std::true_type yes;
    const std::false_type no;
    return normals ? (textures ? kinds(yes, yes) : kinds(yes, no)) : (textures ? kinds(no, yes) : kinds(no, no));
  };
  const std::span<const std::int32_t> all = faces.faceIndices;
  if (!releaseAsRead) {
    if (!add(all)) return false;
  } else {
    // A step at a time, so that a mesh of the whole model never holds its
    // faces and its polygons at once.
    for (std::size_t first = 0; first < all.size(); first += kReleaseStep) {
      const std::span<const std::int32_t> part =
          all.subspan(first, std::min<std::size_t>(kReleaseStep, all.size() - first));
      if (!add(part)) return false;
      const auto face = static_cast<std::size_t>(part.front());
      ReleaseFaces(builder, face, face + part.size());
    }
  }
  const std::vector<std::int32_t>& entered = builder.texturesFollow ? positionMap.Entered() : textureMap.Entered();
  builder.textureVertices.insert(builder.textureVertices.end(), entered.begin(), entered.end());
  textureMap.Clear();

  if (faces.makeFaceSegment && mesh.polygons.size() > firstPolygon) {
    AddFaceSegment(mesh, firstPolygon, mesh.polygons.size() - firstPolygon);
  }
  return true;
}

template <OBJMeshAssembler::Corners kNormals, OBJMeshAssembler::Corners kTextureVertices>
inline OBJMeshAssembler::KeptCorners OBJMeshAssembler::EnterCorners(OBJIndexMaps& maps, OBJFaceList::Face face,
                                                                    std::uint32_t* const (&room)[3],
                                                                    std::size_t textureBase) {
  std::uint32_t* const positions = room[0];
  std::uint32_t* const normals = room[1];
  std::uint32_t* const textures = room[2];
  KeptCorners kept;
  kept.normalsMissing = kNormals == Corners::kNone;
  kept.texturesMissing = kTextureVertices == Corners::kNone;
  for (const OBJFaceVertex& corner : face) {
    // A corner whose position designates no vertex (an unreadable word, or
    // an index past the last vertex) is left out of its polygon, and so are
    // its normal and texture vertex; the others are entered even when their
    // face ends with fewer than 3 corners.
    const std::uint32_t position = maps.positionMap.FindOrEnter(corner.position, 0);
    if (position == kUnresolved) continue;
    std::uint32_t normal = kUnresolved;
    std::uint32_t texture = kUnresolved;
    if constexpr (kNormals == Corners::kPositions) normal = position;
    if constexpr (kNormals == Corners::kLookedUp) normal = maps.normalMap.FindOrEnter(corner.normal, 0);
    if constexpr (kTextureVertices == Corners::kPositions) texture = static_cast<std::uint32_t>(textureBase + position);
    if constexpr (kTextureVertices == Corners::kLookedUp) {
      texture = maps.textureMap.FindOrEnter(corner.texture, textureBase);
    }
    positions[kept.count] = position;
    normals[kept.count] = normal;
    textures[kept.count] = texture;
    if constexpr (kNormals == Corners::kLookedUp) kept.normalsMissing |= normal == kUnresolved;
    if constexpr (kTextureVertices == Corners::kLookedUp) kept.texturesMissing |= texture == kUnresolved;
    ++kept.count;
  }
  return kept;
}

template <bool kNormals, bool kTextureVertices>
bool OBJMeshAssembler::AddEnteredFaces(Builder& builder, OBJMeshContent& mesh, std::span<const std::int32_t> faces,
                                       std::size_t textureBase, bool& triangles, NameCursor& names) {
  OBJIndexMaps& maps = builder.maps;
  DiagnosticLog* const notes = builder.corners.notes;
  const bool materials = styler.HasMaterials();
  bool normalsFollow = kNormals && builder.normalsFollow;
  bool texturesFollow = kTextureVertices && builder.texturesFollow;
  PolygonMaker maker;
  for (const std::int32_t faceIndex : faces) {
    if (faceIndex < 0 || static_cast<std::size_t>(faceIndex) >= model.faces.size()) continue;
    const auto index = static_cast<std::uint32_t>(faceIndex);
    const OBJFaceList::Face face = model.faces[index];
    maker.Start(static_cast<std::uint32_t>(face.size()));
    KeptCorners kept;
    try {
      // A kind stops following before the face's positions are entered: its
      // map then enters the face's corners as any.
      if (normalsFollow || texturesFollow) {
        bool normalsDiffer = false;
        bool texturesDiffer = false;
        for (const OBJFaceVertex& corner : face) {
          normalsDiffer |= corner.normal != corner.position;
          texturesDiffer |= corner.texture != corner.position;
        }
        if (normalsFollow && normalsDiffer) {
          StopFollowing(maps.positionMap, maps.normalMap, 0);
          normalsFollow = false;
        }
        if (texturesFollow && texturesDiffer) {
          StopFollowing(maps.positionMap, maps.textureMap, textureBase);
          texturesFollow = false;
        }
      }
      std::uint32_t* const room[] = {maker.Vertices(), maker.Normals(), maker.TextureVertices()};
      constexpr Corners kNormalCorners = kNormals ? Corners::kLookedUp : Corners::kNone;
      constexpr Corners kTextureCorners = kTextureVertices ? Corners::kLookedUp : Corners::kNone;
      if (normalsFollow) {
        kept = texturesFollow ? EnterCorners<Corners::kPositions, Corners::kPositions>(maps, face, room, textureBase)
                              : EnterCorners<Corners::kPositions, kTextureCorners>(maps, face, room, textureBase);
      } else {
        kept = texturesFollow ? EnterCorners<kNormalCorners, Corners::kPositions>(maps, face, room, textureBase)
                              : EnterCorners<kNormalCorners, kTextureCorners>(maps, face, room, textureBase);
      }
    } catch (...) {
      maker.Abandon();
      throw;
    }
    // Whether the polygon takes normals and texture vertices is decided on
    // the corners it keeps.
    Polygon polygon = FinishPolygon(index, maker, kept, true, true, notes, triangles);
    if (polygon) {
      mesh.polygons.push_back(std::move(polygon));
      if (materials) CountName(builder.names, names, index);
    }
    if (builder.Overflowed()) return false;
  }
  builder.normalsFollow = normalsFollow;
  builder.texturesFollow = texturesFollow;
  return true;
}

void OBJMeshAssembler::StopFollowing(const OBJIndexMap& positions, OBJIndexMap& map, std::size_t base) {
  // In the order entered, each takes the next mesh index; past the map's
  // room it overflows, as it would have entered with the positions.
  for (const std::int32_t position : positions.Entered()) map.FindOrEnter(position, base);
}

}  // namespace Ovrin

#include "objects/OBJMeshAssembler.h"

// One very large group or object mesh made by the threads over ranges of
// its faces.

#include <algorithm>
#include <atomic>
#include <memory>
#include <type_traits>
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
  // Millions of slots, from the system as zeros: with faultIn their pages are
  // faulted in on all threads first, where every slot is written; without,
  // the pages of a kind that is never noted cost nothing.
  FirstUse(std::size_t elements, WorkThreads& threads, bool faultIn)
      : pages(elements * sizeof(std::uint32_t)),
        slots(reinterpret_cast<std::uint32_t*>(pages.get())),
        bound(Bound(elements)) {
    if (faultIn) threads.FaultIn({{pages.get(), elements * sizeof(std::uint32_t)}});
  }
  // A negative index wraps past the bound.
  bool InRange(std::int32_t index) const noexcept { return static_cast<std::uint32_t>(index) < bound; }
  // True when this call raised the element to rank: once for each rank
  // that does, at its range's first use of it.
  bool Note(std::int32_t index, std::uint32_t rank) noexcept {
    std::atomic_ref<std::uint32_t> slot(slots[static_cast<std::size_t>(index)]);
    std::uint32_t seen = slot.load(std::memory_order_relaxed);
    while (seen < rank) {
      if (slot.compare_exchange_weak(seen, rank, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  // Whether the range of rank uses it first, once every range has noted.
  bool First(std::int32_t index, std::uint32_t rank) const noexcept {
    return slots[static_cast<std::size_t>(index)] == rank;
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
  SystemPages pages;
  std::uint32_t* slots;
  std::uint32_t bound;
};

// The place of a range's faces from which a kind no longer takes the numbers
// of the corners' positions; kAlike while every face gives them.
constexpr std::size_t kAlike = ~std::size_t{0};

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
  // The places among the mesh's faces (as runPlace counts them) from which
  // normals, texture vertices, are noted: before them each face gave the kind
  // its positions' numbers.
  std::size_t normalsApart = kAlike;
  std::size_t texturesApart = kAlike;
};

// As MakeMesh makes it: the elements are numbered in order of first use in
// three passes over the ranges, which find the range that uses each first,
// number each range's own, and make the polygons with the numbers known.
// Each run numbers its texture vertices anew: a mesh of several runs takes
// ranges of whole runs, whose texture vertices each thread numbers alone.
// Normals (the texture vertices of a mesh of one run) that every corner
// gives its position's number are numbered as the positions and not looked
// up, as MakeMesh numbers them.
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
  // A kind may follow its positions when the model has as many of it; the
  // mesh's first face says whether it is likely to.
  const bool normalsMay = model.normals.size() >= model.positions.size();
  const bool texturesMay = oneRun && model.textureVertices.size() >= model.positions.size();
  bool normalsLikely = true;
  bool texturesLikely = true;
  for (const OBJMeshBatch::Run& run : runs) {
    if (run.faces.faceIndices.empty()) continue;
    const auto first = static_cast<std::size_t>(run.faces.faceIndices.front());
    if (first >= model.faces.size()) break;
    for (const OBJFaceVertex& corner : model.faces[static_cast<std::uint32_t>(first)]) {
      normalsLikely = normalsLikely && corner.normal == corner.position;
      texturesLikely = texturesLikely && corner.texture == corner.position;
    }
    break;
  }
  FirstUse positions(model.positions.size(), threads, true);
  FirstUse normals(model.normals.size(), threads, !(normalsMay && normalsLikely));
  FirstUse textures(oneRun ? model.textureVertices.size() : 0, threads, !(texturesMay && texturesLikely));
  const auto rank = [&](std::size_t r) { return static_cast<std::uint32_t>(rangeCount - r); };
  const FileCounts counts(model.positions.size(), model.normals.size(), model.textureVertices.size());
  // corner(position, normal, texture) for each corner kept, -1 for a normal
  // or texture vertex it lacks: one whose position designates no vertex is
  // left out with the rest of it.
  const auto eachCorner = [&](std::uint32_t face, auto&& corner) {
    // Read once a face: the slots written in between might be the bounds.
    const std::uint32_t positionBound = counts.positionBound;
    const std::uint32_t normalBound = counts.normalBound;
    const std::uint32_t textureBound = counts.textureBound;
    for (const OBJFaceVertex& c : model.faces[face]) {
      if (static_cast<std::uint32_t>(c.position) >= positionBound) continue;
      corner(c.position, static_cast<std::uint32_t>(c.normal) < normalBound ? c.normal : -1,
             static_cast<std::uint32_t>(c.texture) < textureBound ? c.texture : -1);
    }
  };
  // face(place, face) for the faces of each run, then ran(run, first, end)
  // for the run's faces [first, end) read; those from place stop on are left.
  const auto eachFace = [&](const MeshRange& range, auto&& face, auto&& ran, std::size_t stop = kAlike) {
    for (std::size_t run = range.runFirst; run < range.runEnd; ++run) {
      const std::span<const std::int32_t> faces = runs[run].faces.faceIndices;
      const std::size_t first = run == range.runFirst ? range.first : 0;
      if (stop <= runPlace[run] + first) return;
      const std::size_t end = std::min(run + 1 == range.runEnd ? range.end : faces.size(), stop - runPlace[run]);
      for (std::size_t f = first; f < end; ++f) {
        const std::int32_t index = faces[f];
        if (index < 0 || static_cast<std::size_t>(index) >= model.faces.size()) continue;
        face(runPlace[run] + f, static_cast<std::uint32_t>(index));
      }
      ran(run, first, end);
    }
  };
  const auto nothing = [](std::size_t, std::size_t, std::size_t) {};
  // Several runs number their texture vertices run by run, each range its
  // own runs, in its thread's map.
  const auto enterRunTextures = [&](OBJIndexMap& textureMap, std::int32_t texture) {
    if (!oneRun && texture >= 0) textureMap.FindOrEnter(texture, 0);
  };
  threads.ForEachOnSlots(rangeCount, [&](unsigned slot, std::size_t r) {
    MeshRange& range = ranges[r];
    OBJIndexMap& textureMap = builders[slot]->maps.textureMap;
    const std::uint32_t own = rank(r);
    bool normalsAlike = normalsMay;
    bool texturesAlike = texturesMay;
    eachFace(
        range,
        [&](std::size_t place, std::uint32_t face) {
          if (normalsAlike || texturesAlike) {
            // A kind that stops following is noted from this face on.
            bool normalsDiffer = false;
            bool texturesDiffer = false;
            eachCorner(face, [&](std::int32_t position, std::int32_t normal, std::int32_t texture) {
              if (positions.Note(position, own)) range.positions.push_back(position);
              enterRunTextures(textureMap, texture);
              normalsDiffer |= normal != position;
              texturesDiffer |= texture != position;
            });
            if (normalsAlike && normalsDiffer) {
              normalsAlike = false;
              range.normalsApart = place;
            }
            if (texturesAlike && texturesDiffer) {
              texturesAlike = false;
              range.texturesApart = place;
            }
            if (normalsAlike && (texturesAlike || !oneRun)) return;
            eachCorner(face, [&](std::int32_t, std::int32_t normal, std::int32_t texture) {
              if (!normalsAlike && normal >= 0) normals.Note(normal, own);
              if (oneRun && !texturesAlike && texture >= 0) textures.Note(texture, own);
            });
            return;
          }
          eachCorner(face, [&](std::int32_t position, std::int32_t normal, std::int32_t texture) {
            if (positions.Note(position, own)) range.positions.push_back(position);
            if (normal >= 0) normals.Note(normal, own);
            if (oneRun && texture >= 0) textures.Note(texture, own);
            enterRunTextures(textureMap, texture);
          });
        },
        [&](std::size_t, std::size_t, std::size_t) {
          if (oneRun) return;
          range.textureVertices.insert(range.textureVertices.end(), textureMap.Entered().begin(),
                                       textureMap.Entered().end());
          textureMap.Clear();
        });
  });
  const auto everyRange = [&](std::size_t MeshRange::*apart) {
    return std::all_of(ranges.begin(), ranges.end(), [&](const MeshRange& range) { return range.*apart == kAlike; });
  };
  const bool normalsFollow = normalsMay && everyRange(&MeshRange::normalsApart);
  const bool texturesFollow = texturesMay && everyRange(&MeshRange::texturesApart);
  // A kind that followed in some faces only is noted for those too.
  if ((normalsMay && !normalsFollow) || (texturesMay && !texturesFollow)) {
    threads.ForEach(rangeCount, [&](std::size_t r) {
      const MeshRange& range = ranges[r];
      const std::uint32_t own = rank(r);
      const std::size_t normalsEnd = normalsMay && !normalsFollow ? range.normalsApart : 0;
      const std::size_t texturesEnd = texturesMay && !texturesFollow ? range.texturesApart : 0;
      eachFace(
          range,
          [&](std::size_t place, std::uint32_t face) {
            eachCorner(face, [&](std::int32_t, std::int32_t normal, std::int32_t texture) {
              if (place < normalsEnd && normal >= 0) normals.Note(normal, own);
              if (place < texturesEnd && texture >= 0) textures.Note(texture, own);
            });
          },
          nothing, std::max(normalsEnd, texturesEnd));
    });
  }
  // The faces are read again only for a kind that is neither numbered as
  // the positions nor absent.
  const bool normalsClaimed = !normalsFollow && !model.normals.empty();
  const bool texturesClaimed = oneRun && !texturesFollow && !model.textureVertices.empty();
  threads.ForEach(rangeCount, [&](std::size_t r) {
    MeshRange& range = ranges[r];
    const std::uint32_t own = rank(r);
    // Of the positions this range raised to its rank, in order of its first
    // use, those no range ahead uses.
    std::erase_if(range.positions, [&](std::int32_t position) { return !positions.First(position, own); });
    if (!normalsClaimed && !texturesClaimed) return;
    eachFace(
        range,
        [&](std::size_t, std::uint32_t face) {
          eachCorner(face, [&](std::int32_t, std::int32_t normal, std::int32_t texture) {
            if (normalsClaimed && normal >= 0 && normals.Claim(normal, own)) range.normals.push_back(normal);
            if (texturesClaimed && texture >= 0 && textures.Claim(texture, own)) {
              range.textureVertices.push_back(texture);
            }
          });
        },
        nothing);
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
  // Texture vertices that follow are the positions' list again.
  if (texturesFollow) used[2] += used[0] - builder.positions.size();
  threads.FaultIn({WorkThreads::Reserve(builder.positions, used[0]), WorkThreads::Reserve(builder.normals, used[1]),
                   WorkThreads::Reserve(builder.textureVertices, used[2])});
  for (MeshRange& range : ranges) {
    range.positionBase = base(builder.positions, range.positions, planned.positions.first);
    range.normalBase = base(builder.normals, range.normals, planned.normals.first);
    range.textureBase = base(builder.textureVertices, range.textureVertices, planned.textureVertices.first);
  }
  planned.positions.end = builder.positions.size();
  planned.normalsArePositions = normalsFollow;
  if (texturesFollow) {
    builder.textureVertices.insert(builder.textureVertices.end(), builder.positions.data() + planned.positions.first,
                                   builder.positions.data() + builder.positions.size());
  }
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
  // Compiled for each kind that follows its positions or not.
  const auto makePolygons = [&](auto normalsFollowing, auto texturesFollowing) {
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
                const std::uint32_t number = positions[position];
                madePositions[kept.count] = number;
                if constexpr (decltype(normalsFollowing)::value) {
                  madeNormals[kept.count] = number;
                } else {
                  madeNormals[kept.count] = normal >= 0 ? normals[normal] : kUnresolved;
                  kept.normalsMissing |= normal < 0;
                }
                if constexpr (decltype(texturesFollowing)::value) {
                  madeTextures[kept.count] = number;
                } else {
                  madeTextures[kept.count] = texture < 0 ? kUnresolved
                                             : oneRun    ? textures[texture]
                                                         : textureMap.FindOrEnter(texture, textureBase);
                  kept.texturesMissing |= texture < 0;
                }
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
  };
  const std::true_type yes;
  const std::false_type no;
  if (normalsFollow) {
    texturesFollow ? makePolygons(yes, yes) : makePolygons(yes, no);
  } else {
    texturesFollow ? makePolygons(no, yes) : makePolygons(no, no);
  }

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

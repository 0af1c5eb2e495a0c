#include "objects/OBJMeshAssembler.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/MeshTextureVertex2D.h"
#include "framework/NumericConverter.h"
#include "framework/PolygonFactory.h"
#include "framework/PolygonIndexSet.h"
#include "framework/PolygonMemory.h"
#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"

namespace Ovrin {

namespace {

constexpr std::uint32_t kUnresolved = OBJIndexMap::kNone;
// The whole-file mesh gives its faces back this many at a time.
constexpr std::uint32_t kReleaseStep = 1u << 14;
// A range of faces a thread makes polygons of takes at least this many.
constexpr std::uint32_t kFacesPerRange = 1u << 15;

// An index in the model's own numbering counts when it designates one of
// count elements.
std::uint32_t InRangeOrUnresolved(std::int32_t index, std::size_t count) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < count ? static_cast<std::uint32_t>(index) : kUnresolved;
}

}  // namespace

OBJMeshAssembler::OBJMeshAssembler(OBJProducerImpl& importRun, OBJModelData& modelData,
                                   const MTLMaterialTable* materialTable, UTF16String folder, const OBJTreeIds* treeIds)
    : model(modelData), styler(importRun, modelData, materialTable, std::move(folder), treeIds) {}

void OBJMeshAssembler::ReleaseScratch() noexcept {
  maps = OBJIndexMaps();
  styler.Release();
  ReleaseMemory(textureSources);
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
  ReserveOnHugePages(mesh.polygons, faceCount);
  const FileCounts counts{mesh.positions.size(), mesh.normals.size(),
                          mesh.textureVertexSets.empty() ? 0 : mesh.textureVertexSets.front()->VertexCount()};
  const std::uint32_t forced = WorkThreads::ForcedFacesPerRange();
  const std::uint32_t facesPerRange = forced != 0 ? forced : kFacesPerRange;
  if (threads != nullptr && threads->Count() > 1 && faceCount >= 2 * std::uint64_t{facesPerRange}) {
    AssembleFileInRanges(*threads, faceCount, facesPerRange, counts);
  } else {
    // The faces are read once, in order: the pages of those behind become
    // the slabs of the polygons, so that the two never peak together and
    // the polygons fault in little memory of their own.
    for (std::uint32_t first = 0, end = 0; first < faceCount; first = end) {
      end = first + std::min(kReleaseStep, faceCount - first);
      AddFileFaces(first, end, counts);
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
  mesh.polygons.resize(faceCount);
  threads.ForEach(rangeCount, [&](std::size_t r) {
    FileRange& range = ranges[r];
    range.first = static_cast<std::uint32_t>(std::uint64_t{faceCount} * r / rangeCount);
    range.end = static_cast<std::uint32_t>(std::uint64_t{faceCount} * (r + 1) / rangeCount);
    CornerScratch scratch;
    if (diagnostics != nullptr) {
      range.notes = std::make_unique<DiagnosticLog>(diagnostics->Branch());
      scratch.notes = range.notes.get();
    }
    std::uint32_t runFirst = 0;
    std::uint32_t runEnd = 0;
    std::uint32_t runName = OBJFaceMaterials::kNoName;
    for (std::uint32_t first = range.first, end = 0; first < range.end; first = end) {
      end = first + std::min(kReleaseStep, range.end - first);
      for (std::uint32_t face = first; face < end; ++face) {
        Polygon polygon = MakeFilePolygon(face, counts, scratch, range.triangles);
        if (!polygon) continue;
        mesh.polygons[face] = std::move(polygon);
        ++range.made;
        if (!styler.HasMaterials()) continue;
        if (face < runFirst || face >= runEnd) runName = model.faceMaterials.NameIndex(face, runFirst, runEnd);
        if (!range.names.empty() && range.names.back().name == runName) {
          ++range.names.back().polygons;
        } else {
          range.names.push_back({1, runName});
        }
      }
      // Given back at once: pages handed over only once every range reading
      // them is done would raise the peak by a page or two per thread, for
      // no time saved.
      model.faces.ReleaseFaces(first, end);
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
  if (total < faceCount) {
    auto kept = mesh.polygons.begin();
    for (auto& polygon : mesh.polygons) {
      if (polygon) *kept++ = std::move(polygon);
    }
    mesh.polygons.resize(total);
  }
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
  ReserveOnHugePages(mesh.polygonStyleIndices, total);
  mesh.polygonStyleIndices.resize(styledEnd);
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

void OBJMeshAssembler::StartMesh(OBJMeshContent& mesh, std::size_t faceCount) {
  content = &mesh;
  allTriangles = true;
  styler.StartMesh(mesh);
  // Each mesh numbers its elements from 0: clearing costs only what the
  // previous mesh entered.
  maps.positionMap.Clear();
  maps.normalMap.Clear();
  textureSources.clear();
  // One reservation for the whole mesh: growing it run by run would copy the
  // polygons once per run.
  ReserveOnHugePages(mesh.polygons, faceCount);
}

OBJMeshSources OBJMeshAssembler::FinishMesh() {
  content->allTriangles = allTriangles ? 1 : 0;
  content = nullptr;
  OBJMeshSources sources;
  sources.positions = maps.positionMap.TakeEntered();
  sources.normals = maps.normalMap.TakeEntered();
  // Exact size: the list lives to the end of the load.
  sources.textureVertices.assign(textureSources.begin(), textureSources.end());
  textureSources.clear();
  return sources;
}

void OBJMeshAssembler::AddFaces(const OBJFaceRun& faces) {
  OBJMeshContent& mesh = *content;
  const std::size_t firstPolygon = mesh.polygons.size();
  OBJIndexMap& textureMap = maps.textureMap;
  textureMap.Clear();
  // Maps made for another model (or none yet) are made anew for this one.
  if (maps.positionMap.Size() != model.positions.size()) maps.positionMap.Resize(model.positions.size());
  if (maps.normalMap.Size() != model.normals.size()) maps.normalMap.Resize(model.normals.size());
  if (textureMap.Size() != model.textureVertices.size()) textureMap.Resize(model.textureVertices.size());

  // Corners are entered as their polygon is made: the mesh numbers its
  // elements in order of first use, in a single pass over the corners.
  const std::size_t textureBase = textureSources.size();
  for (const std::int32_t face : faces.faceIndices) {
    if (face < 0 || static_cast<std::size_t>(face) >= model.faces.size()) continue;
    AddEnteredFace(static_cast<std::uint32_t>(face), textureBase);
  }
  textureSources.insert(textureSources.end(), textureMap.Entered().begin(), textureMap.Entered().end());

  if (faces.makeFaceSegment && mesh.polygons.size() > firstPolygon) {
    PolygonIndexSet polygons;
    for (std::size_t polygon = firstPolygon; polygon < mesh.polygons.size(); ++polygon) {
      polygons.Add(NumericConverter::SizeToULong(polygon));
    }
    FaceSegmentInfo segment;
    segment.SetPolygonIndexSet(polygons);
    mesh.faceSegments.push_back(segment);
  }
  textureMap.Clear();
}

void OBJMeshAssembler::CornerScratch::Reserve(std::size_t count) {
  if (positions.size() >= count) return;
  positions.resize(count);
  normals.resize(count);
  textures.resize(count);
}

void OBJMeshAssembler::AddFileFaces(std::uint32_t first, std::uint32_t end, const FileCounts& counts) {
  for (std::uint32_t faceIndex = first; faceIndex < end; ++faceIndex) {
    AddPolygon(faceIndex, MakeFilePolygon(faceIndex, counts, corners, allTriangles));
  }
}

OBJMeshAssembler::Polygon OBJMeshAssembler::MakeFilePolygon(std::uint32_t faceIndex, const FileCounts& counts,
                                                            CornerScratch& scratch, bool& triangles) {
  const OBJFaceList::Face face = model.faces[faceIndex];
  scratch.Reserve(face.size());
  std::uint32_t* const positions = scratch.positions.data();
  std::uint32_t* const normals = scratch.normals.data();
  std::uint32_t* const textures = scratch.textures.data();
  const bool hasNormals = counts.normals != 0;
  const bool hasTextureVertices = counts.textureVertices != 0;
  std::size_t kept = 0;
  std::size_t repeats = 0;
  for (const OBJFaceVertex& corner : face) {
    const std::uint32_t position = InRangeOrUnresolved(corner.position, counts.positions);
    // Left out: a corner that designates no vertex, such as the "#" of a
    // comment behind a face, or an index past the last vertex.
    if (position == kUnresolved) continue;
    // Degenerate edges from repeated consecutive corners are dropped.
    if (kept > 0 && positions[kept - 1] == position) {
      ++repeats;
      continue;
    }
    positions[kept] = position;
    if (hasNormals) normals[kept] = InRangeOrUnresolved(corner.normal, counts.normals);
    if (hasTextureVertices) textures[kept] = InRangeOrUnresolved(corner.texture, counts.textureVertices);
    ++kept;
  }
  // The corner that closes the loop on the first is the first again.
  if (kept >= 2 && positions[kept - 1] == positions[0]) {
    --kept;
    ++repeats;
  }
  if (repeats != 0 && scratch.notes != nullptr) {
    scratch.notes->Note(DiagnosticKind::kRepeatedCornersDropped, 0, diagnostics->LineOfFace(faceIndex), [&] {
      return "face with " + Counted(repeats, "corner", "corners") +
             " repeating the one before; the repeats are dropped";
    });
  }
  return MakePolygon(faceIndex, scratch, kept, hasNormals, hasTextureVertices, triangles);
}

void OBJMeshAssembler::AddEnteredFace(std::uint32_t faceIndex, std::size_t textureBase) {
  const OBJFaceList::Face face = model.faces[faceIndex];
  corners.Reserve(face.size());
  std::uint32_t* const positions = corners.positions.data();
  std::uint32_t* const normals = corners.normals.data();
  std::uint32_t* const textures = corners.textures.data();
  std::size_t kept = 0;
  for (const OBJFaceVertex& corner : face) {
    // A corner whose position designates no vertex (an unreadable word, or
    // an index past the last vertex) is left out of its polygon, and so are
    // its normal and texture vertex; the others are entered even when their
    // face ends with fewer than 3 corners.
    const std::uint32_t position = maps.positionMap.FindOrEnter(corner.position, 0);
    if (position == kUnresolved) continue;
    positions[kept] = position;
    normals[kept] = maps.normalMap.FindOrEnter(corner.normal, 0);
    textures[kept] = maps.textureMap.FindOrEnter(corner.texture, textureBase);
    ++kept;
  }
  // Whether the polygon takes normals and texture vertices is decided on the
  // corners it keeps.
  AddPolygon(faceIndex, MakePolygon(faceIndex, corners, kept, true, true, allTriangles));
}

OBJMeshAssembler::Polygon OBJMeshAssembler::MakePolygon(std::uint32_t faceIndex, const CornerScratch& scratch,
                                                        std::size_t kept, bool hasNormals, bool hasTextureVertices,
                                                        bool& triangles) {
  const std::uint32_t* const positions = scratch.positions.data();
  const std::uint32_t* const normals = scratch.normals.data();
  const std::uint32_t* const textures = scratch.textures.data();
  // Every corner kept must have a normal (a texture vertex) for the polygon to
  // take normals (texture vertices): a single corner without one would
  // otherwise hand the polygon an index that designates nothing.
  const auto allResolved = [kept](const std::uint32_t* indices) {
    return std::find(indices, indices + kept, kUnresolved) == indices + kept;
  };
  const bool usesNormals = hasNormals && allResolved(normals);
  const bool usesTextureVertices = hasTextureVertices && allResolved(textures);
  if (scratch.notes != nullptr &&
      (kept < 3 || usesNormals != hasNormals || usesTextureVertices != hasTextureVertices)) {
    NoteGivenUp(faceIndex, scratch, kept, hasNormals, usesNormals, hasTextureVertices, usesTextureVertices);
  }

  const std::uint32_t cornerCount = NumericConverter::SizeToUInt(kept);
  if (cornerCount < 3) return nullptr;
  if (cornerCount >= 4) triangles = false;

  return Polygon(PolygonFactory::CreateWithIndices(cornerCount, positions, usesNormals ? normals : nullptr,
                                                   usesTextureVertices ? textures : nullptr));
}

void OBJMeshAssembler::NoteGivenUp(std::uint32_t faceIndex, const CornerScratch& scratch, std::size_t kept,
                                   bool hasNormals, bool usesNormals, bool hasTextureVertices,
                                   bool usesTextureVertices) {
  const std::uint64_t line = diagnostics->LineOfFace(faceIndex);
  if (kept < 3) {
    scratch.notes->Note(DiagnosticKind::kFaceTooFewCorners, 0, line, [&] {
      return "face left with " + std::to_string(kept) + " of its " +
             Counted(model.faces[faceIndex].size(), "corner", "corners") +
             "; at least 3 are needed, the face is left out";
    });
    return;
  }
  // A face none of whose corners has one was written without: nothing is lost.
  const auto someResolved = [kept](const std::vector<std::uint32_t>& indices) {
    return std::find_if(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(kept), [](std::uint32_t index) {
             return index != kUnresolved;
           }) != indices.begin() + static_cast<std::ptrdiff_t>(kept);
  };
  if (hasNormals && !usesNormals && someResolved(scratch.normals)) {
    scratch.notes->Note(DiagnosticKind::kNormalsGivenUp, 0, line, [] {
      return std::string("face whose corners do not all have a normal; its polygon has none");
    });
  }
  if (hasTextureVertices && !usesTextureVertices && someResolved(scratch.textures)) {
    scratch.notes->Note(DiagnosticKind::kTexturesGivenUp, 0, line, [] {
      return std::string("face whose corners do not all have texture coordinates; its polygon has none");
    });
  }
}

void OBJMeshAssembler::AddPolygon(std::uint32_t faceIndex, Polygon polygon) {
  if (!polygon) return;
  content->polygons.push_back(std::move(polygon));
  styler.AssignPolygonStyle(faceIndex, NumericConverter::SizeToULong(content->polygons.size() - 1));
}

}  // namespace Ovrin

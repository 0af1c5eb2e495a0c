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
#include "objects/OBJMeshAssemblerInline.h"
#include "objects/OBJSharedCoordinates.h"
#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"

namespace Ovrin {

using namespace mesh_assembly;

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
  // Ranges taken in order, large ones first and ever smaller ones towards the
  // end, so that the threads end together; as many equal ones as asked for
  // when the size is forced.
  std::vector<FileRange> ranges;
  if (WorkThreads::ForcedFacesPerRange() != 0) {
    ranges.resize(faceCount / facesPerRange);
    for (std::size_t r = 0; r < ranges.size(); ++r) {
      ranges[r].first = static_cast<std::uint32_t>(std::uint64_t{faceCount} * r / ranges.size());
      ranges[r].end = static_cast<std::uint32_t>(std::uint64_t{faceCount} * (r + 1) / ranges.size());
    }
  } else {
    const std::uint32_t least = std::max(facesPerRange, faceCount / (threads.Count() * 32));
    const std::uint32_t shrinkBy = threads.Count() * 2;
    for (std::uint32_t first = 0; first < faceCount;) {
      const std::uint32_t left = faceCount - first;
      // The last range takes what would be a sliver after it.
      const std::uint32_t size = left < 2 * least ? left : std::max(least, left / shrinkBy);
      FileRange& range = ranges.emplace_back();
      range.first = first;
      range.end = first + size;
      first = range.end;
    }
  }
  const std::size_t rangeCount = ranges.size();
  OBJMeshContent& mesh = *content;
  // Each face's polygon goes to the face's place, and the places of faces
  // that made none are closed up afterwards.
  threads.Resize(mesh.polygons, faceCount);
  const bool adoptPages = FacePagesMakeSlabs(threads.Count(), model.faces.CornerCount() * sizeof(OBJFaceVertex));
  threads.ForEachInOrder(
      rangeCount,
      [&](std::size_t r) {
        FileRange& range = ranges[r];
        DiagnosticLog* notes = nullptr;
        if (diagnostics != nullptr) {
          range.notes = std::make_unique<DiagnosticLog>(diagnostics->Branch());
          notes = range.notes.get();
        }
        PolygonMaker maker;
        NameCursor names;
        std::uint32_t endsFirst = range.first;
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
          // a third of the time here at 8 threads on a 1 GB file.
          model.faces.ReleaseCorners(first, end, adoptPages ? PolygonMemory::AdoptSlabMemory : nullptr);
          if (end - endsFirst >= kEndsReleaseStep || end == range.end) {
            model.faces.ReleaseEnds(endsFirst, end);
            endsFirst = end;
          }
        }
      },
      // This thread may make no polygon again for long.
      [] { PolygonMemory::LetGoOfThreadSlab(); });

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
  // Every entry is written below, each range's by a thread of its own.
  mesh.polygonStyleIndices.reserve(total);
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

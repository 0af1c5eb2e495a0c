#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "diagnostics/DiagnosticLog.h"
#include "framework/UTF16String.h"
#include "materials/MTLMaterial.h"
#include "objects/OBJIndexMaps.h"
#include "objects/OBJMeshContent.h"
#include "objects/OBJMeshSources.h"
#include "objects/OBJPolygonStyler.h"
#include "objects/OBJTreeIds.h"
#include "producer/OBJProducerImpl.h"
#include "reader/OBJModelData.h"

namespace Ovrin {

class WorkThreads;

// The faces one call adds to the mesh underway.
struct OBJFaceRun {
  std::span<const std::int32_t> faceIndices;  // into the model's faces; any out of range is skipped
  bool makeFaceSegment = false;               // the polygons added form one face segment
};

// Turns the model's faces into the polygons of one mesh at a time and gives
// each polygon the style of its face's material, creating the material's
// texture and style in the run on their first use. A corner counts only when
// its position designates a vertex; a polygon takes normals (texture
// vertices) only when every corner kept has one; a face left with fewer than
// 3 corners adds nothing. The scratch it owns is reused from face to face and
// from mesh to mesh.
class OBJMeshAssembler {
 public:
  // materialTable is null when the file names no library that could be
  // read; texture images are named relative to folder; a material named like
  // one of treeIds, when given, gets a style of another identifier.
  OBJMeshAssembler(OBJProducerImpl& importRun, OBJModelData& modelData, const MTLMaterialTable* materialTable,
                   UTF16String folder, const OBJTreeIds* treeIds = nullptr);

  // The mesh of the whole file, in the file's numbering: it takes the model's
  // vertices, normals and texture vertices whole, drops repeated consecutive
  // corners, and gives the faces back to the system behind it as it reads
  // them. With threads, ranges of faces make their polygons at once; the
  // polygons, their order and styles are the same.
  void AssembleWholeFile(OBJMeshContent& content, WorkThreads* threads = nullptr);

  // A mesh made from groups or objects, with room for faceCount polygons. It
  // numbers its vertices, normals and texture vertices in order of first use;
  // a vertex or normal several runs use is entered once, while each run adds
  // the texture vertices it uses anew. Repeated corners are kept.
  void StartMesh(OBJMeshContent& content, std::size_t faceCount);
  void AddFaces(const OBJFaceRun& run);
  // Ends the mesh started last; its coordinates are still to be copied from
  // the model, and these are the model elements it uses.
  OBJMeshSources FinishMesh();

  // With a log (the reader's, which holds the lines of the faces), notes the
  // faces whose polygons lose corners, normals or texture vertices, and those
  // left out. Without one, nothing is looked at. The ranges of the whole-file
  // mesh made at once note into logs of their own, merged in face order.
  void SetDiagnostics(DiagnosticLog* log) noexcept { diagnostics = corners.notes = log; }

  // Gives the scratch memory back, before the coordinates are copied.
  void ReleaseScratch() noexcept;

 private:
  using Polygon = std::unique_ptr<EditablePolygon, PolygonDestroyer>;
  // The corners of one face being made a polygon.
  struct CornerScratch {
    std::vector<std::uint32_t> positions;
    std::vector<std::uint32_t> normals;
    std::vector<std::uint32_t> textures;
    DiagnosticLog* notes = nullptr;  // where what the faces lose is noted
    void Reserve(std::size_t count);
  };
  // What the whole-file mesh takes from the model.
  struct FileCounts {
    std::size_t positions;
    std::size_t normals;
    std::size_t textureVertices;
  };
  // The polygons one range of the file's faces makes, with runs of them that
  // share a material name.
  struct FileRange;

  void AssembleFileInRanges(WorkThreads& threads, std::uint32_t faceCount, std::uint32_t facesPerRange,
                            const FileCounts& counts);
  // Faces [first, end) of the whole-file mesh.
  void AddFileFaces(std::uint32_t first, std::uint32_t end, const FileCounts& counts);
  // The polygon of a face of the whole-file mesh, or null.
  Polygon MakeFilePolygon(std::uint32_t faceIndex, const FileCounts& counts, CornerScratch& corners, bool& triangles);
  void AddEnteredFace(std::uint32_t faceIndex, std::size_t textureBase);
  // The polygon of face faceIndex from the kept corners in the scratch; null
  // for fewer than 3.
  Polygon MakePolygon(std::uint32_t faceIndex, const CornerScratch& corners, std::size_t kept, bool hasNormals,
                      bool hasTextureVertices, bool& triangles);
  // What a polygon gave up that its face had: normals, texture vertices, or
  // itself, when fewer than 3 corners were kept.
  void NoteGivenUp(std::uint32_t faceIndex, const CornerScratch& corners, std::size_t kept, bool hasNormals,
                   bool usesNormals, bool hasTextureVertices, bool usesTextureVertices);
  void AddPolygon(std::uint32_t faceIndex, Polygon polygon);

  OBJModelData& model;
  OBJPolygonStyler styler;

  // The mesh underway.
  OBJMeshContent* content = nullptr;
  bool allTriangles = true;
  OBJIndexMaps maps;
  std::vector<std::int32_t> textureSources;

  CornerScratch corners;
  DiagnosticLog* diagnostics = nullptr;
};

}  // namespace Ovrin

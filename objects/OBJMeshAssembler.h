#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "diagnostics/DiagnosticLog.h"
#include "framework/UTF16String.h"
#include "materials/MTLMaterial.h"
#include "objects/OBJIndexMaps.h"
#include "objects/OBJMeshBatch.h"
#include "objects/OBJMeshContent.h"
#include "objects/OBJMeshSources.h"
#include "objects/OBJPolygonMesh.h"
#include "objects/OBJPolygonStyler.h"
#include "objects/OBJReleaseSpans.h"
#include "objects/OBJTreeIds.h"
#include "producer/OBJProducerImpl.h"
#include "reader/OBJModelData.h"

namespace Ovrin {

class OBJSharedCoordinates;
class PolygonMaker;
class WorkThreads;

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

  // Makes every mesh of the batch, its polygons with their style entries;
  // with several threads and no diagnostics log, meshes are made at once.
  // Each mesh numbers its vertices, normals and texture vertices in order of
  // first use; a vertex or normal several runs use is entered once, while
  // each run adds the texture vertices it uses anew. Repeated corners are
  // kept. The styles and textures are not created yet: StyleMesh does.
  void MakeMeshes(OBJMeshBatch& batch, WorkThreads* threads = nullptr);
  // Creates the textures and styles that mesh m of the batch made last is
  // the first to use, in the order it uses them: called for each mesh in the
  // batch's order, on the calling thread, before it is registered, so that
  // the run creates them as one thread making mesh after mesh does. The
  // mesh's coordinates are still to be copied from the model: these are the
  // model elements it uses, valid until the next MakeMeshes.
  OBJMeshSources StyleMesh(OBJMeshBatch& batch, std::size_t m);
  // Hands the lists of model elements the meshes of the batch made last use
  // over to shared, which keeps them until the coordinates are copied: the
  // lists StyleMesh gives stay valid where they are.
  void HandOverSources(OBJSharedCoordinates& shared);

  // With a log (the reader's, which holds the lines of the faces), notes the
  // faces whose polygons lose corners, normals or texture vertices, and those
  // left out. Without one, nothing is looked at. The ranges of the whole-file
  // mesh made at once note into logs of their own, merged in face order.
  void SetDiagnostics(DiagnosticLog* log) noexcept { diagnostics = corners.notes = log; }

  // Gives the scratch memory back, before the coordinates are copied.
  void ReleaseScratch() noexcept;

 private:
  using Polygon = std::unique_ptr<EditablePolygon, PolygonDestroyer>;
  // What the faces made into polygons on one thread note.
  struct CornerScratch {
    DiagnosticLog* notes = nullptr;  // where what the faces lose is noted
  };
  // The corners of a face written to its polygon's room.
  struct KeptCorners {
    std::uint32_t count = 0;
    bool normalsMissing = false;  // by one of them at least
    bool texturesMissing = false;
  };
  // What the whole-file mesh takes from the model.
  struct FileCounts {
    FileCounts(std::size_t positionCount, std::size_t normalCount, std::size_t textureVertexCount) noexcept
        : positions(positionCount),
          normals(normalCount),
          textureVertices(textureVertexCount),
          positionBound(Bound(positionCount)),
          normalBound(Bound(normalCount)),
          textureBound(Bound(textureVertexCount)) {}
    std::size_t positions;
    std::size_t normals;
    std::size_t textureVertices;
    // An index in the model's numbering taken as unsigned designates one of
    // the elements when below its bound: a negative one wraps past it.
    std::uint32_t positionBound;
    std::uint32_t normalBound;
    std::uint32_t textureBound;

   private:
    static std::uint32_t Bound(std::size_t count) noexcept {
      return static_cast<std::uint32_t>(count < (std::size_t{1} << 31) ? count : std::size_t{1} << 31);
    }
  };
  // The polygons one range of the file's faces makes, with runs of them that
  // share a material name.
  struct FileRange;

  void AssembleFileInRanges(WorkThreads& threads, std::uint32_t faceCount, std::uint32_t facesPerRange,
                            const FileCounts& counts);
  // The material name of consecutive polygons.
  struct NameRun {
    std::uint32_t polygons;
    std::uint32_t name;  // OBJFaceMaterials::kNoName for none
  };
  // Faces [first, end) share the material name name; the runs of names
  // counted from runsFirst on are the mesh's.
  struct NameCursor {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    std::uint32_t name = 0;
    std::size_t runsFirst = 0;
    std::size_t hint = 0;  // of the lookups, as OBJFaceMaterials::NameIndex takes it
  };
  // Faces [first, end) of the whole-file mesh; names follows the material
  // runs from call to call.
  void AddFileFaces(std::uint32_t first, std::uint32_t end, const FileCounts& counts, PolygonMaker& maker,
                    NameCursor& names);
  // The polygon of a face of the whole-file mesh, or null; kNoted when notes
  // is not null.
  template <bool kNoted>
  Polygon MakeFilePolygon(std::uint32_t faceIndex, const FileCounts& counts, PolygonMaker& maker, DiagnosticLog* notes,
                          bool& triangles);
  // The same for a face that loses corners, or with notes.
  Polygon MakeFilePolygonCarefully(std::uint32_t faceIndex, const FileCounts& counts, PolygonMaker& maker,
                                   DiagnosticLog* notes, bool& triangles);
  // The scratch of one thread making meshes from groups or objects, and what
  // the meshes it made use, one mesh after another.
  struct Builder {
    explicit Builder(OBJPolygonStyler& styler) : entries(styler, false) {}
    OBJPolygonStyler::MeshEntries entries;
    OBJIndexMaps maps;
    CornerScratch corners;
    std::vector<std::int32_t> positions;
    std::vector<std::int32_t> normals;
    std::vector<std::int32_t> textureVertices;
    std::vector<NameRun> names;
    std::size_t nameHint = 0;  // kept from mesh to mesh
    // Faces read and to be given back, once more follow or none: their
    // corners, and the ends of those whose corners went.
    OBJReleaseSpans cornerSpans;
    OBJReleaseSpans endSpans;
    // While every corner so far gave its normal (texture vertex) the number
    // of its position, the mesh's normals (the run's texture vertices) are
    // its positions: their map is left empty and not looked up.
    bool normalsFollow = false;
    bool texturesFollow = false;
    // The maps have room for the whole model: no mesh is made again, so its
    // faces may go as they are read.
    bool roomForAll = false;
    bool Overflowed() const noexcept;
  };
  // Mesh m of the batch; false, with nothing kept, when its elements lie
  // farther apart than the builder's maps have room for.
  bool MakeMesh(unsigned builderIndex, OBJMeshBatch& batch, std::size_t m);
  // Whether mesh m is large enough to be made over ranges of its faces.
  bool SplitPays(const OBJMeshBatch& batch, std::size_t m, const WorkThreads* threads) const noexcept;
  // Mesh m, of one run, made by the threads over ranges of its faces, with
  // what builder 0 makes of it one by one.
  void MakeMeshInRanges(WorkThreads& threads, OBJMeshBatch& batch, std::size_t m);
  struct MeshRange;
  // Faces [first, end), read, are given back with those before them when
  // they follow on; an empty range gives back those waiting.
  void ReleaseFaces(Builder& builder, std::size_t first, std::size_t end) noexcept;
  // releaseAsRead: the run's faces, one run of the file's, go back as read.
  bool AddRun(Builder& builder, OBJMeshContent& mesh, const OBJFaceRun& run, std::size_t texturesFirst, bool& triangles,
              NameCursor& names, bool releaseAsRead);
  // The polygons of a run's faces, their corners entered as they come; false
  // as soon as a map overflows. Compiled for each kind the model has or lacks.
  template <bool kNormals, bool kTextureVertices>
  bool AddEnteredFaces(Builder& builder, OBJMeshContent& mesh, std::span<const std::int32_t> faces,
                       std::size_t textureBase, bool& triangles, NameCursor& names);
  // How a face's corners get one kind of index: none (the model has none of
  // the kind), the number its position gets, or looked up in its map.
  enum class Corners { kNone, kPositions, kLookedUp };
  // The corners of a face entered in the maps and written to the room of
  // its polygon (vertices, normals, texture vertices).
  template <Corners kNormals, Corners kTextureVertices>
  [[gnu::always_inline]] static KeptCorners EnterCorners(OBJIndexMaps& maps, OBJFaceList::Face face,
                                                         std::uint32_t* const (&room)[3], std::size_t textureBase);
  // Gives the map of a kind that followed the positions the entries it
  // would hold, mesh index base + k for the k-th position entered.
  static void StopFollowing(const OBJIndexMap& positions, OBJIndexMap& map, std::size_t base);
  // Counts the polygon just made of faceIndex in the runs of names.
  template <class Runs>
  void CountName(Runs& runs, NameCursor& cursor, std::uint32_t faceIndex) const;
  // The polygon of face faceIndex from the corners kept in the maker's room;
  // null, the room given back, for fewer than 3.
  Polygon FinishPolygon(std::uint32_t faceIndex, PolygonMaker& maker, KeptCorners kept, bool hasNormals,
                        bool hasTextureVertices, DiagnosticLog* notes, bool& triangles);
  // The same for fewer than 3 corners, or with notes.
  Polygon FinishNotedPolygon(std::uint32_t faceIndex, PolygonMaker& maker, KeptCorners kept, bool hasNormals,
                             bool hasTextureVertices, DiagnosticLog* notes, bool& triangles);
  // What a face gave up that it had: itself, when fewer than 3 corners were
  // kept; its normals or texture vertices.
  void NoteTooFewCorners(std::uint32_t faceIndex, DiagnosticLog& notes, std::uint32_t kept);
  void NoteLost(std::uint32_t faceIndex, DiagnosticLog& notes, bool normals, bool textureVertices);

  OBJModelData& model;
  OBJPolygonStyler styler;

  // The whole-file mesh underway.
  OBJMeshContent* content = nullptr;
  bool allTriangles = true;
  CornerScratch corners;

  std::vector<std::unique_ptr<Builder>> builders;  // one per thread
  bool facePagesMakeSlabs = true;                  // for the batch underway
  // Where the threads of a batch made at once give their pages back.
  PageGiveBack* giveBack = nullptr;
  DiagnosticLog* diagnostics = nullptr;
};

}  // namespace Ovrin

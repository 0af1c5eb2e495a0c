#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "objects/OBJMeshContent.h"
#include "objects/OBJMeshSources.h"
#include "objects/OBJPolygonMesh.h"
#include "platform/MemoryPages.h"
#include "reader/OBJFaceIndices.h"

namespace Ovrin {

// The faces one call adds to the mesh underway.
struct OBJFaceRun {
  std::span<const std::int32_t> faceIndices;  // into the model's faces; any out of range is skipped
  bool makeFaceSegment = false;               // the polygons added form one face segment
};

// Meshes made from groups or objects, in the order they are written: the
// runs of faces of each, planned before any is made.
class OBJMeshBatch {
 public:
  // A new mesh, to be named; the runs and lists added next are its own.
  OBJMeshContent& AddMesh();
  // releaseFaces: this mesh alone reads the faces, which are one run of the
  // file's, and gives them back to the system once it is made.
  void AddRun(const OBJFaceRun& run, bool releaseFaces);
  // A list of face indices that this mesh alone holds, released once the
  // batch is made.
  void AddOwnList(OBJFaceIndices& list);
  // Empties the lists of the meshes before meshEnd, all made, and gives the
  // pages they alone cover in the model's block back to the system; lists of
  // fewer than leastFaces in all wait for those of the next meshes.
  void ReleaseOwnLists(std::size_t meshEnd, std::size_t leastFaces = 0) noexcept;
  void ReleaseOwnLists() noexcept { ReleaseOwnLists(meshes.size()); }
  // Gives the pages that the lists of meshes [meshFirst, meshEnd), made and
  // read no more, alone cover back to the system, leaving the lists as they
  // are for ReleaseOwnLists; safe from several threads for distinct meshes.
  // With a giveBack, they go with what other threads give back.
  void GiveBackListPages(std::size_t meshFirst, std::size_t meshEnd, PageGiveBack* giveBack = nullptr) const noexcept;

  // The lists of the meshes one thread makes, given back as they add up to
  // leastFaces: a thread's meshes follow on, and each give-back costs every
  // thread of the process a round of address translations.
  class ListGiveBack {
   public:
    ListGiveBack(const OBJMeshBatch& of, std::size_t leastFaces, PageGiveBack* with = nullptr) noexcept
        : batch(of), least(leastFaces), giveBack(with) {}
    ListGiveBack(const ListGiveBack&) = delete;
    ListGiveBack& operator=(const ListGiveBack&) = delete;
    ~ListGiveBack() { Flush(); }
    // Mesh m is made, and no mesh reads its lists again.
    void Made(std::size_t m) noexcept;
    void Flush() noexcept;

   private:
    const OBJMeshBatch& batch;
    std::size_t least;
    PageGiveBack* giveBack;
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t faces = 0;
  };
  std::size_t Size() const noexcept { return meshes.size(); }
  std::size_t FaceCount() const noexcept { return faces; }
  // Mesh m as planned; once made, its content is the mesh's.
  OBJMeshContent& Content(std::size_t m) noexcept { return meshes[m].content; }
  // Mesh m once made, to be registered.
  std::unique_ptr<OBJPolygonMesh> TakeMesh(std::size_t m) noexcept { return std::move(meshes[m].made); }
  void Clear() noexcept;

 private:
  friend class OBJMeshAssembler;
  struct Run {
    OBJFaceRun faces;
    bool releaseFaces;
  };
  struct Range {
    std::size_t first = 0;
    std::size_t end = 0;
  };
  struct Mesh {
    OBJMeshContent content;
    std::unique_ptr<OBJPolygonMesh> made;
    std::size_t runsEnd = 0;
    std::size_t listsEnd = 0;  // one past the mesh's own lists
    std::size_t faceCount = 0;
    // Where the assembler put what the mesh uses.
    unsigned builder = 0;
    Range names;
    Range positions;
    Range normals;
    bool normalsArePositions = false;  // the normals' list is the positions'
    Range textureVertices;
    OBJMeshSources sources;  // the ranges above, once the lists are complete
  };
  std::vector<Mesh> meshes;
  std::vector<Run> runs;
  std::vector<OBJFaceIndices*> lists;
  std::size_t faces = 0;
  // Lists before listsReleased are given back; those up to listsCounted
  // hold pendingFaces.
  std::size_t listsReleased = 0;
  std::size_t listsCounted = 0;
  std::size_t pendingFaces = 0;
  // The stretch of the block given back last: its last page stays while a
  // list still to be read shares it.
  const std::int32_t* releasedFirst = nullptr;
  const std::int32_t* releasedEnd = nullptr;
};

}  // namespace Ovrin

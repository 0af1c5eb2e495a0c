#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/IPart.h"
#include "framework/PartChildId.h"
#include "materials/MTLMaterial.h"
#include "objects/OBJIndexMaps.h"
#include "objects/OBJMeshContent.h"
#include "objects/OBJPolygonMesh.h"
#include "producer/OBJProducerOptions.h"
#include "reader/OBJModelData.h"

namespace Ovrin {

// The single part under the file. Its Load reads the OBJ file and makes the
// meshes: one for the whole file, one per group or one per object, as the
// hierarchy option says.
class OBJPart : public IPart {
 public:
  // Reads the hierarchy option of the run that is processing.
  explicit OBJPart(const UTF16String& filePath);
  ~OBJPart() override;

  // Reads the file and registers the meshes with their styles and textures;
  // false, with nothing registered, when the file cannot be read or has no
  // face.
  bool Load();

  UTF8String ObjectId() const override;
  UTF16String ObjectName() const override;
  std::uint64_t ReservedQuery() const override;
  std::uint64_t ChildCount() const override;
  // Throws GeneralException for an index at or past ChildCount().
  PartChildId ChildIdAt(std::uint64_t index) const override;

  // Adds the faces of one group (or of an object without groups) to a mesh
  // made from groups or objects: copies the vertices, normals and texture
  // vertices they use into the mesh, renumbered through indexMaps, then adds
  // a polygon per face. With makeFaceSegment, the polygons added form one
  // face segment.
  void AddGroupFaces(const OBJModelData& model, OBJIndexMaps& indexMaps, std::span<const std::int32_t> faceIndices,
                     OBJMeshContent& content, const MTLMaterialTable* materials, bool makeFaceSegment);

  // Adds one face as one polygon. Without indexMaps the model's numbering is
  // kept and the content must hold the model's vertices (and normals and
  // texture vertices). A corner counts only when its position designates a
  // vertex of the mesh; normals and texture vertices are used only when every
  // corner kept has one. A face left with fewer than 3 corners adds nothing.
  void AddFace(const OBJModelData& model, std::uint32_t faceIndex, bool dropRepeatedCorners, bool& allTriangles,
               bool hasNormals, bool hasTextureVertices, OBJMeshContent& content, const MTLMaterialTable* materials,
               const OBJIndexMaps* indexMaps, const OBJIndexMap* textureMap);

  // Records the style of polygon polygonIndex from the face's material,
  // creating the material's texture and style on their first use in the run.
  void AssignPolygonStyle(const OBJModelData& model, std::uint32_t faceIndex, std::uint32_t polygonIndex,
                          OBJMeshContent& content, const MTLMaterialTable* materials);

 private:
  // A mesh made from groups or objects, registered without its coordinates:
  // the model indices of its vertices, normals and texture vertices in mesh
  // order, copied into it once every mesh has its polygons and the model's
  // faces are released.
  struct PendingMesh {
    UTF8String id;
    OBJPolygonMesh* mesh = nullptr;  // owned by the run's registry
    std::vector<std::int32_t> positions;
    std::vector<std::int32_t> normals;
    std::vector<std::int32_t> textureVertices;
  };

  // Each releases the face lists it has made into polygons, which would
  // otherwise stay until every mesh has its polygons, the memory peak.
  void LoadGroups(OBJModelData& model, const MTLMaterialTable* materials);
  void LoadObjects(OBJModelData& model, const MTLMaterialTable* materials);
  void LoadGroupsAsOneMesh(OBJModelData& model, const MTLMaterialTable* materials);
  void LoadWholeFile(OBJModelData& model, const MTLMaterialTable* materials);
  // AddGroupFaces without copying coordinates: mesh indices count from the
  // given bases, and the texture vertices the record adds are appended to
  // textureSources.
  void EnterGroupFaces(const OBJModelData& model, OBJIndexMaps& maps, std::span<const std::int32_t> faceIndices,
                       OBJMeshContent& content, const MTLMaterialTable* materials, bool makeFaceSegment,
                       std::size_t positionBase, std::size_t normalBase, std::size_t textureBase,
                       std::vector<std::int32_t>& textureSources);
  // AddFace for a face of a group, entering each corner kept into the maps
  // as it is met, with mesh indices counted from the bases.
  void AddEnteredFace(const OBJModelData& model, std::uint32_t faceIndex, bool& allTriangles, OBJMeshContent& content,
                      const MTLMaterialTable* materials, OBJIndexMaps& maps, std::size_t positionBase,
                      std::size_t normalBase, std::size_t textureBase);
  // Room for count corners in the corner scratch.
  void ReserveCorners(std::size_t count);
  // The polygon of the kept corners in the corner scratch; nothing for fewer
  // than 3.
  void AddPolygon(const OBJModelData& model, std::uint32_t faceIndex, std::size_t kept, bool& allTriangles,
                  bool hasNormals, bool hasTextureVertices, OBJMeshContent& content, const MTLMaterialTable* materials);
  void StartMeshMaps() noexcept;
  OBJPolygonMesh* RegisterMesh(OBJMeshContent& content);
  void RegisterPendingMesh(OBJMeshContent& content, std::vector<std::int32_t>& textureSources);
  // Copies the coordinates into the pending meshes, releasing the model as
  // it goes; a mesh it could not complete is taken out of the registry.
  void CompletePendingMeshes(OBJModelData& model);
  void CopyPendingCoordinates(OBJModelData& model);
  void DisposePendingMeshes() noexcept;
  std::uint32_t StyleEntry(const OBJModelData& model, std::uint32_t nameIndex, OBJMeshContent& content,
                           const MTLMaterialTable& materials);
  void ReleaseScratch() noexcept;

  UTF16String path;
  std::vector<PartChildId> children;
  OBJProducerOptions::HierarchyTypeEnum hierarchy;

  // Scratch of the load, reused from face to face and released with it.
  OBJIndexMaps indexMaps;
  std::vector<PendingMesh> pending;
  std::vector<std::uint32_t> cornerPositions;
  std::vector<std::uint32_t> cornerNormals;
  std::vector<std::uint32_t> cornerTextures;
};

}  // namespace Ovrin

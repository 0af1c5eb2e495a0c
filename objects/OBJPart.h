#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/IPart.h"
#include "framework/PartChildId.h"
#include "objects/OBJMeshContent.h"
#include "objects/OBJMeshSources.h"
#include "objects/OBJPolygonMesh.h"
#include "producer/OBJProducerOptions.h"
#include "reader/OBJModelData.h"
#include "reader/OBJReadScope.h"

namespace Ovrin {

class WorkThreads;

class OBJMeshAssembler;
class OBJMeshBatch;
class OBJProducerImpl;
class OBJSharedCoordinates;

// What the reader keeps of the file for a hierarchy option: the groups for
// meshes per group, the objects (and their groups) for meshes per object,
// nothing for any other value.
OBJReadScope ReadScopeFor(OBJProducerOptions::HierarchyTypeEnum hierarchy) noexcept;

// The single part under the file. Its Load reads the OBJ file and makes the
// meshes: one for the whole file, one per group or one per object, as the
// hierarchy option of its run says. The meshes, styles and textures are
// registered in that run.
class OBJPart : public IPart {
 public:
  OBJPart(OBJProducerImpl& run, const UTF16String& filePath);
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

 private:
  // Which meshes the file makes. The meshes made from groups or objects are
  // planned and made in batches, each batch at once with threads, and each
  // releases the face lists it has made into polygons, which would otherwise
  // stay until every mesh has its polygons, the memory peak.
  void LoadGroups(OBJModelData& model, OBJMeshAssembler& assembler, OBJSharedCoordinates& shared, WorkThreads& threads);
  void LoadObjects(OBJModelData& model, OBJMeshAssembler& assembler, OBJSharedCoordinates& shared,
                   WorkThreads& threads);
  void LoadGroupsAsOneMesh(OBJModelData& model, OBJMeshAssembler& assembler, OBJSharedCoordinates& shared,
                           WorkThreads& threads);
  void LoadWholeFile(OBJMeshAssembler& assembler, WorkThreads& threads);

  // A batch holds the meshes that wait to be registered: few enough that
  // their content costs little beside the meshes', many enough to keep the
  // threads busy.
  static constexpr std::size_t kBatchFaces = std::size_t{1} << 20;
  static constexpr std::size_t kBatchMeshes = 4096;
  static bool IsFull(const OBJMeshBatch& batch) noexcept;
  void MakeAndRegister(OBJMeshBatch& batch, OBJMeshAssembler& assembler, OBJSharedCoordinates& shared,
                       WorkThreads& threads);

  // Room for count more children whose identifiers take idBytes.
  void ReserveChildren(std::size_t count, std::size_t idBytes);
  OBJPolygonMesh* RegisterMesh(OBJMeshContent& content);
  OBJPolygonMesh* RegisterMesh(std::unique_ptr<OBJPolygonMesh> mesh);
  // Registers a mesh made from groups or objects at once, so that
  // registration keeps its place between the styles and textures of this
  // mesh and those of the next; its coordinates follow at the end.
  void RegisterMeshWithoutCoordinates(std::unique_ptr<OBJPolygonMesh> mesh, const OBJMeshSources& sources,
                                      OBJSharedCoordinates& shared);

  OBJProducerImpl& run;
  UTF16String path;
  // The children's identifiers one after another, each ending where
  // childIdEnds says: a mesh costs no block of its own here.
  std::string childIds;
  std::vector<std::size_t> childIdEnds;
  OBJProducerOptions::HierarchyTypeEnum hierarchy;
};

}  // namespace Ovrin

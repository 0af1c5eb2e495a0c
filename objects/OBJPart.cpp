#include "objects/OBJPart.h"

#include <memory>
#include <utility>

#include "diagnostics/DiagnosticLog.h"
#include "framework/GeneralException.h"
#include "framework/ObjectCollector.h"
#include "framework/PolygonMemory.h"
#include "framework/StringUtil.h"
#include "objects/OBJFaceRelease.h"
#include "objects/OBJFileNames.h"
#include "objects/OBJLibraryTable.h"
#include "objects/OBJMeshAssembler.h"
#include "objects/OBJSharedCoordinates.h"
#include "objects/OBJTreeIds.h"
#include "objects/OBJTreeRegistration.h"
#include "platform/MemoryPages.h"
#include "producer/OBJProducerImpl.h"
#include "producer/WorkThreads.h"
#include "reader/OBJFileReader.h"

namespace Ovrin {

namespace {

constexpr std::string_view kMeshPrefix = "Mesh.";

UTF8String MeshId(const std::string& key) {
  std::string id;
  id.reserve(kMeshPrefix.size() + key.size());
  id.append(kMeshPrefix).append(key);
  return UTF8String(std::move(id));
}

// The identifier and name of the mesh of a group or an object.
void NameMesh(const std::string& key, std::string_view name, OBJMeshContent& content) {
  content.id = MeshId(key);
  if (OBJPolygonMesh::IsIdTail(content.id.View(), name)) {
    content.nameIsIdTail = true;
  } else {
    content.name = UTF16String::FromUTF8(name);
  }
}

// The mesh that stands for the whole file is named after the file, in the
// case written in the path.
void NameAfterFile(const UTF16String& path, OBJMeshContent& content) {
  const UTF16String fileName = ReadableName(StringUtil::ExtractFileName(path));
  content.id = UTF8String("Mesh.") + UTF8String(fileName);
  content.name = fileName;
}

enum class Layout { kGroups, kObjects, kGroupsAsOneMesh, kWholeFile };

Layout ChooseLayout(OBJProducerOptions::HierarchyTypeEnum hierarchy, const OBJModelData& model) noexcept {
  if (hierarchy == OBJProducerOptions::kGroupHierarchy && !model.groups.empty()) return Layout::kGroups;
  if (hierarchy == OBJProducerOptions::kObjectHierarchy && !model.objects.empty()) return Layout::kObjects;
  if (hierarchy == OBJProducerOptions::kObjectHierarchy && !model.groups.empty()) return Layout::kGroupsAsOneMesh;
  return Layout::kWholeFile;
}

bool IsGroupOf(const OBJModelData& model, std::int64_t group) noexcept {
  return group >= 0 && static_cast<std::size_t>(group) < model.groups.size();
}

// The faces that no mesh of the layout takes: with groups, those before the
// first "g"; with objects, those of no object's mesh. Noted before the meshes
// are made, while every list is held.
void NoteFacesInNoMesh(const OBJModelData& model, Layout layout, DiagnosticLog& log) {
  if (layout == Layout::kWholeFile) return;
  const std::size_t faceCount = model.faces.size();
  std::vector<bool> used(faceCount, false);
  const auto use = [&](const OBJFaceIndices& faces) {
    for (const std::int32_t face : faces) used[static_cast<std::size_t>(face)] = true;
  };
  if (layout == Layout::kObjects) {
    for (const OBJObject& object : model.objects) {
      if (object.groupIndices.empty()) use(object.faceIndices);
      for (const std::int64_t group : object.groupIndices) {
        if (IsGroupOf(model, group)) use(model.groups[static_cast<std::size_t>(group)].faceIndices);
      }
    }
  } else {
    // A face is in one group at most: when the groups list them all, none is
    // left out.
    std::size_t grouped = 0;
    for (const OBJGroup& group : model.groups) grouped += group.faceIndices.size();
    if (grouped == faceCount) return;
    for (const OBJGroup& group : model.groups) use(group.faceIndices);
  }
  std::size_t shown = 0;
  std::uint64_t more = 0;
  for (std::size_t face = 0; face < faceCount; ++face) {
    if (used[face]) continue;
    if (shown == DiagnosticLog::kShownPerKind) {
      ++more;
      continue;
    }
    ++shown;
    log.Note(DiagnosticKind::kFaceInNoMesh, 0, log.LineOfFace(static_cast<std::uint32_t>(face)), [&] {
      return std::string(layout == Layout::kObjects
                             ? "face in no object's mesh (none is current, or its object takes the faces of its "
                               "groups only); it is left out"
                             : "face before the first 'g' statement, in no group's mesh; it is left out");
    });
  }
  log.CountMore(DiagnosticKind::kFaceInNoMesh, 0, more);
}

}  // namespace

OBJReadScope ReadScopeFor(OBJProducerOptions::HierarchyTypeEnum hierarchy) noexcept {
  switch (hierarchy) {
    case OBJProducerOptions::kGroupHierarchy:
      return OBJReadScope::kGroups;
    case OBJProducerOptions::kObjectHierarchy:
      return OBJReadScope::kObjects;
    default:
      return OBJReadScope::kWholeFile;
  }
}

OBJPart::OBJPart(OBJProducerImpl& partRun, const UTF16String& filePath)
    : run(partRun), path(filePath), hierarchy(partRun.options->RespectHierarchy()) {}

OBJPart::~OBJPart() = default;

UTF8String OBJPart::ObjectId() const { return UTF8String("Part.") + LowerCaseFileName(path); }

UTF16String OBJPart::ObjectName() const { return ReadableName(StringUtil::ExtractFileNameNoExtension(path)); }

std::uint64_t OBJPart::ReservedQuery() const { return 0; }

std::uint64_t OBJPart::ChildCount() const { return childIdEnds.size(); }

PartChildId OBJPart::ChildIdAt(std::uint64_t index) const {
  if (index >= childIdEnds.size()) throw GeneralException("Invalid index to child of OBJPart.");
  const std::size_t begin = index == 0 ? 0 : childIdEnds[index - 1];
  return PartChildId::FromId(UTF8String(std::string_view(childIds).substr(begin, childIdEnds[index] - begin)));
}

bool OBJPart::Load() {
  WorkThreads threads(run.options->ThreadBudget());
  // The account of what the load did not take as written, on request: told
  // to the host once the load has ended without failing.
  std::unique_ptr<DiagnosticLog> diagnostics;
  if (run.options->ReportDiagnostics()) diagnostics = std::make_unique<DiagnosticLog>();
  const auto report = [&] {
    if (diagnostics != nullptr && run.eventManager != nullptr) diagnostics->Report(*run.eventManager);
  };
  auto libraries = std::make_unique<OBJLibraryTable>();
  auto reader = std::make_unique<OBJFileReader>(ReadScopeFor(run.options->RespectHierarchy()), libraries.get());
  reader->SetThreads(&threads);
  reader->SetDiagnostics(diagnostics.get());
  if (!reader->Read(path)) {
    report();
    return false;
  }
  const MTLMaterialTable* materials = libraries->MaterialsOf(*reader);
  const WorkThreads::SlabHelping helping(threads);
  OBJModelData* model = reader->ModelData();
  if (model == nullptr || model->faces.empty()) {
    report();
    return false;
  }

  const Layout layout = ChooseLayout(hierarchy, *model);
  OBJMeshContent fileMesh;
  NameAfterFile(path, fileMesh);
  const OBJTreeIds treeIds(LowerCaseFileName(path).Str(), *model,
                           layout == Layout::kGroups    ? OBJTreeIds::Meshes::kPerGroup
                           : layout == Layout::kObjects ? OBJTreeIds::Meshes::kPerObject
                                                        : OBJTreeIds::Meshes::kOne,
                           fileMesh.id.Str(), materials);
  OBJMeshAssembler assembler(run, *model, materials, StringUtil::ExtractBranchPath(path), &treeIds);
  assembler.SetDiagnostics(diagnostics.get());
  if (diagnostics != nullptr) NoteFacesInNoMesh(*model, layout, *diagnostics);
  OBJSharedCoordinates shared(*run.collector);
  shared.SetThreads(&threads);
  try {
    switch (layout) {
      case Layout::kGroups:
        LoadGroups(*model, assembler, shared, threads);
        break;
      case Layout::kObjects:
        LoadObjects(*model, assembler, shared, threads);
        break;
      case Layout::kGroupsAsOneMesh:
        LoadGroupsAsOneMesh(*model, assembler, shared, threads);
        break;
      case Layout::kWholeFile:
        LoadWholeFile(assembler, threads);
        break;
    }
  } catch (...) {
    // The meshes registered before the failure stay registered, and complete.
    assembler.ReleaseScratch();
    try {
      shared.Complete(*model);
    } catch (...) {
      // Those that could not be completed are gone; the first failure counts.
    }
    throw;
  }
  // The index maps go before the coordinates are copied, and so do the pages
  // of faces left waiting for slabs that no mesh makes now.
  assembler.ReleaseScratch();
  PolygonMemory::ReleaseAdoptedSlabMemory();
  shared.Complete(*model);
  report();
  return true;
}

void OBJPart::LoadGroups(OBJModelData& model, OBJMeshAssembler& assembler, OBJSharedCoordinates& shared,
                         WorkThreads& threads) {
  std::size_t meshCount = 0;
  std::size_t idBytes = 0;
  std::vector<std::span<const std::int32_t>> lists;
  lists.reserve(model.groups.size());
  for (const OBJGroup& group : model.groups) {
    if (group.faceIndices.empty()) continue;
    lists.emplace_back(group.faceIndices);
    ++meshCount;
    idBytes += kMeshPrefix.size() + group.key.size();
  }
  const std::vector<std::uint8_t> readOnce = ListsReadOnce(lists, model.faces.size(), threads);
  ReleaseMemory(lists);
  // The lists of meshes are as long as they need, and grow no copy of
  // themselves.
  ReserveChildren(meshCount, idBytes);
  shared.Reserve(meshCount);
  // Each material name may add a style and a texture.
  const std::size_t materialObjects = 2 * model.faceMaterials.Names().size();
  run.collector->Reserve(run.collector->Count() + meshCount + materialObjects);
  OBJMeshBatch batch;
  std::size_t list = 0;
  for (OBJGroup& group : model.groups) {
    if (group.faceIndices.empty()) continue;
    NameMesh(group.key, group.Name(), batch.AddMesh());
    batch.AddRun({group.faceIndices, false}, readOnce[list++] != 0);
    batch.AddOwnList(group.faceIndices);
    if (IsFull(batch)) MakeAndRegister(batch, assembler, shared, threads);
  }
  MakeAndRegister(batch, assembler, shared, threads);
}

void OBJPart::LoadObjects(OBJModelData& model, OBJMeshAssembler& assembler, OBJSharedCoordinates& shared,
                          WorkThreads& threads) {
  // A group is created while one object is current and belongs to that one
  // alone, so its faces are needed once by it; an object without groups may
  // still read faces of a group that another object owns.
  std::vector<std::span<const std::int32_t>> lists;
  lists.reserve(model.objects.size() + model.groups.size());
  for (const OBJObject& object : model.objects) {
    if (object.groupIndices.empty()) lists.emplace_back(object.faceIndices);
    for (const std::int64_t group : object.groupIndices) {
      if (IsGroupOf(model, group)) lists.emplace_back(model.groups[static_cast<std::size_t>(group)].faceIndices);
    }
  }
  // In the order the runs are planned below.
  const std::vector<std::uint8_t> readOnce = ListsReadOnce(lists, model.faces.size(), threads);
  ReleaseMemory(lists);
  // One mesh each.
  std::size_t idBytes = 0;
  for (const OBJObject& object : model.objects) idBytes += kMeshPrefix.size() + object.key.size();
  ReserveChildren(model.objects.size(), idBytes);
  shared.Reserve(model.objects.size());
  run.collector->Reserve(run.collector->Count() + model.objects.size() + 2 * model.faceMaterials.Names().size());
  OBJMeshBatch batch;
  std::size_t list = 0;
  for (OBJObject& object : model.objects) {
    NameMesh(object.key, object.Name(), batch.AddMesh());
    if (object.groupIndices.empty()) {
      batch.AddRun({object.faceIndices, false}, readOnce[list++] != 0);
    } else {
      for (const std::int64_t group : object.groupIndices) {
        if (!IsGroupOf(model, group)) continue;
        OBJFaceIndices& faces = model.groups[static_cast<std::size_t>(group)].faceIndices;
        batch.AddRun({faces, true}, readOnce[list++] != 0);
        batch.AddOwnList(faces);
      }
    }
    batch.AddOwnList(object.faceIndices);  // what its groups hold, when it has groups
    if (IsFull(batch)) MakeAndRegister(batch, assembler, shared, threads);
  }
  MakeAndRegister(batch, assembler, shared, threads);
}

void OBJPart::LoadGroupsAsOneMesh(OBJModelData& model, OBJMeshAssembler& assembler, OBJSharedCoordinates& shared,
                                  WorkThreads& threads) {
  OBJMeshBatch batch;
  NameAfterFile(path, batch.AddMesh());
  std::vector<std::span<const std::int32_t>> lists;
  lists.reserve(model.groups.size());
  for (const OBJGroup& group : model.groups) lists.emplace_back(group.faceIndices);
  const std::vector<std::uint8_t> readOnce = ListsReadOnce(lists, model.faces.size(), threads);
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    batch.AddRun({model.groups[g].faceIndices, true}, readOnce[g] != 0);
    batch.AddOwnList(model.groups[g].faceIndices);
  }
  MakeAndRegister(batch, assembler, shared, threads);
}

bool OBJPart::IsFull(const OBJMeshBatch& batch) noexcept {
  const std::size_t forced = WorkThreads::ForcedFacesPerRange();
  return batch.FaceCount() >= (forced != 0 ? forced : kBatchFaces) || batch.Size() >= kBatchMeshes;
}

void OBJPart::MakeAndRegister(OBJMeshBatch& batch, OBJMeshAssembler& assembler, OBJSharedCoordinates& shared,
                              WorkThreads& threads) {
  for (std::size_t m = 0; m < batch.Size(); ++m) batch.Content(m).unit = run.options->UnitType();
  assembler.MakeMeshes(batch, &threads);
  assembler.HandOverSources(shared);
  // In the order written: each mesh's new styles and textures, then the mesh.
  for (std::size_t m = 0; m < batch.Size(); ++m) {
    // The registry's table is larger than any cache: the next mesh's slot is
    // fetched while this one is registered.
    if (m + 1 < batch.Size()) run.collector->Prefetch(batch.Content(m + 1).id.View());
    const OBJMeshSources sources = assembler.StyleMesh(batch, m);
    RegisterMeshWithoutCoordinates(batch.TakeMesh(m), sources, shared);
  }
  batch.Clear();
}

void OBJPart::LoadWholeFile(OBJMeshAssembler& assembler, WorkThreads& threads) {
  OBJMeshContent content;
  NameAfterFile(path, content);
  assembler.AssembleWholeFile(content, &threads);
  RegisterMesh(content);
}

void OBJPart::ReserveChildren(std::size_t count, std::size_t idBytes) {
  childIds.reserve(childIds.size() + idBytes);
  childIdEnds.reserve(childIdEnds.size() + count);
}

OBJPolygonMesh* OBJPart::RegisterMesh(OBJMeshContent& content) {
  content.unit = run.options->UnitType();
  return RegisterMesh(std::make_unique<OBJPolygonMesh>(std::move(content)));
}

OBJPolygonMesh* OBJPart::RegisterMesh(std::unique_ptr<OBJPolygonMesh> mesh) {
  OBJPolygonMesh* const made = mesh.get();
  childIds += made->Id().View();
  childIdEnds.push_back(childIds.size());
  // Null when the registry kept an object of its own under the identifier.
  return RegisterTreeObject(*run.collector, std::move(mesh), made->Id()) ? made : nullptr;
}

void OBJPart::RegisterMeshWithoutCoordinates(std::unique_ptr<OBJPolygonMesh> mesh, const OBJMeshSources& sources,
                                             OBJSharedCoordinates& shared) {
  shared.MakeRoomForOne();
  OBJPolygonMesh* const registered = RegisterMesh(std::move(mesh));
  if (registered != nullptr) shared.Add(*registered, sources);
}

}  // namespace Ovrin

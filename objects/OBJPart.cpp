#include "objects/OBJPart.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/GeneralException.h"
#include "framework/IdSet.h"
#include "framework/MeshTextureVertex2D.h"
#include "framework/NumericConverter.h"
#include "framework/ObjectCollector.h"
#include "framework/PolygonFactory.h"
#include "framework/PolygonIndexSet.h"
#include "framework/StringUtil.h"
#include "materials/OBJStyle.h"
#include "materials/OBJTexture.h"
#include "objects/OBJFileId.h"
#include "objects/OBJPolygonMesh.h"
#include "platform/MemoryPages.h"
#include "producer/OBJProducerImpl.h"
#include "reader/OBJFileReader.h"

namespace Ovrin {

namespace {

constexpr std::uint32_t kUnresolved = OBJIndexMap::kNone;

// An index in the model's own numbering counts when it designates one of
// count elements.
std::uint32_t InRangeOrUnresolved(std::int32_t index, std::size_t count) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < count ? static_cast<std::uint32_t>(index) : kUnresolved;
}

bool InRange(std::int32_t index, std::size_t count) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < count;
}

UTF8String MeshId(const std::string& key) { return UTF8String("Mesh.") + UTF8String(key); }

// The mesh that stands for the whole file is named after the file, in the
// case written in the path.
void NameAfterFile(const UTF16String& path, OBJMeshContent& content) {
  const UTF16String fileName = StringUtil::ExtractFileName(path);
  content.id = UTF8String("Mesh.") + UTF8String(fileName);
  content.name = fileName;
}

// Room for extra more elements: exactly that much for a sequence still empty
// (a mesh made from one record), growing geometrically after that, so that a
// mesh of many records stays linear.
template <typename T>
void ReserveMore(std::vector<T>& sequence, std::size_t extra) {
  const std::size_t needed = sequence.size() + extra;
  if (needed <= sequence.capacity()) return;
  sequence.reserve(sequence.empty() ? needed : std::max(needed, sequence.capacity() + sequence.capacity() / 2));
}

// How many meshes are still to read each face of the model. A list of faces
// that is one run of the file's faces goes back to the system once the last
// mesh that needs it has read it, so that the model's faces and the new
// polygons never peak together. kMany never counts down.
class FaceReaders {
 public:
  explicit FaceReaders(const OBJModelData& model) : counts(model.faces.size(), 0) {}

  void Expect(std::span<const std::int32_t> faceIndices) noexcept {
    for (const std::int32_t face : faceIndices) {
      if (InRange(face, counts.size()) && counts[static_cast<std::size_t>(face)] != kMany) {
        ++counts[static_cast<std::size_t>(face)];
      }
    }
  }

  void Read(OBJFaceList& faces, std::span<const std::int32_t> faceIndices) noexcept {
    bool run = !faceIndices.empty() && InRange(faceIndices.front(), counts.size());
    bool unneeded = true;
    for (std::size_t i = 0; i < faceIndices.size(); ++i) {
      const std::int32_t face = faceIndices[i];
      if (!InRange(face, counts.size())) {
        run = false;
        continue;
      }
      std::uint8_t& count = counts[static_cast<std::size_t>(face)];
      if (count != kMany && count != 0) --count;
      unneeded = unneeded && count == 0;
      run = run && face == faceIndices.front() + static_cast<std::int64_t>(i);
    }
    if (run && unneeded) {
      const auto first = static_cast<std::size_t>(faceIndices.front());
      faces.ReleaseFaces(first, first + faceIndices.size());
    }
  }

 private:
  static constexpr std::uint8_t kMany = 0xFF;
  std::vector<std::uint8_t> counts;
};

// Gives a sequence's memory back; assigning {} would keep the capacity.
template <typename T>
void ReleaseMemory(T& sequence) noexcept {
  T().swap(sequence);
}

// Copies the model elements each mesh uses, in the mesh's numbering, into
// one block that the meshes share (a single allocation on huge pages instead
// of one fresh allocation per mesh), and hands each mesh its slice.
template <class Value, class Meshes, class IndicesOf, class Share>
void CopyIntoSharedBlock(Meshes& meshes, const std::vector<Value>& source, IndicesOf indicesOf, Share share) {
  std::size_t total = 0;
  for (auto& mesh : meshes) total += indicesOf(mesh).size();
  auto block = std::make_shared<std::vector<Value>>();
  ReserveOnHugePages(*block, total);
  for (auto& mesh : meshes) {
    std::vector<std::int32_t>& indices = indicesOf(mesh);
    const std::size_t first = block->size();
    for (const std::int32_t index : indices) block->push_back(source[static_cast<std::size_t>(index)]);
    ReleaseMemory(indices);
    share(mesh, std::shared_ptr<const std::vector<Value>>(block), first, block->size() - first);
  }
}

}  // namespace

OBJPart::OBJPart(const UTF16String& filePath)
    : path(filePath), hierarchy(OBJProducerImpl::Instance()->options->RespectHierarchy()) {}

OBJPart::~OBJPart() = default;

UTF8String OBJPart::ObjectId() const { return UTF8String("Part.") + LowerCaseFileName(path); }

UTF16String OBJPart::ObjectName() const { return StringUtil::ExtractFileNameNoExtension(path); }

std::uint64_t OBJPart::ReservedQuery() const { return 0; }

std::uint64_t OBJPart::ChildCount() const { return children.size(); }

PartChildId OBJPart::ChildIdAt(std::uint64_t index) const {
  if (index >= children.size()) throw GeneralException("Invalid index to child of OBJPart.");
  return children[index];
}

bool OBJPart::Load() {
  struct ScratchGuard {
    OBJPart& part;
    ~ScratchGuard() { part.ReleaseScratch(); }
  } guard{*this};

  auto reader = std::make_unique<OBJFileReader>(OBJProducerImpl::Instance()->options->RespectHierarchy());
  if (!reader->Read(path)) return false;
  OBJModelData* model = reader->ModelData();
  const MTLMaterialTable* materials = reader->Materials();
  if (model == nullptr || model->faces.empty()) return false;

  try {
    if (hierarchy == OBJProducerOptions::kGroupHierarchy && !model->groups.empty()) {
      LoadGroups(*model, materials);
    } else if (hierarchy == OBJProducerOptions::kObjectHierarchy && !model->objects.empty()) {
      LoadObjects(*model, materials);
    } else if (hierarchy == OBJProducerOptions::kObjectHierarchy && !model->groups.empty()) {
      LoadGroupsAsOneMesh(*model, materials);
    } else {
      LoadWholeFile(*model, materials);
    }
  } catch (...) {
    // The meshes registered before the failure stay registered, and complete.
    try {
      CompletePendingMeshes(*model);
    } catch (...) {
      // Those that could not be completed are gone; the first failure counts.
    }
    throw;
  }
  CompletePendingMeshes(*model);
  return true;
}

void OBJPart::ReleaseScratch() noexcept {
  indexMaps = OBJIndexMaps();
  ReleaseMemory(pending);
  ReleaseMemory(cornerPositions);
  ReleaseMemory(cornerNormals);
  ReleaseMemory(cornerTextures);
}

void OBJPart::LoadGroups(OBJModelData& model, const MTLMaterialTable* materials) {
  std::vector<std::int32_t> textureSources;
  FaceReaders readers(model);
  for (const OBJGroup& group : model.groups) readers.Expect(group.faceIndices);
  for (OBJGroup& group : model.groups) {
    if (group.faceIndices.empty()) continue;
    StartMeshMaps();
    OBJMeshContent content;
    content.id = MeshId(group.key);
    content.name = UTF16String::FromUTF8(group.name);
    ReserveOnHugePages(content.polygons, group.faceIndices.size());
    EnterGroupFaces(model, indexMaps, group.faceIndices, content, materials, false, 0, 0, 0, textureSources);
    readers.Read(model.faces, group.faceIndices);
    ReleaseMemory(group.faceIndices);
    RegisterPendingMesh(content, textureSources);
  }
}

void OBJPart::LoadObjects(OBJModelData& model, const MTLMaterialTable* materials) {
  std::vector<std::int32_t> textureSources;
  // A group is created while one object is current and belongs to that one
  // alone, so its faces are needed once by it; an object without groups may
  // still read faces of a group that another object owns.
  FaceReaders readers(model);
  for (const OBJObject& object : model.objects) {
    if (object.groupIndices.empty()) readers.Expect(object.faceIndices);
    for (const std::int64_t group : object.groupIndices) {
      if (group >= 0 && static_cast<std::size_t>(group) < model.groups.size()) {
        readers.Expect(model.groups[static_cast<std::size_t>(group)].faceIndices);
      }
    }
  }
  for (OBJObject& object : model.objects) {
    StartMeshMaps();
    OBJMeshContent content;
    content.id = MeshId(object.key);
    content.name = UTF16String::FromUTF8(object.name);
    if (object.groupIndices.empty()) {
      ReserveOnHugePages(content.polygons, object.faceIndices.size());
      EnterGroupFaces(model, indexMaps, object.faceIndices, content, materials, false, 0, 0, 0, textureSources);
      readers.Read(model.faces, object.faceIndices);
    } else {
      // One reservation for the whole mesh: growing it group by group would
      // copy the polygons once per group.
      std::size_t faceCount = 0;
      for (const std::int64_t group : object.groupIndices) {
        if (group >= 0 && static_cast<std::size_t>(group) < model.groups.size()) {
          faceCount += model.groups[static_cast<std::size_t>(group)].faceIndices.size();
        }
      }
      ReserveOnHugePages(content.polygons, faceCount);
      for (const std::int64_t group : object.groupIndices) {
        if (group >= 0 && static_cast<std::size_t>(group) < model.groups.size()) {
          std::vector<std::int32_t>& faces = model.groups[static_cast<std::size_t>(group)].faceIndices;
          EnterGroupFaces(model, indexMaps, faces, content, materials, true, 0, 0, textureSources.size(),
                          textureSources);
          readers.Read(model.faces, faces);
          ReleaseMemory(faces);
        }
      }
    }
    ReleaseMemory(object.faceIndices);  // what its groups hold, when it has groups
    RegisterPendingMesh(content, textureSources);
  }
}

void OBJPart::LoadGroupsAsOneMesh(OBJModelData& model, const MTLMaterialTable* materials) {
  OBJMeshContent content;
  NameAfterFile(path, content);
  std::size_t faceCount = 0;
  for (const OBJGroup& group : model.groups) faceCount += group.faceIndices.size();
  ReserveOnHugePages(content.polygons, faceCount);
  std::vector<std::int32_t> textureSources;
  FaceReaders readers(model);
  for (const OBJGroup& group : model.groups) readers.Expect(group.faceIndices);
  for (OBJGroup& group : model.groups) {
    EnterGroupFaces(model, indexMaps, group.faceIndices, content, materials, true, 0, 0, textureSources.size(),
                    textureSources);
    readers.Read(model.faces, group.faceIndices);
    ReleaseMemory(group.faceIndices);
  }
  RegisterPendingMesh(content, textureSources);
}

void OBJPart::LoadWholeFile(OBJModelData& model, const MTLMaterialTable* materials) {
  OBJMeshContent content;
  NameAfterFile(path, content);
  // The mesh keeps the file's numbering, so the model's sequences are taken
  // whole instead of copied: the same result at half the peak memory. The
  // texture vertices are converted first and the model's copy is released
  // before the faces are turned into polygons.
  content.positions.swap(model.positions);
  content.normals.swap(model.normals);
  if (!model.textureVertices.empty()) {
    auto set = std::make_unique<TextureVertexSet2D>();
    set->Reserve(model.textureVertices.size());
    for (const MeshTextureVertex2D& vertex : model.textureVertices) set->AddVertex(vertex, false);
    content.textureVertexSets.push_back(std::move(set));
    ReleaseMemory(model.textureVertices);
  }

  const std::uint32_t faceCount = NumericConverter::SizeToULong(model.faces.size());
  ReserveOnHugePages(content.polygons, faceCount);
  bool allTriangles = true;
  const bool hasNormals = !content.normals.empty();
  const bool hasTextureVertices = !content.textureVertexSets.empty();
  // The faces are read once, in order: those behind go back to the system
  // as the polygons grow, so that the two never peak together.
  constexpr std::uint32_t kReleaseStep = 1u << 14;
  std::uint32_t released = 0;
  for (std::uint32_t face = 0; face < faceCount; ++face) {
    AddFace(model, face, true, allTriangles, hasNormals, hasTextureVertices, content, materials, nullptr, nullptr);
    if (face + 1 - released == kReleaseStep) {
      model.faces.ReleaseFaces(released, face + 1);
      released = face + 1;
    }
  }
  content.allTriangles = allTriangles ? 1 : 0;
  RegisterMesh(content);
}

void OBJPart::StartMeshMaps() noexcept {
  // Each mesh numbers its vertices from 0: clearing costs only what the
  // previous mesh entered.
  indexMaps.positionMap.Clear();
  indexMaps.normalMap.Clear();
}

OBJPolygonMesh* OBJPart::RegisterMesh(OBJMeshContent& content) {
  OBJProducerImpl* run = OBJProducerImpl::Instance();
  content.unit = run->options->UnitType();
  auto mesh = std::make_unique<OBJPolygonMesh>(content);
  OBJPolygonMesh* const made = mesh.get();
  children.push_back(PartChildId::Create(made));
  const UTF8String id = made->ObjectId();
  RegisterTreeObject(*run->collector, std::move(mesh));
  // Null when the registry kept an object of its own under the identifier.
  return run->collector->QueryObject(id) == made ? made : nullptr;
}

// The mesh is registered at once, so that registration keeps its place
// between the styles and textures of this mesh and those of the next.
void OBJPart::RegisterPendingMesh(OBJMeshContent& content, std::vector<std::int32_t>& textureSources) {
  PendingMesh next;
  next.id = content.id;
  next.positions = indexMaps.positionMap.TakeEntered();
  next.normals = indexMaps.normalMap.TakeEntered();
  next.textureVertices.assign(textureSources.begin(), textureSources.end());  // exact size: it lives to the end
  textureSources.clear();
  // Room first: a mesh once registered must find its place in the list.
  if (pending.size() == pending.capacity()) pending.reserve(std::max<std::size_t>(16, 2 * pending.capacity()));
  next.mesh = RegisterMesh(content);
  if (next.mesh != nullptr) pending.push_back(std::move(next));
}

void OBJPart::CompletePendingMeshes(OBJModelData& model) {
  if (pending.empty()) return;
  try {
    CopyPendingCoordinates(model);
  } catch (...) {
    DisposePendingMeshes();
    throw;
  }
}

void OBJPart::CopyPendingCoordinates(OBJModelData& model) {
  // Everything the polygons were made from goes first, the index maps
  // included; each kind of model coordinate goes as soon as every mesh has
  // its copies.
  indexMaps = OBJIndexMaps();
  model.faces.Clear();
  for (OBJGroup& group : model.groups) ReleaseMemory(group.faceIndices);
  for (OBJObject& object : model.objects) ReleaseMemory(object.faceIndices);
  CopyIntoSharedBlock(
      pending, model.positions, [](PendingMesh& mesh) -> std::vector<std::int32_t>& { return mesh.positions; },
      [](PendingMesh& mesh, const auto& block, std::size_t first, std::size_t count) {
        mesh.mesh->SharePositions(block, first, count);
      });
  ReleaseMemory(model.positions);
  CopyIntoSharedBlock(
      pending, model.normals, [](PendingMesh& mesh) -> std::vector<std::int32_t>& { return mesh.normals; },
      [](PendingMesh& mesh, const auto& block, std::size_t first, std::size_t count) {
        mesh.mesh->ShareNormals(block, first, count);
      });
  ReleaseMemory(model.normals);
  for (PendingMesh& mesh : pending) {
    if (mesh.textureVertices.empty()) continue;
    auto set = std::make_unique<TextureVertexSet2D>();
    set->Reserve(mesh.textureVertices.size());
    for (const std::int32_t index : mesh.textureVertices) {
      set->AddVertex(model.textureVertices[static_cast<std::size_t>(index)], false);
    }
    ReleaseMemory(mesh.textureVertices);
    mesh.mesh->TakeTextureVertexSet(std::move(set));
  }
  ReleaseMemory(model.textureVertices);
  ReleaseMemory(pending);
}

void OBJPart::DisposePendingMeshes() noexcept {
  if (pending.empty()) return;
  OBJProducerImpl* run = OBJProducerImpl::Instance();
  for (const PendingMesh& mesh : pending) {
    try {
      run->collector->Dispose(mesh.id);
    } catch (...) {
      // Left registered: the load is failing already.
    }
  }
  ReleaseMemory(pending);
}

void OBJPart::AddGroupFaces(const OBJModelData& model, OBJIndexMaps& maps, std::span<const std::int32_t> faceIndices,
                            OBJMeshContent& content, const MTLMaterialTable* materials, bool makeFaceSegment) {
  const std::size_t positionsBefore = maps.positionMap.Entered().size();
  const std::size_t normalsBefore = maps.normalMap.Entered().size();
  TextureVertexSet2D* set = content.textureVertexSets.empty() ? nullptr : content.textureVertexSets.front().get();
  std::vector<std::int32_t> textures;
  EnterGroupFaces(model, maps, faceIndices, content, materials, makeFaceSegment,
                  content.positions.size() - positionsBefore, content.normals.size() - normalsBefore,
                  set == nullptr ? 0 : set->VertexCount(), textures);

  const std::vector<std::int32_t>& positions = maps.positionMap.Entered();
  ReserveMore(content.positions, positions.size() - positionsBefore);
  for (std::size_t i = positionsBefore; i < positions.size(); ++i) {
    content.positions.push_back(model.positions[static_cast<std::size_t>(positions[i])]);
  }
  const std::vector<std::int32_t>& normals = maps.normalMap.Entered();
  ReserveMore(content.normals, normals.size() - normalsBefore);
  for (std::size_t i = normalsBefore; i < normals.size(); ++i) {
    content.normals.push_back(model.normals[static_cast<std::size_t>(normals[i])]);
  }
  if (!textures.empty()) {
    if (set == nullptr) {
      content.textureVertexSets.push_back(std::make_unique<TextureVertexSet2D>());
      set = content.textureVertexSets.front().get();
      set->Reserve(textures.size());
    }
    for (const std::int32_t texture : textures) {
      set->AddVertex(model.textureVertices[static_cast<std::size_t>(texture)], false);
    }
  }
}

void OBJPart::EnterGroupFaces(const OBJModelData& model, OBJIndexMaps& maps, std::span<const std::int32_t> faceIndices,
                              OBJMeshContent& content, const MTLMaterialTable* materials, bool makeFaceSegment,
                              std::size_t positionBase, std::size_t normalBase, std::size_t textureBase,
                              std::vector<std::int32_t>& textureSources) {
  const std::size_t firstPolygon = content.polygons.size();
  OBJIndexMap& textureMap = maps.textureMap;
  textureMap.Clear();
  // Maps made for another model (or none yet) are made anew for this one.
  if (maps.positionMap.Size() != model.positions.size()) maps.positionMap.Resize(model.positions.size());
  if (maps.normalMap.Size() != model.normals.size()) maps.normalMap.Resize(model.normals.size());
  if (textureMap.Size() != model.textureVertices.size()) textureMap.Resize(model.textureVertices.size());

  // Corners are entered as their polygon is made: the mesh numbers its
  // elements in order of first use, in a single pass over the corners.
  bool allTriangles = firstPolygon == 0 ? true : content.allTriangles != 0;
  for (const std::int32_t face : faceIndices) {
    if (!InRange(face, model.faces.size())) continue;
    AddEnteredFace(model, static_cast<std::uint32_t>(face), allTriangles, content, materials, maps, positionBase,
                   normalBase, textureBase);
  }
  textureSources.insert(textureSources.end(), textureMap.Entered().begin(), textureMap.Entered().end());

  if (makeFaceSegment && content.polygons.size() > firstPolygon) {
    PolygonIndexSet polygons;
    for (std::size_t polygon = firstPolygon; polygon < content.polygons.size(); ++polygon) {
      polygons.Add(NumericConverter::SizeToULong(polygon));
    }
    FaceSegmentInfo segment;
    segment.SetPolygonIndexSet(polygons);
    content.faceSegments.push_back(segment);
  }
  content.allTriangles = allTriangles ? 1 : 0;
  textureMap.Clear();
}

void OBJPart::ReserveCorners(std::size_t count) {
  if (cornerPositions.size() >= count) return;
  cornerPositions.resize(count);
  cornerNormals.resize(count);
  cornerTextures.resize(count);
}

void OBJPart::AddFace(const OBJModelData& model, std::uint32_t faceIndex, bool dropRepeatedCorners, bool& allTriangles,
                      bool hasNormals, bool hasTextureVertices, OBJMeshContent& content,
                      const MTLMaterialTable* materials, const OBJIndexMaps* maps, const OBJIndexMap* textureMap) {
  if (faceIndex >= model.faces.size()) return;
  const OBJFaceList::Face face = model.faces[faceIndex];
  ReserveCorners(face.size());
  std::uint32_t* const positions = cornerPositions.data();
  std::uint32_t* const normals = cornerNormals.data();
  std::uint32_t* const textures = cornerTextures.data();
  const std::size_t positionCount = content.positions.size();
  const std::size_t normalCount = content.normals.size();
  const std::size_t textureCount =
      content.textureVertexSets.empty() ? 0 : content.textureVertexSets.front()->VertexCount();

  std::size_t kept = 0;
  for (const OBJFaceVertex& corner : face) {
    const std::uint32_t position =
        maps != nullptr ? maps->positionMap.Find(corner.position) : InRangeOrUnresolved(corner.position, positionCount);
    // Left out: a corner that designates no vertex, such as the "#" of a
    // comment behind a face, or an index past the last vertex.
    if (position == kUnresolved) continue;
    // Degenerate edges from repeated consecutive corners are dropped.
    if (dropRepeatedCorners && kept > 0 && positions[kept - 1] == position) continue;
    positions[kept] = position;
    if (hasNormals) {
      normals[kept] =
          maps != nullptr ? maps->normalMap.Find(corner.normal) : InRangeOrUnresolved(corner.normal, normalCount);
    }
    if (hasTextureVertices) {
      textures[kept] =
          textureMap != nullptr ? textureMap->Find(corner.texture) : InRangeOrUnresolved(corner.texture, textureCount);
    }
    ++kept;
  }
  // The corner that closes the loop on the first is the first again.
  if (dropRepeatedCorners && kept >= 2 && positions[kept - 1] == positions[0]) --kept;
  AddPolygon(model, faceIndex, kept, allTriangles, hasNormals, hasTextureVertices, content, materials);
}

void OBJPart::AddEnteredFace(const OBJModelData& model, std::uint32_t faceIndex, bool& allTriangles,
                             OBJMeshContent& content, const MTLMaterialTable* materials, OBJIndexMaps& maps,
                             std::size_t positionBase, std::size_t normalBase, std::size_t textureBase) {
  const OBJFaceList::Face face = model.faces[faceIndex];
  ReserveCorners(face.size());
  std::uint32_t* const positions = cornerPositions.data();
  std::uint32_t* const normals = cornerNormals.data();
  std::uint32_t* const textures = cornerTextures.data();
  std::size_t kept = 0;
  for (const OBJFaceVertex& corner : face) {
    // A corner whose position designates no vertex (an unreadable word, or
    // an index past the last vertex) is left out of its polygon, and so are
    // its normal and texture vertex; the others are entered even when their
    // face ends with fewer than 3 corners.
    const std::uint32_t position = maps.positionMap.FindOrEnter(corner.position, positionBase);
    if (position == kUnresolved) continue;
    positions[kept] = position;
    normals[kept] = maps.normalMap.FindOrEnter(corner.normal, normalBase);
    textures[kept] = maps.textureMap.FindOrEnter(corner.texture, textureBase);
    ++kept;
  }
  // Whether the polygon takes normals and texture vertices is decided on the
  // corners it keeps.
  AddPolygon(model, faceIndex, kept, allTriangles, true, true, content, materials);
}

void OBJPart::AddPolygon(const OBJModelData& model, std::uint32_t faceIndex, std::size_t kept, bool& allTriangles,
                         bool hasNormals, bool hasTextureVertices, OBJMeshContent& content,
                         const MTLMaterialTable* materials) {
  const std::uint32_t* const positions = cornerPositions.data();
  const std::uint32_t* const normals = cornerNormals.data();
  const std::uint32_t* const textures = cornerTextures.data();
  // Every corner kept must have a normal (a texture vertex) for the polygon to
  // take normals (texture vertices): a single corner without one would
  // otherwise hand the polygon an index that designates nothing.
  const auto allResolved = [kept](const std::uint32_t* indices) {
    return std::find(indices, indices + kept, kUnresolved) == indices + kept;
  };
  const bool usesNormals = hasNormals && allResolved(normals);
  const bool usesTextureVertices = hasTextureVertices && allResolved(textures);

  const std::uint32_t cornerCount = NumericConverter::SizeToUInt(kept);
  if (cornerCount < 3) return;
  if (cornerCount >= 4) allTriangles = false;

  std::unique_ptr<EditablePolygon, PolygonDestroyer> polygon(
      PolygonFactory::Create(cornerCount, usesNormals, usesTextureVertices));
  polygon->SetVertexIndices(cornerCount, positions);
  if (usesNormals) polygon->SetNormalIndices(cornerCount, normals);
  if (usesTextureVertices) {
    const std::uint32_t setIndex = 0;
    polygon->SetTextureVertexIndices(1, 1, &setIndex, cornerCount, textures);
  }
  content.polygons.push_back(std::move(polygon));
  AssignPolygonStyle(model, faceIndex, NumericConverter::SizeToULong(content.polygons.size() - 1), content, materials);
}

void OBJPart::AssignPolygonStyle(const OBJModelData& model, std::uint32_t faceIndex, std::uint32_t polygonIndex,
                                 OBJMeshContent& content, const MTLMaterialTable* materials) {
  if (materials == nullptr) return;
  OBJMeshContent::StyleCache& cache = content.styleCache;
  // Faces of one material come in runs: one lookup per run, not per face.
  if (faceIndex < cache.runFirst || faceIndex >= cache.runEnd) {
    cache.runName = model.faceMaterials.NameIndex(faceIndex, cache.runFirst, cache.runEnd);
  }
  const std::uint32_t nameIndex = cache.runName;
  if (nameIndex == OBJFaceMaterials::kNoName) return;

  std::uint32_t entry;
  if (nameIndex == cache.lastNameIndex) {
    entry = cache.lastEntry;
  } else {
    const auto found = cache.entries.find(nameIndex);
    entry = found != cache.entries.end() ? found->second : StyleEntry(model, nameIndex, content, *materials);
    cache.entries.emplace(nameIndex, entry);
    cache.lastNameIndex = nameIndex;
    cache.lastEntry = entry;
  }

  std::vector<std::uint32_t>& entries = content.polygonStyleIndices;
  // Once any polygon has an entry, entry i belongs to polygon i.
  if (entries.empty()) ReserveOnHugePages(entries, content.polygons.capacity());
  if (entries.size() < polygonIndex) entries.resize(polygonIndex, OBJMeshContent::kNoStyle);
  entries.push_back(entry);
}

std::uint32_t OBJPart::StyleEntry(const OBJModelData& model, std::uint32_t nameIndex, OBJMeshContent& content,
                                  const MTLMaterialTable& materials) {
  const std::string& name = model.faceMaterials.Names()[nameIndex];
  const auto material = materials.find(name);
  // A name that no library defines leaves the polygon without a style, and
  // creates nothing.
  if (material == materials.end()) return OBJMeshContent::kNoStyle;

  OBJProducerImpl* run = OBJProducerImpl::Instance();
  const UTF8String materialName(name);
  const UTF8String textureId = CreateTexture(*run, materialName, material->second, StringUtil::ExtractBranchPath(path));
  const UTF8String styleId = CreateStyle(*run, materialName, material->second, textureId);

  IdSet styleSet;
  styleSet.AddWithUniquenessCheck(styleId);
  std::size_t index = 0;
  if (!content.styleSets.Query(styleSet, index)) {
    content.styleSets.AddWithoutUniquenessCheck(styleSet);
    index = content.styleSets.Size() - 1;
  }
  return NumericConverter::SizeToULong(index);
}

}  // namespace Ovrin

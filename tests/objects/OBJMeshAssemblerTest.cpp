#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/IdSet.h"
#include "framework/ObjectCollector.h"
#include "framework/PolygonMemory.h"
#include "framework/StringUtil.h"
#include "materials/MTLMaterial.h"
#include "objects/ImportRunFixture.h"
#include "objects/OBJMeshAssembler.h"
#include "objects/OBJMeshContent.h"
#include "objects/OBJPolygonMesh.h"
#include "objects/OBJSharedCoordinates.h"
#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"

namespace Ovrin::TestSupport {
namespace {

// Pieces of the size given while in scope, whatever the test does.
struct ForcedPieces {
  explicit ForcedPieces(std::uint32_t size) noexcept { WorkThreads::ForcePieceSizes(0, size); }
  ~ForcedPieces() { WorkThreads::ForcePieceSizes(0, 0); }
  ForcedPieces(const ForcedPieces&) = delete;
  ForcedPieces& operator=(const ForcedPieces&) = delete;
};

using Indices = std::vector<std::uint32_t>;
constexpr std::uint32_t kNoStyle = OBJMeshContent::kNoStyle;

// Meshes made as the import makes them: the assembler turns the faces into
// polygons, and the meshes made from groups get their coordinates from the
// shared blocks once every mesh has its polygons.
class OBJMeshAssembly : public ImportRunFixture {
 protected:
  // The whole-file mesh: the model's own numbering, repeated corners dropped.
  const OBJPolygonMesh& WholeFileMesh(WorkThreads* threads = nullptr) {
    OBJMeshContent wholeFile;
    Assembler().AssembleWholeFile(wholeFile, threads);
    meshes.push_back(std::make_unique<OBJPolygonMesh>(std::move(wholeFile)));
    return *meshes.back();
  }

  // A mesh made from groups, one run of faces each; the mesh is complete once
  // CompleteMeshes() has run.
  void StartMesh() {
    batch.Clear();
    groupRuns.clear();
    batch.AddMesh();
  }
  void AddGroup(std::vector<std::int32_t> faces, bool makeFaceSegment = false) {
    groupRuns.push_back(std::move(faces));
    batch.AddRun({groupRuns.back(), makeFaceSegment}, false);
  }
  const OBJPolygonMesh& FinishMesh() { return *MakeBatch(nullptr).front(); }
  // Meshes made as one batch, each of its groups, a run and a face segment
  // each; complete once CompleteMeshes() has run.
  std::vector<const OBJPolygonMesh*> BatchMeshes(const std::vector<std::vector<std::vector<std::int32_t>>>& planned,
                                                 WorkThreads* threads) {
    batch.Clear();
    groupRuns.clear();
    for (const auto& groups : planned) {
      batch.AddMesh();
      for (const auto& group : groups) {
        groupRuns.push_back(group);
        batch.AddRun({groupRuns.back(), true}, false);
      }
    }
    return MakeBatch(threads);
  }
  // As BatchMeshes, each group's faces also a list of its mesh's own, the
  // lists one after another in one block of pages as the reader lays them
  // out, given back as the batch is made.
  std::vector<const OBJPolygonMesh*> BatchMeshesOwningLists(
      const std::vector<std::vector<std::vector<std::int32_t>>>& planned, WorkThreads* threads) {
    batch.Clear();
    groupRuns.clear();
    ownLists.clear();
    std::size_t faces = 0;
    for (const auto& groups : planned) {
      for (const auto& group : groups) faces += group.size();
    }
    listBlock = SystemPages(std::max<std::size_t>(1, faces) * sizeof(std::int32_t));
    auto* next = reinterpret_cast<std::int32_t*>(listBlock.get());
    for (const auto& groups : planned) {
      batch.AddMesh();
      for (const auto& group : groups) {
        const std::span<const std::int32_t> list(next, group.size());
        next = std::copy(group.begin(), group.end(), next);
        batch.AddRun({list, true}, false);
        batch.AddOwnList(ownLists.emplace_back(list));
      }
    }
    return MakeBatch(threads);
  }
  const std::deque<OBJFaceIndices>& OwnLists() const noexcept { return ownLists; }
  void CompleteMeshes(WorkThreads* threads = nullptr) {
    Assembler().ReleaseScratch();
    shared.SetThreads(threads);
    shared.Complete(model);
  }
  // One complete mesh of the groups given.
  const OBJPolygonMesh& GroupMesh(const std::vector<std::vector<std::int32_t>>& groups, bool makeFaceSegments = false) {
    StartMesh();
    for (const auto& group : groups) AddGroup(group, makeFaceSegments);
    const OBJPolygonMesh& mesh = FinishMesh();
    CompleteMeshes();
    return mesh;
  }

  // A fresh model, assembler and list of meshes for the next case.
  void Reset() {
    assembler.reset();
    shared.Clear();
    meshes.clear();
    model = OBJModelData();
  }

  // The model's coordinates as they were before the assembly took them.
  PolygonVertex ModelPosition(std::size_t index) const { return modelPositions.at(index); }
  MeshTextureVertex2D ModelTextureVertex(std::size_t index) const { return modelTextureVertices.at(index); }

  OBJModelData model;
  const MTLMaterialTable* materials = nullptr;

 private:
  OBJMeshAssembler& Assembler() {
    if (assembler == nullptr) {
      modelPositions = model.positions;
      modelTextureVertices = model.textureVertices;
      const UTF16String path(u"/models/test.obj");
      assembler = std::make_unique<OBJMeshAssembler>(*run, model, materials, StringUtil::ExtractBranchPath(path));
    }
    return *assembler;
  }

  // The batch made, styled and registered in order, as the part does.
  std::vector<const OBJPolygonMesh*> MakeBatch(WorkThreads* threads) {
    Assembler().MakeMeshes(batch, threads);
    Assembler().HandOverSources(shared);
    std::vector<const OBJPolygonMesh*> made;
    for (std::size_t m = 0; m < batch.Size(); ++m) {
      const OBJMeshSources sources = Assembler().StyleMesh(batch, m);
      meshes.push_back(batch.TakeMesh(m));
      shared.MakeRoomForOne();
      shared.Add(*meshes.back(), sources);
      made.push_back(meshes.back().get());
    }
    return made;
  }

  std::unique_ptr<OBJMeshAssembler> assembler;
  OBJSharedCoordinates shared{*run->collector};
  OBJMeshBatch batch;
  std::deque<std::vector<std::int32_t>> groupRuns;  // the batch's runs point into them
  std::deque<OBJFaceIndices> ownLists;              // views of listBlock, the batch's own lists
  SystemPages listBlock;
  std::vector<std::unique_ptr<OBJPolygonMesh>> meshes;
  OBJCoordinates<PolygonVertex> modelPositions;
  OBJCoordinates<MeshTextureVertex2D> modelTextureVertices;
};

const EditablePolygon& Polygon(const OBJPolygonMesh& mesh, std::uint32_t index) {
  const EditablePolygon* polygon = nullptr;
  mesh.PolygonAt(index, polygon);
  return *polygon;
}

std::vector<PolygonVertex> Positions(const OBJPolygonMesh& mesh) {
  std::vector<PolygonVertex> positions;
  for (std::uint32_t i = 0; i < mesh.VertexCount(); ++i) positions.push_back(mesh.VertexAt(i));
  return positions;
}

std::uint32_t TextureVertexCount(const OBJPolygonMesh& mesh) {
  return mesh.TextureVertexSetCount() == 0 ? 0 : mesh.TextureVertexSetAt(0)->VertexCount();
}

std::vector<Indices> Segments(const OBJPolygonMesh& mesh) {
  std::vector<Indices> segments;
  FaceSegmentInfo segment;
  for (std::uint32_t i = 0; mesh.FaceSegmentAt(i, segment) == kValueSpecified; ++i) {
    segments.push_back(segment.PolygonIndices().ToVector());
  }
  return segments;
}

// The style set index of each polygon, kNoStyle where it has none.
Indices StyleEntries(const OBJPolygonMesh& mesh) {
  Indices entries;
  for (std::uint32_t i = 0; i < mesh.PolygonCount(); ++i) {
    std::uint32_t entry = kNoStyle;
    if (mesh.PolygonStyleIndex(i, entry) != kValueSpecified) entry = kNoStyle;
    entries.push_back(entry);
  }
  return entries;
}

std::vector<std::vector<UTF8String>> StyleSets(const OBJPolygonMesh& mesh) {
  std::vector<std::vector<UTF8String>> sets;
  IdSetSet styles;
  if (mesh.PolygonStyles(styles) != kValueSpecified) return sets;
  for (std::size_t i = 0; i < styles.Size(); ++i) sets.push_back(styles.At(i).Ids());
  return sets;
}

TEST_F(OBJMeshAssembly, GroupCopiesEachVertexOnceInOrderOfFirstUse) {
  AddElements(model, 10);
  AddFace(model, {Corner(5), Corner(7), Corner(9)});
  AddFace(model, {Corner(7), Corner(9), Corner(5)});
  const OBJPolygonMesh& mesh = GroupMesh({{0, 1}});

  EXPECT_EQ(Positions(mesh), (std::vector<PolygonVertex>{ModelPosition(5), ModelPosition(7), ModelPosition(9)}));
  ASSERT_EQ(mesh.PolygonCount(), 2u);
  EXPECT_EQ(VertexIndices(Polygon(mesh, 0)), (Indices{0, 1, 2}));
  EXPECT_EQ(VertexIndices(Polygon(mesh, 1)), (Indices{1, 2, 0}));
  EXPECT_EQ(mesh.FaceSegmentCount(), 0u);
  EXPECT_EQ(mesh.AllTriangles(), 1u);
}

TEST_F(OBJMeshAssembly, GroupsOfOneMeshShareVerticesAndEachMakeASegment) {
  AddElements(model, 6, 6);
  AddFace(model, {Corner(0, -1, 0), Corner(1, -1, 1), Corner(3, -1, 3)});
  AddFace(model, {Corner(1, -1, 1), Corner(2, -1, 2), Corner(3, -1, 3)});
  AddFace(model, {Corner(0, -1, 0), Corner(2, -1, 2), Corner(3, -1, 3)});
  AddFace(model, {Corner(3, -1, 3), Corner(4, -1, 4), Corner(5, -1, 5)});
  AddFace(model, {Corner(4, -1, 4), Corner(5, -1, 5), Corner(3, -1, 3)});
  const OBJPolygonMesh& mesh = GroupMesh({{0, 1, 2}, {}, {3, 4}}, true);

  EXPECT_EQ(Positions(mesh), (std::vector<PolygonVertex>{ModelPosition(0), ModelPosition(1), ModelPosition(3),
                                                         ModelPosition(2), ModelPosition(4), ModelPosition(5)}));
  EXPECT_EQ(mesh.NormalCount(), 6u);
  ASSERT_EQ(mesh.PolygonCount(), 5u);
  // Position 3 is mesh vertex 2 in both groups.
  EXPECT_EQ(VertexIndices(Polygon(mesh, 0)), (Indices{0, 1, 2}));
  EXPECT_EQ(VertexIndices(Polygon(mesh, 3)), (Indices{2, 4, 5}));
  EXPECT_EQ(NormalIndices(Polygon(mesh, 3)), (Indices{2, 4, 5}));
  // The empty group makes no segment.
  EXPECT_EQ(Segments(mesh), (std::vector<Indices>{{0, 1, 2}, {3, 4}}));
}

TEST_F(OBJMeshAssembly, EachGroupAppendsItsOwnTextureVerticesToTheOneSet) {
  AddElements(model, 3, 0, 4);
  AddFace(model, {Corner(0, 0), Corner(1, 1), Corner(2, 2)});
  AddFace(model, {Corner(0, 3), Corner(1, 0), Corner(2, 1)});
  const OBJPolygonMesh& mesh = GroupMesh({{0}, {1}});

  ASSERT_EQ(mesh.TextureVertexSetCount(), 1u);
  const TextureVertexSet2D& set = *mesh.TextureVertexSetAt(0);
  // Texture vertices 0 and 1 serve both groups and are copied for each.
  const std::vector<std::size_t> expected{0, 1, 2, 3, 0, 1};
  ASSERT_EQ(set.VertexCount(), expected.size());
  for (std::uint32_t i = 0; i < set.VertexCount(); ++i) {
    SCOPED_TRACE(i);
    const MeshTextureVertex2D vertex = ModelTextureVertex(expected[i]);
    EXPECT_EQ(set.VertexAt(i), MeshTextureVertex2D(vertex.U(), vertex.V()));
  }
  EXPECT_EQ(TextureIndices(Polygon(mesh, 0)), (Indices{0, 1, 2}));
  EXPECT_EQ(TextureIndices(Polygon(mesh, 1)), (Indices{3, 4, 5}));
  EXPECT_EQ(VertexIndices(Polygon(mesh, 1)), (Indices{0, 1, 2}));
}

TEST_F(OBJMeshAssembly, AllTrianglesHoldsOnlyWhileNoGroupAddedALargerPolygon) {
  struct Case {
    const char* label;
    std::vector<std::vector<std::int32_t>> groups;
    std::uint32_t expected;
  };
  // Face 0 is a triangle, face 1 a quadrilateral.
  const std::vector<Case> cases = {
      {"triangles", {{0}, {0}}, 1},
      {"quadrilateral", {{1}}, 0},
      {"quadrilateral, then triangles", {{1}, {0}}, 0},
      {"triangles, then a quadrilateral", {{0}, {1}}, 0},
      {"a group without faces", {{}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    AddElements(model, 4);
    AddFace(model, {Corner(0), Corner(1), Corner(2)});
    AddFace(model, {Corner(0), Corner(1), Corner(2), Corner(3)});
    EXPECT_EQ(GroupMesh(c.groups).AllTriangles(), c.expected);
  }
}

TEST_F(OBJMeshAssembly, EveryMeshStartsItsOwnNumberingAndTriangleFlag) {
  AddElements(model, 6);
  AddFace(model, {Corner(3), Corner(4), Corner(5), Corner(0)});
  AddFace(model, {Corner(4), Corner(5), Corner(3)});
  StartMesh();
  AddGroup({0});
  const OBJPolygonMesh& quadrilateral = FinishMesh();
  StartMesh();
  AddGroup({1});
  const OBJPolygonMesh& triangle = FinishMesh();
  CompleteMeshes();

  EXPECT_EQ(quadrilateral.AllTriangles(), 0u);
  EXPECT_EQ(triangle.AllTriangles(), 1u);
  EXPECT_EQ(Positions(triangle), (std::vector<PolygonVertex>{ModelPosition(4), ModelPosition(5), ModelPosition(3)}));
  EXPECT_EQ(VertexIndices(Polygon(triangle, 0)), (Indices{0, 1, 2}));
  EXPECT_EQ(Positions(quadrilateral).size(), 4u);
}

// One face fed to a mesh of each kind, and the polygon it must give.
struct FaceCase {
  const char* label;
  std::vector<OBJFaceVertex> corners;
  bool makesPolygon;
  Indices vertices;
  Indices normals;   // empty: the polygon has no normals
  Indices textures;  // empty: no texture vertices
};

std::ostream& operator<<(std::ostream& out, const FaceCase& c) { return out << c.label; }

const std::vector<FaceCase> kCornerCases = {
    {"every corner complete",
     {Corner(0, 0, 0), Corner(1, 1, 1), Corner(2, 2, 2)},
     true,
     {0, 1, 2},
     {0, 1, 2},
     {0, 1, 2}},
    {"first corner without normal", {Corner(0, 0), Corner(1, 1, 1), Corner(2, 2, 2)}, true, {0, 1, 2}, {}, {0, 1, 2}},
    {"fourth corner without normal",
     {Corner(0, -1, 0), Corner(1, -1, 1), Corner(2, -1, 2), Corner(3)},
     true,
     {0, 1, 2, 3},
     {},
     {}},
    {"fourth corner without texture vertex",
     {Corner(0, 0, 0), Corner(1, 1, 1), Corner(2, 2, 2), Corner(3, -1, 3)},
     true,
     {0, 1, 2, 3},
     {0, 1, 2, 3},
     {}},
    {"relative normal before the first one",
     {Corner(0, -1, 0), Corner(1, -1, -2), Corner(2, -1, 2)},
     true,
     {0, 1, 2},
     {},
     {}},
    {"trailing comment",
     {Corner(0, -1, 0), Corner(1, -1, 1), Corner(2, -1, 2), Corner(-1), Corner(-1)},
     true,
     {0, 1, 2},
     {0, 1, 2},
     {}},
    {"index past the last vertex",
     {Corner(0, 0), Corner(1, 1), Corner(2, 2), Corner(9, 3)},
     true,
     {0, 1, 2},
     {},
     {0, 1, 2}},
    {"negative position", {Corner(-5), Corner(0), Corner(1), Corner(2)}, true, {0, 1, 2}, {}, {}},
    {"two corners left", {Corner(0, -1, 0), Corner(1, -1, 1), Corner(-1, -1, 2)}, false, {}, {}, {}},
};

enum class MeshKind { kWholeFile, kGroup };

std::ostream& operator<<(std::ostream& out, MeshKind kind) {
  return out << (kind == MeshKind::kWholeFile ? "whole-file mesh" : "group mesh");
}

class OBJMeshAssemblyCorners : public OBJMeshAssembly,
                               public ::testing::WithParamInterface<std::tuple<MeshKind, FaceCase>> {};

TEST_P(OBJMeshAssemblyCorners, PolygonKeepsTheCornersThatDesignateAVertex) {
  const auto& [kind, c] = GetParam();
  AddElements(model, 4, 4, 4);
  model.faces.Append(c.corners);
  const OBJPolygonMesh& mesh = kind == MeshKind::kWholeFile ? WholeFileMesh() : GroupMesh({{0}});

  ASSERT_EQ(mesh.PolygonCount(), c.makesPolygon ? 1u : 0u);
  if (!c.makesPolygon) return;
  EXPECT_EQ(VertexIndices(Polygon(mesh, 0)), c.vertices);
  EXPECT_EQ(NormalIndices(Polygon(mesh, 0)), c.normals);
  EXPECT_EQ(TextureIndices(Polygon(mesh, 0)), c.textures);
  EXPECT_EQ(mesh.AllTriangles(), c.vertices.size() == 3 ? 1u : 0u);
  // Every index the polygon holds designates an element of the mesh.
  for (const std::uint32_t index : VertexIndices(Polygon(mesh, 0))) EXPECT_LT(index, mesh.VertexCount());
  for (const std::uint32_t index : NormalIndices(Polygon(mesh, 0))) EXPECT_LT(index, mesh.NormalCount());
  for (const std::uint32_t index : TextureIndices(Polygon(mesh, 0))) EXPECT_LT(index, TextureVertexCount(mesh));
}

INSTANTIATE_TEST_SUITE_P(BothMeshKinds, OBJMeshAssemblyCorners,
                         ::testing::Combine(::testing::Values(MeshKind::kWholeFile, MeshKind::kGroup),
                                            ::testing::ValuesIn(kCornerCases)),
                         [](const auto& param) {
                           std::string name = std::get<0>(param.param) == MeshKind::kWholeFile ? "WholeFile" : "Group";
                           bool upper = true;
                           for (const char* c = std::get<1>(param.param).label; *c != 0; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
                               upper = true;
                             } else {
                               name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                               upper = false;
                             }
                           }
                           return name;
                         });

TEST_F(OBJMeshAssembly, WholeFileMeshDropsRepeatedCornersAndGroupMeshesKeepThem) {
  struct Case {
    const char* label;
    std::vector<OBJFaceVertex> corners;
    Indices wholeFile;  // empty: no polygon
    Indices group;
    Indices wholeFileNormals = {};
  };
  const std::vector<Case> cases = {
      {"second corner repeats the first", {Corner(0), Corner(0), Corner(1), Corner(2)}, {0, 1, 2}, {0, 0, 1, 2}},
      {"last corner repeats the first", {Corner(0), Corner(1), Corner(2), Corner(0)}, {0, 1, 2}, {0, 1, 2, 0}},
      {"two distinct corners", {Corner(0), Corner(0), Corner(1)}, {}, {0, 0, 1}},
      {"runs of repeats",
       {Corner(0), Corner(1), Corner(1), Corner(2), Corner(2), Corner(0)},
       {0, 1, 2},
       {0, 1, 1, 2, 2, 0}},
      {"repeat around an unreadable corner",
       {Corner(0), Corner(-1), Corner(0), Corner(1), Corner(2)},
       {0, 1, 2},
       {0, 0, 1, 2}},
      // Only the corners kept decide: the dropped closing corner has no normal.
      {"dropped closing corner without normal",
       {Corner(0, -1, 0), Corner(1, -1, 1), Corner(2, -1, 2), Corner(0)},
       {0, 1, 2},
       {0, 1, 2, 0},
       {0, 1, 2}},
      {"dropped repeat without normal",
       {Corner(0, -1, 0), Corner(0), Corner(1, -1, 1), Corner(2, -1, 2)},
       {0, 1, 2},
       {0, 0, 1, 2},
       {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    AddElements(model, 3, 3);
    model.faces.Append(c.corners);
    const OBJPolygonMesh& wholeFile = WholeFileMesh();
    ASSERT_EQ(wholeFile.PolygonCount(), c.wholeFile.empty() ? 0u : 1u);
    if (!c.wholeFile.empty()) {
      EXPECT_EQ(VertexIndices(Polygon(wholeFile, 0)), c.wholeFile);
      EXPECT_EQ(NormalIndices(Polygon(wholeFile, 0)), c.wholeFileNormals);
    }

    Reset();
    AddElements(model, 3, 3);
    model.faces.Append(c.corners);
    const OBJPolygonMesh& group = GroupMesh({{0}});
    ASSERT_EQ(group.PolygonCount(), 1u);
    EXPECT_EQ(VertexIndices(Polygon(group, 0)), c.group);
  }
}

TEST_F(OBJMeshAssembly, GroupLeavesUnusableCornersOutOfItsVertices) {
  AddElements(model, 3, 0, 3);
  // The word after "#" reads as no index at all; 7 lies past the last vertex.
  AddFace(model, {Corner(0, 0), Corner(1, 1), Corner(2, 2), Corner(-1), Corner(7, 1)});
  const OBJPolygonMesh& mesh = GroupMesh({{0}});

  EXPECT_EQ(mesh.VertexCount(), 3u);
  ASSERT_EQ(mesh.TextureVertexSetCount(), 1u);
  EXPECT_EQ(TextureVertexCount(mesh), 3u);
  ASSERT_EQ(mesh.PolygonCount(), 1u);
  EXPECT_EQ(TextureIndices(Polygon(mesh, 0)), (Indices{0, 1, 2}));
}

// Meshes that take the model's vertices one after another in order share the
// model's own sequence, and so do meshes that each take a run of them of
// their own in another order; any other layout, or a vertex used twice, is
// copied. Either way each mesh sees its own vertices and normals, at any
// thread count.
TEST_F(OBJMeshAssembly, MeshesSeeTheirOwnCoordinatesWhetherTheModelsAreTakenOrCopied) {
  struct Case {
    const char* label;
    std::vector<std::array<std::int32_t, 3>> faces;  // one mesh each
    int elements;
    std::vector<std::array<std::int32_t, 3>> normals = {};  // of each face; none, the position indices
  };
  const std::vector<Case> cases = {
      {"in order", {{0, 1, 2}, {3, 4, 5}}, 6},
      {"meshes in another order", {{3, 4, 5}, {0, 1, 2}}, 6},
      {"a vertex shared", {{0, 1, 2}, {2, 3, 4}}, 5},
      {"a vertex unused", {{0, 1, 2}, {3, 4, 5}}, 7},
      {"each mesh its own vertices in another order", {{2, 0, 1}, {4, 5, 3}}, 6},
      {"one mesh its own vertices in another order", {{0, 1, 2}, {5, 3, 4}}, 6},
      {"each mesh its own vertices and normals, each kind in an order of its own",
       {{2, 0, 1}, {4, 5, 3}},
       6,
       {{1, 2, 0}, {5, 3, 4}}},
  };
  for (const std::uint32_t budget : {1u, 3u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", budget " + std::to_string(budget));
      Reset();
      AddElements(model, c.elements, c.elements);
      std::vector<std::vector<Normal>> expectedNormals;
      for (std::size_t face = 0; face < c.faces.size(); ++face) {
        const auto& f = c.faces[face];
        const auto& n = c.normals.empty() ? f : c.normals[face];
        AddFace(model, {Corner(f[0], -1, n[0]), Corner(f[1], -1, n[1]), Corner(f[2], -1, n[2])});
        const auto normal = [&](std::int32_t i) { return model.normals[static_cast<std::size_t>(i)]; };
        expectedNormals.push_back({normal(n[0]), normal(n[1]), normal(n[2])});
      }
      std::vector<const OBJPolygonMesh*> made;
      for (std::size_t m = 0; m < c.faces.size(); ++m) {
        StartMesh();
        AddGroup({static_cast<std::int32_t>(m)});
        made.push_back(&FinishMesh());
      }
      WorkThreads threads(budget);
      {
        const ForcedPieces pieces(1);
        CompleteMeshes(&threads);
      }
      for (std::size_t m = 0; m < c.faces.size(); ++m) {
        const auto& f = c.faces[m];
        const auto position = [&](std::int32_t i) { return ModelPosition(static_cast<std::size_t>(i)); };
        EXPECT_EQ(Positions(*made[m]), (std::vector<PolygonVertex>{position(f[0]), position(f[1]), position(f[2])}));
        std::vector<Normal> normals;
        for (std::uint32_t i = 0; i < made[m]->NormalCount(); ++i) normals.push_back(made[m]->NormalAt(i));
        EXPECT_EQ(normals, expectedNormals[m]);
      }
      EXPECT_TRUE(model.positions.empty());
      EXPECT_TRUE(model.groups.empty());
    }
  }
}

// A mesh of more than a million elements of its own, each used once but out
// of order, after a small one: every kind is put in order where it is, its
// slice checked first, on one thread and on three.
TEST_F(OBJMeshAssembly, LargeSliceOfItsOwnElementsComesOutInTheMeshsOrder) {
  constexpr int kSmall = 5;
  constexpr int kLarge = (1 << 20) + 2;  // a multiple of three, prime to the step
  constexpr int kStep = 7919;
  const auto used = [](int i) { return kSmall + static_cast<int>(static_cast<std::int64_t>(i) * kStep % kLarge); };
  for (const std::uint32_t budget : {1u, 3u}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    Reset();
    AddElements(model, kSmall + kLarge, kSmall + kLarge, kSmall + kLarge);
    AddFace(model, {Corner(4, 4, 4), Corner(0, 0, 0), Corner(2, 2, 2)});
    AddFace(model, {Corner(1, 1, 1), Corner(3, 3, 3), Corner(0, 0, 0)});
    std::vector<std::int32_t> large;
    for (int i = 0; i < kLarge; i += 3) {
      large.push_back(static_cast<std::int32_t>(model.faces.size()));
      AddFace(model, {Corner(used(i), used(i), used(i)), Corner(used(i + 1), used(i + 1), used(i + 1)),
                      Corner(used(i + 2), used(i + 2), used(i + 2))});
    }
    WorkThreads threads(budget);
    const std::vector<const OBJPolygonMesh*> made = BatchMeshes({{{0, 1}}, {large}}, &threads);
    CompleteMeshes(&threads);
    ASSERT_EQ(made.size(), 2u);
    const std::vector<int> smallUsed = {4, 0, 2, 1, 3};
    ASSERT_EQ(made[0]->VertexCount(), static_cast<std::uint32_t>(kSmall));
    for (std::uint32_t i = 0; i < made[0]->VertexCount(); ++i) {
      ASSERT_EQ(made[0]->VertexAt(i), ModelPosition(static_cast<std::size_t>(smallUsed[i]))) << i;
    }
    const OBJPolygonMesh& mesh = *made[1];
    ASSERT_EQ(mesh.VertexCount(), static_cast<std::uint32_t>(kLarge));
    ASSERT_EQ(mesh.NormalCount(), static_cast<std::uint32_t>(kLarge));
    ASSERT_EQ(TextureVertexCount(mesh), static_cast<std::uint32_t>(kLarge));
    const TextureVertexSet2D& textures = *mesh.TextureVertexSetAt(0);
    for (int i = 0; i < kLarge; ++i) {
      const auto at = static_cast<std::uint32_t>(i);
      const auto element = static_cast<std::size_t>(used(i));
      ASSERT_EQ(mesh.VertexAt(at), ModelPosition(element)) << i;
      ASSERT_EQ(mesh.NormalAt(at).Z(), static_cast<double>(element)) << i;
      ASSERT_EQ(textures.VertexAt(at), ModelTextureVertex(element)) << i;
    }
  }
}

class OBJMeshAssemblyStyles : public OBJMeshAssembly {
 protected:
  OBJMeshAssemblyStyles() {
    MTLMaterial red;
    red.diffuse[0] = 1.0f;
    red.diffuse[1] = 0.0f;
    red.diffuse[2] = 0.0f;
    MTLMaterial wood;
    wood.diffuseMap = "planks.png";
    table.emplace("red", red);
    table.emplace("wood", wood);
    materials = &table;
  }

  MTLMaterialTable table;
};

TEST_F(OBJMeshAssemblyStyles, PolygonsRecordTheirMaterialsStyleOncePerMaterial) {
  AddElements(model, 3);
  for (int i = 0; i < 7; ++i) AddFace(model, {Corner(0), Corner(1), Corner(2)});
  AddFace(model, {Corner(0), Corner(0), Corner(1)});  // degenerate: adds no polygon
  AddFace(model, {Corner(0), Corner(1), Corner(2)});
  // Faces 0 and 1 come before the first material; "ghost" is in no library.
  model.faceMaterials.Set(2, "red");
  model.faceMaterials.Set(3, "wood");
  model.faceMaterials.Set(4, "red");
  model.faceMaterials.Set(5, "ghost");
  model.faceMaterials.Set(6, "wood");
  model.faceMaterials.Set(7, "red");
  model.faceMaterials.Set(8, "wood");
  const OBJPolygonMesh& mesh = WholeFileMesh();

  ASSERT_EQ(mesh.PolygonCount(), 8u);
  EXPECT_EQ(StyleEntries(mesh), (Indices{kNoStyle, kNoStyle, 0, 1, 0, kNoStyle, 1, 1}));
  EXPECT_EQ(StyleSets(mesh), (std::vector<std::vector<UTF8String>>{{"red"}, {"wood"}}));
  EXPECT_EQ(run->styleIds->Ids(), (std::vector<UTF8String>{"red", "wood"}));
  EXPECT_EQ(run->textureIds->Ids(), (std::vector<UTF8String>{"wood_planks.png"}));
  EXPECT_EQ(run->collector->Count(), 3u);
  EXPECT_FALSE(run->collector->HasObject("ghost"));
}

TEST_F(OBJMeshAssemblyStyles, MeshesOfOneMaterialShareItsStyleAndNumberTheirSetsThemselves) {
  AddElements(model, 3);
  AddFace(model, {Corner(0), Corner(1), Corner(2)});
  AddFace(model, {Corner(0), Corner(1), Corner(2)});
  model.faceMaterials.Set(0, "red");
  model.faceMaterials.Set(1, "wood");
  StartMesh();
  AddGroup({0, 1});
  const OBJPolygonMesh& first = FinishMesh();
  StartMesh();
  AddGroup({1, 0});
  const OBJPolygonMesh& second = FinishMesh();
  CompleteMeshes();

  EXPECT_EQ(StyleEntries(first), (Indices{0, 1}));
  EXPECT_EQ(StyleEntries(second), (Indices{0, 1}));
  EXPECT_EQ(StyleSets(second), (std::vector<std::vector<UTF8String>>{{"wood"}, {"red"}}));
  EXPECT_EQ(run->styleIds->Ids(), (std::vector<UTF8String>{"red", "wood"}));
  EXPECT_EQ(run->collector->Count(), 3u);
}

// One run of meshes, so that what one mesh worked out for a material serves
// the next; a mesh that adds a set to the one it started with must not change
// that of the others.
TEST_F(OBJMeshAssemblyStyles, EachMeshNumbersItsOwnEntriesWhateverTheOthersMet) {
  struct Case {
    std::vector<const char*> materials;  // per face; null: none set
    Indices entries;
    std::vector<std::vector<UTF8String>> sets;
  };
  const std::vector<Case> cases = {
      {{"red", "red", "red"}, {0, 0, 0}, {{"red"}}},
      {{"red", "red", "wood"}, {0, 0, 1}, {{"red"}, {"wood"}}},
      {{"red", "red"}, {0, 0}, {{"red"}}},
      {{"wood", "red", "wood"}, {0, 1, 0}, {{"wood"}, {"red"}}},
      {{"ghost", "ghost"}, {kNoStyle, kNoStyle}, {}},
      {{"ghost", "red", "red"}, {kNoStyle, 0, 0}, {{"red"}}},
      {{"red", "ghost", "red"}, {0, kNoStyle, 0}, {{"red"}}},
      {{"wood"}, {0}, {{"wood"}}},
  };
  AddElements(model, 3);
  std::vector<std::vector<std::int32_t>> groups;
  std::int32_t face = 0;
  for (const Case& c : cases) {
    groups.emplace_back();
    for (const char* material : c.materials) {
      AddFace(model, {Corner(0), Corner(1), Corner(2)});
      if (material != nullptr) model.faceMaterials.Set(static_cast<std::uint32_t>(face), material);
      groups.back().push_back(face++);
    }
  }
  std::vector<const OBJPolygonMesh*> made;
  for (const auto& group : groups) {
    StartMesh();
    AddGroup(group);
    made.push_back(&FinishMesh());
  }
  CompleteMeshes();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(StyleEntries(*made[i]), cases[i].entries);
    EXPECT_EQ(StyleSets(*made[i]), cases[i].sets);
  }
  EXPECT_EQ(run->styleIds->Ids(), (std::vector<UTF8String>{"red", "wood"}));
  EXPECT_EQ(run->collector->Count(), 3u);
}

TEST_F(OBJMeshAssemblyStyles, NoLibraryLeavesEveryPolygonWithoutEntry) {
  AddElements(model, 3);
  AddFace(model, {Corner(0), Corner(1), Corner(2)});
  model.faceMaterials.Set(0, "red");
  materials = nullptr;
  const OBJPolygonMesh& mesh = WholeFileMesh();

  ASSERT_EQ(mesh.PolygonCount(), 1u);
  EXPECT_EQ(StyleEntries(mesh), (Indices{kNoStyle}));
  IdSetSet styles;
  EXPECT_EQ(mesh.PolygonStyles(styles), kValueNotSpecified);
  EXPECT_EQ(run->collector->Count(), 0u);
}

// Everything a whole-file mesh answers, and what its styles made in the run.
struct WholeFileAnswers {
  std::vector<Indices> vertices, normals, textures;
  Indices styleEntries;
  std::vector<int> styleAnswers;  // whether each polygon's entry is specified
  std::vector<std::vector<UTF8String>> styleSets;
  std::uint32_t allTriangles = 0;
  std::vector<UTF8String> styleIds, textureIds;
  friend bool operator==(const WholeFileAnswers&, const WholeFileAnswers&) = default;
};

// The faces as the reader stores them, made at their size and then written:
// a list this large lives on pages of its own, which the whole-file mesh
// hands over to its polygons as it reads on.
void MakeAtSize(OBJFaceList& faces) {
  OBJFaceList sized;
  sized.Resize(faces.size(), faces.CornerCount());
  for (std::size_t face = 0, offset = 0; face < faces.size(); offset += faces[face].size(), ++face) {
    sized.Put(face, offset, faces[face]);
  }
  faces = std::move(sized);
}

// Enough faces for many ranges: triangles and quads, faces that make no
// polygon, corners without normals, runs of materials of every length, a
// name in no library, and unnamed faces at the start, between and at the end;
// the faces appended one by one, or made at their size as the reader does.
TEST_F(OBJMeshAssemblyStyles, RangesOfFacesMadeAtOnceGiveTheOneThreadMesh) {
  for (const bool quads : {false, true}) {
    SCOPED_TRACE(quads ? "with quads" : "triangles only");
    std::vector<WholeFileAnswers> answers;
    for (const auto& [budget, atSize] :
         {std::pair{1u, false}, std::pair{1u, true}, std::pair{2u, false}, std::pair{2u, true}, std::pair{5u, true}}) {
      SCOPED_TRACE(testing::Message() << "budget " << budget << (atSize ? ", made at size" : ""));
      Reset();
      auto fresh = std::make_unique<OBJProducerImpl>(UTF16String(u"test.obj"), &options);
      const std::unique_ptr<OBJProducerImpl> earlier = std::exchange(run, std::move(fresh));
      AddElements(model, 8, 8, 8);
      const char* names[] = {"red", "ghost", "wood"};
      constexpr int kFaces = 300000;
      for (int face = 0; face < kFaces; ++face) {
        const int a = face % 8;
        if (face % 97 == 0) {
          AddFace(model, {Corner(a), Corner(a), Corner((a + 1) % 8)});  // no polygon
        } else if (quads && face % 5 == 0) {
          AddFace(model,
                  {Corner(a, a, a), Corner((a + 1) % 8, 1, 1), Corner((a + 2) % 8, 2), Corner((a + 3) % 8, 3, 3)});
        } else {
          AddFace(model, {Corner(a, a, a), Corner((a + 1) % 8, 1, 1), Corner((a + 2) % 8, 2, 2)});
        }
        // Runs of 1 to 40000 faces, every fourth one unnamed.
        const int stretch = (face / 7919) % 4;
        if (face >= 1000 && face < kFaces - 5000 && stretch != 3) {
          model.faceMaterials.Set(static_cast<std::uint32_t>(face), names[(face / (1 + face % 3 * 20000)) % 3]);
        }
      }
      if (atSize) MakeAtSize(model.faces);
      WorkThreads threads(budget);
      const OBJPolygonMesh& mesh = WholeFileMesh(&threads);
      WholeFileAnswers got;
      for (std::uint32_t i = 0; i < mesh.PolygonCount(); ++i) {
        got.vertices.push_back(VertexIndices(Polygon(mesh, i)));
        got.normals.push_back(NormalIndices(Polygon(mesh, i)));
        got.textures.push_back(TextureIndices(Polygon(mesh, i)));
        std::uint32_t entry = 0;
        got.styleAnswers.push_back(mesh.PolygonStyleIndex(i, entry));
      }
      got.styleEntries = StyleEntries(mesh);
      got.styleSets = StyleSets(mesh);
      got.allTriangles = mesh.AllTriangles();
      got.styleIds = run->styleIds->Ids();
      got.textureIds = run->textureIds->Ids();
      answers.push_back(std::move(got));
      Reset();
    }
    ASSERT_GT(answers[0].vertices.size(), 290000u);
    EXPECT_EQ(quads ? 0u : 1u, answers[0].allTriangles);
    EXPECT_EQ((std::vector<UTF8String>{"red", "wood"}), answers[0].styleIds) << "red comes first";
    for (std::size_t i = 1; i < answers.size(); ++i) EXPECT_TRUE(answers[0] == answers[i]) << "case " << i;
  }
}

// The coordinates of group meshes copied by pieces on several threads are
// the ones one thread copies: each mesh its own elements in its numbering.
struct CopiedCoordinates {
  std::vector<PolygonVertex> positions;
  std::vector<double> normals;
  std::vector<double> textures;
  friend bool operator==(const CopiedCoordinates&, const CopiedCoordinates&) = default;
};

TEST_F(OBJMeshAssembly, CoordinatesCopiedByPiecesAtOnceAreTheOneThreadCopies) {
  using Copied = CopiedCoordinates;
  std::vector<std::vector<Copied>> runs;
  for (const std::uint32_t budget : {1u, 3u, 8u}) {
    Reset();
    AddElements(model, 40, 40, 40);
    for (int face = 0; face < 60; ++face) {
      const int a = (face * 7) % 40;
      AddFace(model, {Corner(a, a, a), Corner((a + 3) % 40, (a + 5) % 40, a), Corner((a + 11) % 40, -1, (a + 1) % 40)});
    }
    std::vector<const OBJPolygonMesh*> made;
    for (int mesh = 0; mesh < 4; ++mesh) {
      StartMesh();
      std::vector<std::int32_t> faces;
      for (int face = mesh; face < 60; face += 1 + mesh) faces.push_back(face);
      AddGroup(faces);
      made.push_back(&FinishMesh());
    }
    WorkThreads threads(budget);
    {
      const ForcedPieces pieces(3);  // pieces of three elements
      CompleteMeshes(&threads);
    }
    std::vector<Copied> copies;
    for (const OBJPolygonMesh* mesh : made) {
      Copied copied;
      copied.positions = Positions(*mesh);
      for (std::uint32_t n = 0; n < mesh->NormalCount(); ++n) copied.normals.push_back(mesh->NormalAt(n).Z());
      for (std::uint32_t t = 0; t < TextureVertexCount(*mesh); ++t) {
        copied.textures.push_back(mesh->TextureVertexSetAt(0)->VertexAt(t).U());
      }
      copies.push_back(std::move(copied));
    }
    runs.push_back(std::move(copies));
  }
  ASSERT_EQ(4u, runs[0].size());
  EXPECT_FALSE(runs[0][0].positions.empty());
  EXPECT_TRUE(runs[0] == runs[1]);
  EXPECT_TRUE(runs[0] == runs[2]);
}

}  // namespace
}  // namespace Ovrin::TestSupport

namespace Ovrin::TestSupport {
namespace {

// Everything a mesh answers, as text.
std::string Describe(const OBJPolygonMesh& mesh) {
  std::ostringstream out;
  out << mesh.AllTriangles() << " v";
  for (const PolygonVertex& p : Positions(mesh)) out << " " << p.X();
  out << " n";
  for (std::uint32_t n = 0; n < mesh.NormalCount(); ++n) out << " " << mesh.NormalAt(n).Z();
  out << " t";
  for (std::uint32_t t = 0; t < TextureVertexCount(mesh); ++t)
    out << " " << mesh.TextureVertexSetAt(0)->VertexAt(t).U();
  for (std::uint32_t i = 0; i < mesh.PolygonCount(); ++i) {
    out << " |";
    for (const Indices& indices :
         {VertexIndices(Polygon(mesh, i)), NormalIndices(Polygon(mesh, i)), TextureIndices(Polygon(mesh, i))}) {
      for (const std::uint32_t index : indices) out << " " << index;
      out << " /";
    }
  }
  out << " entries";
  for (const std::uint32_t entry : StyleEntries(mesh)) out << " " << entry;
  out << " sets";
  for (const auto& set : StyleSets(mesh)) {
    for (const UTF8String& id : set) out << " " << id.Str();
    out << ";";
  }
  out << " segments";
  for (const Indices& segment : Segments(mesh)) {
    for (const std::uint32_t polygon : segment) out << " " << polygon;
    out << ";";
  }
  return out.str();
}

// Meshes made at once by several threads are those one thread makes, with
// the styles and textures created in the same order: meshes over elements of
// their own (of every size, so that with the thread's room forced small some
// are made alone afterwards), one over elements from both ends of the model,
// one reading faces another reads too, faces out of range, faces that make no
// polygon, corners without normals or texture vertices, and runs of materials
// within and across meshes.
TEST_F(OBJMeshAssemblyStyles, MeshesMadeAtOnceGiveTheOneThreadMeshes) {
  struct Made {
    std::vector<std::string> meshes;
    std::vector<UTF8String> styleIds, textureIds;
    bool operator==(const Made&) const = default;
  };
  const char* names[] = {"red", "ghost", "wood", nullptr};
  std::vector<Made> runs;
  // Which thread makes which mesh varies from run to run: the runs with
  // threads are repeated.
  for (const std::uint32_t budget : {1u, 2u, 5u}) {
    for (const std::uint32_t room : {0u, 7u, 7u, 7u, 7u, 7u, 7u, 7u, 7u}) {
      if (budget == 1 && room != 0) continue;
      SCOPED_TRACE("budget " + std::to_string(budget) + ", room " + std::to_string(room));
      Reset();
      const std::unique_ptr<OBJProducerImpl> earlier =
          std::exchange(run, std::make_unique<OBJProducerImpl>(UTF16String(u"test.obj"), &options));
      AddElements(model, 600, 600, 600);
      std::vector<std::vector<std::vector<std::int32_t>>> planned;
      std::int32_t face = 0;
      const auto addFace = [&](std::initializer_list<OBJFaceVertex> corners) {
        AddFace(model, corners);
        if (face % 5 != 4) {
          const char* name = names[(face / (1 + face % 3)) % 4];
          if (name != nullptr) model.faceMaterials.Set(static_cast<std::uint32_t>(face), name);
        }
        return face++;
      };
      for (int m = 0; m < 30; ++m) {
        const int first = 20 * m;
        const int span = 3 + m % 12;
        std::vector<std::vector<std::int32_t>> groups(static_cast<std::size_t>(1 + m % 3));
        for (int f = 0; f < 2 + m % 5; ++f) {
          const int a = first + f % span;
          const int b = first + (f + 1) % span;
          const int c = first + (f + 2) % span;
          std::vector<std::int32_t>& group = groups[static_cast<std::size_t>(f) % groups.size()];
          if (f % 4 == 3) {
            group.push_back(addFace({Corner(a, a), Corner(b, b), Corner(c, c), Corner(first, first)}));  // no normals
          } else if (f % 4 == 2) {
            group.push_back(addFace({Corner(a, -1, a), Corner(b, b, b), Corner(c, c, c)}));  // no texture vertex
          } else {
            group.push_back(addFace({Corner(a, a, a), Corner(b, b, b), Corner(c, c, c)}));
          }
        }
        planned.push_back(std::move(groups));
      }
      std::vector<std::int32_t> wide;
      for (int k = 0; k < 6; ++k) {
        wide.push_back(addFace({Corner(k, k, k), Corner(599 - k, 599 - k, 599 - k), Corner(300 + k, k, 599 - k)}));
      }
      planned.push_back({wide});
      planned.push_back({planned[3][0], {addFace({Corner(62, 62, 62), Corner(63, 63, 63), Corner(64, 64, 64)})}});
      planned.push_back({{-1, addFace({Corner(5), Corner(5), Corner(6)}), 100000, 0},
                         {addFace({Corner(-1), Corner(1000), Corner(7), Corner(8), Corner(9)})}});
      planned.push_back({{addFace({Corner(1), Corner(1), Corner(2)})}});  // no polygon at all

      WorkThreads threads(budget);
      std::vector<const OBJPolygonMesh*> made;
      {
        const ForcedPieces pieces(room);
        made = BatchMeshes(planned, &threads);
      }
      CompleteMeshes(&threads);
      Made answers;
      for (const OBJPolygonMesh* mesh : made) answers.meshes.push_back(Describe(*mesh));
      answers.styleIds = run->styleIds->Ids();
      answers.textureIds = run->textureIds->Ids();
      runs.push_back(std::move(answers));
      Reset();
    }
  }
  ASSERT_EQ(runs[0].meshes.size(), 34u);
  EXPECT_EQ(runs[0].styleIds, (std::vector<UTF8String>{"red", "wood"}));
  EXPECT_NE(runs[0].meshes[30].find("| 0 1 2 /"), std::string::npos) << runs[0].meshes[30];
  for (std::size_t i = 1; i < runs.size(); ++i) {
    for (std::size_t m = 0; m < runs[0].meshes.size(); ++m) {
      EXPECT_EQ(runs[0].meshes[m], runs[i].meshes[m]) << "run " << i << ", mesh " << m;
    }
    EXPECT_EQ(runs[0].styleIds, runs[i].styleIds);
    EXPECT_EQ(runs[0].textureIds, runs[i].textureIds);
  }
}

// Meshes made at once give back the lists of faces they alone read as they
// are made, pages of them at a time; a mesh too wide for a thread's room is
// made again alone afterwards from its own lists, which stay until then. Each
// mesh is the one-thread mesh, and every list goes once the batch is made.
TEST_F(OBJMeshAssembly, ListsGoBackAsMeshesAreMadeAndAWideMeshKeepsItsOwn) {
  constexpr int kElements = 3000;
  constexpr int kFaces = 1500;  // 6 KB of list a mesh
  std::vector<std::string> reference;
  for (const std::uint32_t budget : {1u, 3u, 3u, 3u, 5u}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    Reset();
    AddElements(model, kElements, kElements, kElements);
    std::vector<std::vector<std::vector<std::int32_t>>> planned;
    std::int32_t face = 0;
    for (int m = 0; m < 10; ++m) {
      std::vector<std::vector<std::int32_t>> groups(1 + static_cast<std::size_t>(m % 2));
      for (int f = 0; f < kFaces; ++f) {
        // Mesh 4 reaches both ends of the model; the others 40 elements each.
        const int a = m == 4 ? f % 20 : 40 * m + f % 38;
        const int b = m == 4 ? kElements - 1 - f % 20 : a + 1;
        const int c = m == 4 ? kElements / 2 : a + 2;
        AddFace(model, {Corner(a, a, a), Corner(b, b, b), Corner(c, c, c)});
        groups[static_cast<std::size_t>(f) % groups.size()].push_back(face++);
      }
      planned.push_back(std::move(groups));
    }
    WorkThreads threads(budget);
    std::vector<const OBJPolygonMesh*> made;
    {
      // Room for 1024 elements a thread, and no mesh made over ranges: mesh 4
      // is made alone afterwards.
      const ForcedPieces pieces(budget == 1 ? 0 : 1024);
      made = BatchMeshesOwningLists(planned, &threads);
    }
    CompleteMeshes(&threads);
    for (const OBJFaceIndices& list : OwnLists()) EXPECT_TRUE(list.empty());
    ASSERT_EQ(made.size(), planned.size());
    for (std::size_t m = 0; m < made.size(); ++m) {
      if (budget == 1) {
        EXPECT_EQ(made[m]->PolygonCount(), static_cast<std::uint32_t>(kFaces));
        reference.push_back(Describe(*made[m]));
      } else {
        EXPECT_EQ(Describe(*made[m]), reference[m]) << "mesh " << m;
      }
    }
  }
}

}  // namespace
}  // namespace Ovrin::TestSupport

namespace Ovrin::TestSupport {
namespace {

// The model's elements go back to the system while the blocks are copied,
// but only those no mesh still to be copied uses: a last mesh over elements
// of the lower half again, after a mesh over the upper half, or over the
// upper half only, so that the lower half may go once the copies reach the
// upper. Megabytes of elements, so that whole pages are given back, copied
// in pieces that threads end in any order.
TEST_F(OBJMeshAssembly, ModelElementsGoBackOnlyOnceNoMeshStillToCopyUsesThem) {
  constexpr int kFaces = 200000;
  for (const int lastFirst : {kFaces / 4, kFaces - 10}) {
    for (const std::uint32_t budget : {1u, 3u, 8u}) {
      SCOPED_TRACE("budget " + std::to_string(budget) + ", last mesh from face " + std::to_string(lastFirst));
      Reset();
      AddElements(model, 3 * kFaces, 3 * kFaces, 3 * kFaces);
      for (int face = 0; face < kFaces; ++face) {
        const int a = 3 * face;
        AddFace(model, {Corner(a, a, a), Corner(a + 1, a + 1, a + 1), Corner(a + 2, a + 2, a + 2)});
      }
      const auto faces = [](int first, int end) {
        std::vector<std::int32_t> list;
        for (int face = first; face < end; ++face) list.push_back(face);
        return list;
      };
      const std::pair<int, int> meshFaces[] = {{0, kFaces / 2}, {kFaces / 2, kFaces}, {lastFirst, lastFirst + 10}};
      std::vector<const OBJPolygonMesh*> made;
      for (const auto& [first, end] : meshFaces) {
        StartMesh();
        AddGroup(faces(first, end));
        made.push_back(&FinishMesh());
      }
      WorkThreads threads(budget);
      {
        const ForcedPieces pieces(16384);
        CompleteMeshes(&threads);
      }
      for (std::size_t m = 0; m < made.size(); ++m) {
        SCOPED_TRACE(m);
        const OBJPolygonMesh& mesh = *made[m];
        const auto first = static_cast<std::size_t>(3 * meshFaces[m].first);
        ASSERT_EQ(mesh.VertexCount(), static_cast<std::uint32_t>(3 * (meshFaces[m].second - meshFaces[m].first)));
        for (std::uint32_t v = 0; v < mesh.VertexCount(); v += 97) {
          ASSERT_EQ(mesh.VertexAt(v), ModelPosition(first + v)) << v;
          ASSERT_EQ(mesh.NormalAt(v).Z(), static_cast<double>(first + v)) << v;
          const MeshTextureVertex2D texture = ModelTextureVertex(first + v);
          ASSERT_EQ(mesh.TextureVertexSetAt(0)->VertexAt(v), MeshTextureVertex2D(texture.U(), texture.V())) << v;
        }
        EXPECT_EQ(mesh.VertexAt(mesh.VertexCount() - 1), ModelPosition(first + mesh.VertexCount() - 1));
      }
    }
  }
}

}  // namespace
}  // namespace Ovrin::TestSupport

namespace Ovrin::TestSupport {
namespace {

// A mesh large enough to be made over ranges of its faces is the
// mesh one thread makes, with ranges so small that their borders fall between
// any two faces: elements first used in a later range, repeated corners,
// corners and faces out of range, faces left with fewer than 3 corners,
// corners without normals or texture vertices, quadrilaterals in one range
// alone, and runs of materials across borders; the same faces as a mesh of
// several runs; small meshes before and after.
TEST_F(OBJMeshAssemblyStyles, LargeMeshMadeOverRangesIsTheOneThreadMesh) {
  const char* names[] = {"red", "ghost", "wood", nullptr};
  std::vector<std::vector<std::string>> runs;
  for (const std::uint32_t budget : {1u, 2u, 3u, 8u}) {
    for (const std::uint32_t room : {0u, 1u, 2u, 5u, 5u, 5u}) {
      if ((budget == 1) != (room == 0)) continue;
      SCOPED_TRACE("budget " + std::to_string(budget) + ", room " + std::to_string(room));
      Reset();
      const std::unique_ptr<OBJProducerImpl> earlier =
          std::exchange(run, std::make_unique<OBJProducerImpl>(UTF16String(u"test.obj"), &options));
      AddElements(model, 40, 40, 40);
      std::int32_t face = 0;
      const auto addFace = [&](std::initializer_list<OBJFaceVertex> corners) {
        AddFace(model, corners);
        const char* name = names[(face / 4) % 4];
        if (name != nullptr) model.faceMaterials.Set(static_cast<std::uint32_t>(face), name);
        return face++;
      };
      std::vector<std::int32_t> large;
      for (int f = 0; f < 48; ++f) {
        const int a = (37 - f * 7 % 40 + 40) % 40;
        const int b = (a + 1 + f % 3) % 40;
        const int c = (a + 5) % 40;
        switch (f % 8) {
          case 0:
            large.push_back(addFace({Corner(a, a, a), Corner(b, b, b), Corner(c, c, c)}));
            break;
          case 1:
            large.push_back(addFace({Corner(a, a), Corner(b, b), Corner(c, c)}));
            break;  // no normals
          case 2:
            large.push_back(addFace({Corner(a, -1, a), Corner(b, b, b), Corner(c, c, c)}));
            break;
          case 3:
            large.push_back(addFace({Corner(a, a, a), Corner(a, a, a), Corner(c, 99, c)}));
            break;  // repeat
          case 4:
            large.push_back(addFace({Corner(-1, 3, 3), Corner(b, b, b), Corner(40, 4, 4), Corner(c, c, c)}));
            break;
          case 5:
            large.push_back(addFace({Corner(a, a, a), Corner(-5, b, b), Corner(c, c, c)}));
            break;  // 2 kept
          case 6:
            if (f < 24) large.push_back(addFace({Corner(a, a, a), Corner(b, b, b), Corner(c, c, c), Corner(0, 0, 0)}));
            break;
          default:
            large.push_back(f % 16 == 7 ? -1 : 100000);
            break;  // no such face
        }
      }
      std::vector<std::vector<std::vector<std::int32_t>>> planned;
      planned.push_back({{addFace({Corner(1, 1, 1), Corner(2, 2, 2), Corner(3, 3, 3)})}});
      planned.push_back({large});
      // The same faces in runs of their own, which number their texture
      // vertices anew each.
      planned.push_back({{large.begin(), large.begin() + 2},
                         {large.begin() + 8, large.begin() + 11},
                         {large.begin() + 2, large.begin() + 30},
                         {},
                         {large.begin() + 30, large.end()}});
      planned.push_back({{addFace({Corner(9, 9, 9), Corner(3, 3, 3), Corner(30, 30, 30)})}});

      WorkThreads threads(budget);
      std::vector<const OBJPolygonMesh*> made;
      {
        const ForcedPieces pieces(room);
        made = BatchMeshes(planned, &threads);
      }
      CompleteMeshes(&threads);
      std::vector<std::string> answers;
      for (const OBJPolygonMesh* mesh : made) answers.push_back(Describe(*mesh));
      for (const UTF8String& id : run->styleIds->Ids()) answers.push_back(id.Str());
      runs.push_back(std::move(answers));
      Reset();
    }
  }
  ASSERT_GE(runs[0].size(), 3u);
  EXPECT_EQ(runs[0][1].rfind("0 v", 0), 0u) << runs[0][1];  // quadrilaterals
  for (std::size_t i = 1; i < runs.size(); ++i) {
    ASSERT_EQ(runs[0].size(), runs[i].size()) << "run " << i;
    for (std::size_t k = 0; k < runs[0].size(); ++k) EXPECT_EQ(runs[0][k], runs[i][k]) << "run " << i << ", " << k;
  }
}

// A helper that counts the slabs it is asked to make ready, and makes none.
class CountedHelp final : public PolygonMemory::Helper {
 public:
  bool Post(void (*)(void*), void*) noexcept override {
    ++posted;
    return false;
  }
  std::size_t posted = 0;
};

// A batch made at once on threads has no slab made ready ahead for the
// calling thread, which makes only its share (the slab would wait, faulted
// in); made on one thread, its later slabs are. The thread's helper is back
// once the batch is made.
TEST_F(OBJMeshAssembly, ABatchMadeAtOnceHasNoSlabMadeReadyAheadForTheCallingThread) {
  constexpr int kFaces = 60000;  // megabytes of polygons a mesh
  for (const std::uint32_t budget : {1u, 3u}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    Reset();
    AddElements(model, 300, 300, 300);
    std::vector<std::vector<std::vector<std::int32_t>>> planned(4);
    std::int32_t face = 0;
    for (auto& groups : planned) {
      groups.emplace_back();
      for (int f = 0; f < kFaces; ++f) {
        const int a = f % 297;
        AddFace(model, {Corner(a, a, a), Corner(a + 1, a + 1, a + 1), Corner(a + 2, a + 2, a + 2)});
        groups.back().push_back(face++);
      }
    }
    WorkThreads threads(budget);
    CountedHelp help;
    PolygonMemory::Helper* const before = PolygonMemory::SetHelper(&help);
    const std::vector<const OBJPolygonMesh*> made = BatchMeshes(planned, &threads);
    EXPECT_EQ(PolygonMemory::SetHelper(before), &help);
    PolygonMemory::LetGoOfThreadSlab();
    CompleteMeshes(&threads);
    ASSERT_EQ(made.size(), planned.size());
    for (const OBJPolygonMesh* mesh : made) EXPECT_EQ(mesh->PolygonCount(), static_cast<std::uint32_t>(kFaces));
    if (budget == 1) {
      EXPECT_GT(help.posted, 0u);
    } else {
      EXPECT_EQ(help.posted, 0u);
    }
  }
}

}  // namespace
}  // namespace Ovrin::TestSupport

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/IPolygonMesh.h"
#include "framework/ObjectCollector.h"
#include "framework/PolygonMemory.h"
#include "objects/ImportRunFixture.h"
#include "objects/OBJPart.h"
#include "producer/WorkThreads.h"

namespace Ovrin::TestSupport {
namespace {

// Vertex i has x = i, normal i has z = i, texture vertex i has u = i (1-based
// as written), so every corner of a mesh can be traced back to the file.
const std::string kElements =
    "v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\n"
    "vn 0 0 1\nvn 0 0 2\nvn 0 0 3\n"
    "vt 1 0\nvt 2 0\nvt 3 0\nvt 4 0\n";
// Corners (position, texture, normal) of the faces, in file order.
using Face = std::vector<std::array<int, 3>>;
const std::vector<Face> kFaces = {
    {{3, 1, 1}, {2, 2, 2}, {1, 3, 3}},
    {{4, 4, 1}, {3, 1, 2}, {2, 2, 3}},
    {{4, 2, 3}, {1, 3, 1}, {2, 4, 2}},
};
std::string FaceLine(std::size_t face) {
  std::string line = "f";
  for (const auto& [p, t, n] : kFaces[face]) {
    line += " " + std::to_string(p) + "/" + std::to_string(t) + "/" + std::to_string(n);
  }
  return line + "\n";
}

struct ExpectedMesh {
  std::string id;
  std::uint32_t vertices;
  std::uint32_t normals;
  std::uint32_t textureVertices;
  std::vector<std::size_t> faces;  // of kFaces, one polygon each
};

struct CoordinatesCase {
  const char* label;
  OBJProducerOptions::HierarchyTypeEnum hierarchy;
  bool objectLines;
  std::vector<ExpectedMesh> meshes;
};

std::ostream& operator<<(std::ostream& out, const CoordinatesCase& c) { return out << c.label; }

// "o car", "g a", face 0, "g b", face 1, "o truck", face 2 (still in b); the
// object lines left out for the one mesh made from groups.
const std::vector<CoordinatesCase> kCoordinatesCases = {
    {"per group, a vertex two groups use copied into each",
     OBJProducerOptions::kGroupHierarchy,
     true,
     {{"Mesh.a", 3, 3, 3, {0}}, {"Mesh.b", 4, 3, 4, {1, 2}}}},
    {"per object, groups share vertices and append texture vertices",
     OBJProducerOptions::kObjectHierarchy,
     true,
     {{"Mesh.car", 4, 3, 7, {0, 1, 2}}, {"Mesh.truck", 3, 3, 3, {2}}}},
    {"groups as one mesh", OBJProducerOptions::kObjectHierarchy, false, {{"Mesh.Coordinates.obj", 4, 3, 7, {0, 1, 2}}}},
    {"whole file", OBJProducerOptions::kNoHierarchy, true, {{"Mesh.Coordinates.obj", 4, 3, 4, {0, 1, 2}}}},
};

class OBJPartCoordinates : public ImportRunFixture, public ::testing::WithParamInterface<CoordinatesCase> {};

TEST_P(OBJPartCoordinates, EveryCornerReachesTheFilesCoordinates) {
  const CoordinatesCase& c = GetParam();
  options.SetRespectHierarchy(c.hierarchy);
  const std::string objects[] = {c.objectLines ? "o car\n" : "", c.objectLines ? "o truck\n" : ""};
  OBJPart part(*run, PathOf(WriteFile("Coordinates.obj", kElements + objects[0] + "g a\n" + FaceLine(0) + "g b\n" +
                                                             FaceLine(1) + objects[1] + FaceLine(2))));
  ASSERT_TRUE(part.Load());
  ASSERT_EQ(part.ChildCount(), c.meshes.size());
  for (std::size_t m = 0; m < c.meshes.size(); ++m) {
    const ExpectedMesh& expected = c.meshes[m];
    SCOPED_TRACE(expected.id);
    const auto* mesh = dynamic_cast<const IPolygonMesh*>(run->collector->QueryObject(part.ChildIdAt(m).Id()));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->ObjectId(), UTF8String(expected.id));
    EXPECT_EQ(mesh->VertexCount(), expected.vertices);
    EXPECT_EQ(mesh->NormalCount(), expected.normals);
    ASSERT_EQ(mesh->TextureVertexSetCount(), 1u);
    const TextureVertexSet2D& set = *mesh->TextureVertexSetAt(0);
    EXPECT_EQ(set.VertexCount(), expected.textureVertices);
    ASSERT_EQ(mesh->PolygonCount(), expected.faces.size());
    for (std::uint32_t p = 0; p < mesh->PolygonCount(); ++p) {
      SCOPED_TRACE(p);
      const EditablePolygon* polygon = nullptr;
      mesh->PolygonAt(p, polygon);
      const Face& face = kFaces[expected.faces[p]];
      ASSERT_EQ(polygon->VertexCount(), face.size());
      ASSERT_TRUE(polygon->HasNormals());
      ASSERT_TRUE(polygon->HasTextureVertices());
      for (std::size_t corner = 0; corner < face.size(); ++corner) {
        EXPECT_EQ(mesh->VertexAt(polygon->VertexIndices()[corner]).X(), face[corner][0]);
        EXPECT_EQ(set.VertexAt(polygon->TextureVertexIndices()[corner]).U(), face[corner][1]);
        EXPECT_EQ(mesh->NormalAt(polygon->NormalIndices()[corner]).Z(), face[corner][2]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hierarchies, OBJPartCoordinates, ::testing::ValuesIn(kCoordinatesCases));

// A material named like a mesh identifier: the mesh holds the identifier and
// all its geometry, whether its style was registered before the mesh or would
// be after it.
TEST_F(OBJPartCoordinates, MeshNamedLikeAMaterialKeepsItsIdentifierAndCoordinates) {
  options.SetRespectHierarchy(OBJProducerOptions::kGroupHierarchy);
  WriteFile("clash.mtl", "newmtl Mesh.a\nKd 1 0 0\nnewmtl Mesh.b\nKd 0 1 0\n");
  // Group a's faces use "Mesh.b" before mesh b exists; group b's use
  // "Mesh.a" after mesh a is registered.
  OBJPart part(*run, PathOf(WriteFile("clash.obj", "mtllib clash.mtl\n" + kElements + "g a\nusemtl Mesh.b\n" +
                                                       FaceLine(0) + "g b\nusemtl Mesh.a\n" + FaceLine(1))));
  ASSERT_TRUE(part.Load());
  ASSERT_EQ(part.ChildCount(), 2u);
  const std::vector<std::pair<std::string, std::uint32_t>> meshes = {{"Mesh.a", 3}, {"Mesh.b", 3}};
  for (const auto& [id, vertices] : meshes) {
    SCOPED_TRACE(id);
    const auto* mesh = dynamic_cast<const IPolygonMesh*>(run->collector->QueryObject(id));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->VertexCount(), vertices);
    EXPECT_EQ(mesh->NormalCount(), 3u);
    ASSERT_EQ(mesh->TextureVertexSetCount(), 1u);
    EXPECT_EQ(mesh->TextureVertexSetAt(0)->VertexCount(), 3u);
    EXPECT_EQ(mesh->VertexAt(0).X(), kFaces[id == "Mesh.a" ? 0 : 1][0][0]);
  }
}

// Faces given back to the system once read must be ones no later mesh reads:
// a model of many faces, where group "a" is left and taken up again, object
// "truck" has no group of its own and reads faces that group "b" of "car"
// holds too. Face f has corners (f + c) % kRing + 1 for c = 0, 1, 2, and
// element i of each kind carries the value i, so every corner can be checked.
constexpr int kRing = 3000;
constexpr int kManyFaces = 40000;

struct ReleaseCase {
  const char* label;
  OBJProducerOptions::HierarchyTypeEnum hierarchy;
  bool objectLines;
  // Per mesh, in order: its identifier and the runs of faces it reads.
  std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> meshes;
};

std::ostream& operator<<(std::ostream& out, const ReleaseCase& c) { return out << c.label; }

const std::vector<ReleaseCase> kReleaseCases = {
    {"whole file", OBJProducerOptions::kNoHierarchy, true, {{"Mesh.Many.obj", {{0, kManyFaces}}}}},
    {"per group",
     OBJProducerOptions::kGroupHierarchy,
     true,
     {{"Mesh.a", {{0, 10000}, {30000, 40000}}}, {"Mesh.b", {{10000, 30000}}}}},
    {"per object",
     OBJProducerOptions::kObjectHierarchy,
     true,
     {{"Mesh.car", {{0, 10000}, {30000, 40000}, {10000, 30000}}}, {"Mesh.truck", {{20000, 40000}}}}},
    {"groups as one mesh",
     OBJProducerOptions::kObjectHierarchy,
     false,
     {{"Mesh.Many.obj", {{0, 10000}, {30000, 40000}, {10000, 30000}}}}},
};

// Each mesh's polygons, in order, are the faces of its runs, every corner
// reaching its face's values.
void ExpectMeshesRead(OBJProducerImpl& run, const OBJPart& part,
                      const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>>& meshes) {
  ASSERT_EQ(part.ChildCount(), meshes.size());
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const auto& [id, runs] = meshes[m];
    SCOPED_TRACE(id);
    const auto* mesh = dynamic_cast<const IPolygonMesh*>(run.collector->QueryObject(part.ChildIdAt(m).Id()));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->ObjectId(), UTF8String(id));
    const TextureVertexSet2D& set = *mesh->TextureVertexSetAt(0);
    std::uint32_t polygon = 0;
    for (const auto& [first, end] : runs) {
      for (int f = first; f < end; ++f, ++polygon) {
        const EditablePolygon* made = nullptr;
        ASSERT_LT(polygon, mesh->PolygonCount());
        mesh->PolygonAt(polygon, made);
        ASSERT_EQ(made->VertexCount(), 3u) << "face " << f;
        for (int corner = 0; corner < 3; ++corner) {
          const double value = (f + corner) % kRing + 1;
          ASSERT_EQ(mesh->VertexAt(made->VertexIndices()[corner]).X(), value) << "face " << f;
          ASSERT_EQ(mesh->NormalAt(made->NormalIndices()[corner]).Z(), value) << "face " << f;
          ASSERT_EQ(set.VertexAt(made->TextureVertexIndices()[corner]).U(), value) << "face " << f;
        }
      }
    }
    EXPECT_EQ(polygon, mesh->PolygonCount());
  }
}

class OBJPartFaceRelease : public ImportRunFixture, public ::testing::WithParamInterface<ReleaseCase> {
 protected:
  // Loads path at budget, ranges and pieces of forced elements where not 0.
  bool LoadForced(const UTF16String& path, std::uint32_t budget, std::uint32_t forced) {
    WorkThreads::ForcePieceSizes(0, forced);
    options.SetThreadBudget(budget);
    run = std::make_unique<OBJProducerImpl>(UTF16String(u"test.obj"), &options);
    part = std::make_unique<OBJPart>(*run, path);
    const bool loaded = part->Load();
    WorkThreads::ForcePieceSizes(0, 0);
    return loaded;
  }

  std::unique_ptr<OBJPart> part;
};

TEST_P(OBJPartFaceRelease, EveryMeshReadsItsFacesIntact) {
  const ReleaseCase& c = GetParam();
  options.SetRespectHierarchy(c.hierarchy);
  std::string text;
  for (int i = 1; i <= kRing; ++i) {
    const std::string value = std::to_string(i);
    text += "v " + value + " 0 0\nvn 0 0 " + value + "\nvt " + value + " 0\n";
  }
  const auto faces = [&text](int first, int end) {
    for (int f = first; f < end; ++f) {
      text += "f";
      for (int corner = 0; corner < 3; ++corner) {
        const std::string index = std::to_string((f + corner) % kRing + 1);
        text += " " + index + "/" + index + "/" + index;
      }
      text += "\n";
    }
  };
  text += c.objectLines ? "o car\ng a\n" : "g a\n";
  faces(0, 10000);
  text += "g b\n";
  faces(10000, 20000);
  text += c.objectLines ? "o truck\n" : "";
  faces(20000, 30000);
  text += "g a\n";
  faces(30000, kManyFaces);
  const auto path = PathOf(WriteFile("Many.obj", text));
  // Forced, a batch holds one mesh, and the lists read by one batch go back
  // before the next is made.
  for (const std::uint32_t forced : {0u, 4096u}) {
    for (const std::uint32_t budget : {1u, 3u}) {
      SCOPED_TRACE("budget " + std::to_string(budget) + (forced != 0 ? ", one mesh a batch" : ""));
      ASSERT_TRUE(LoadForced(path, budget, forced));
      ExpectMeshesRead(*run, *part, c.meshes);
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hierarchies, OBJPartFaceRelease, ::testing::ValuesIn(kReleaseCases));

// Faces enough for pages of their own, handed to polygon slabs as the meshes
// read them: none of those pages is left waiting once the meshes are made,
// since no more polygons are made to take it.
TEST_F(OBJPartFaceRelease, NoPageOfFacesWaitsPastTheMeshes) {
  std::string text;
  for (int i = 1; i <= kRing; ++i) text += "v " + std::to_string(i) + " 0 0\n";
  for (int f = 0; f < 6 * kManyFaces; ++f) {
    if (f % 30000 == 0) text += "o part" + std::to_string(f) + "\ng band" + std::to_string(f) + "\n";
    text += "f " + std::to_string(f % kRing + 1) + " " + std::to_string((f + 1) % kRing + 1) + " " +
            std::to_string((f + 2) % kRing + 1) + "\n";
  }
  const auto path = PathOf(WriteFile("Pages.obj", text));
  for (const auto hierarchy : {OBJProducerOptions::kGroupHierarchy, OBJProducerOptions::kObjectHierarchy}) {
    for (const std::uint32_t budget : {1u, 3u}) {
      SCOPED_TRACE("hierarchy " + std::to_string(hierarchy) + ", budget " + std::to_string(budget));
      options.SetRespectHierarchy(hierarchy);
      ASSERT_TRUE(LoadForced(path, budget, 0));
      EXPECT_EQ(part->ChildCount(), 8u);
      EXPECT_EQ(PolygonMemory::AdoptedSlabMemoryCount(), 0u);
    }
  }
}

// Texture vertices enough for their source to go back in several steps
// while their block is made: each group numbers its texture vertices afresh,
// and consecutive faces share one, so the groups' shares overlap and are
// copied, not put in order where they are. Face f reads texture vertices
// 2f + 1 to 2f + 3, and texture vertex i carries u = i. As written, each
// group reads only texture vertices below where the next one's share starts,
// and the source grows into the block; where the first face reads the last
// texture vertex, the block is copied afresh; texture vertices that no face
// reads may follow.
TEST_F(OBJPartFaceRelease, TextureVerticesReadIntactWhileTheirSourceGoesBack) {
  constexpr int kBandFaces = 80000;
  constexpr int kFacesPerGroup = 1000;
  constexpr int kLast = 2 * kBandFaces + 1;
  for (const auto& [label, firstReadsLast, unused] :
       {std::tuple{"grown in place", false, 0}, std::tuple{"grown in place, unused ones after", false, 70000},
        std::tuple{"the first face reads the last", true, 0}}) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 1; i <= kLast + unused; ++i) text += "vt " + std::to_string(i) + " 0\n";
    // The texture vertex corner c of face f reads.
    const auto texture = [firstReadsLast](int f, int corner) {
      return firstReadsLast && f == 0 && corner == 0 ? kLast : 2 * f + corner + 1;
    };
    for (int f = 0; f < kBandFaces; ++f) {
      if (f % kFacesPerGroup == 0) text += "g band" + std::to_string(f / kFacesPerGroup) + "\n";
      text += "f";
      for (int corner = 0; corner < 3; ++corner) {
        text += " " + std::to_string(corner + 1) + "/" + std::to_string(texture(f, corner));
      }
      text += "\n";
    }
    const auto path = PathOf(WriteFile("Textures.obj", text));
    options.SetRespectHierarchy(OBJProducerOptions::kGroupHierarchy);
    for (const auto& [budget, pieces] :
         {std::pair{1u, 0u}, std::pair{3u, 0u}, std::pair{3u, 512u}, std::pair{8u, 64u}}) {
      SCOPED_TRACE(std::string(label) + ", budget " + std::to_string(budget) + ", pieces " + std::to_string(pieces));
      ASSERT_TRUE(LoadForced(path, budget, pieces));
      ASSERT_EQ(part->ChildCount(), static_cast<std::uint64_t>(kBandFaces / kFacesPerGroup));
      for (std::uint64_t m = 0; m < part->ChildCount(); ++m) {
        const auto* mesh = dynamic_cast<const IPolygonMesh*>(run->collector->QueryObject(part->ChildIdAt(m).Id()));
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->PolygonCount(), static_cast<std::uint32_t>(kFacesPerGroup));
        const TextureVertexSet2D& set = *mesh->TextureVertexSetAt(0);
        for (std::uint32_t p = 0; p < mesh->PolygonCount(); ++p) {
          const EditablePolygon* made = nullptr;
          mesh->PolygonAt(p, made);
          const auto f = static_cast<int>(m * kFacesPerGroup + p);
          for (int corner = 0; corner < 3; ++corner) {
            ASSERT_EQ(set.VertexAt(made->TextureVertexIndices()[corner]).U(), texture(f, corner))
                << "mesh " << m << ", polygon " << p;
          }
        }
      }
    }
  }
}

// Most files give a corner's normal and texture vertex the number of its
// position; a mesh then numbers them as its positions until a corner does
// not. Each case is checked against the numbering written out: every kind in
// order of first use in its mesh, texture vertices afresh in each group. Six
// vertices, as many texture vertices, and normals as the case says; element
// i of each kind carries the value i. Made whole on one thread, and over
// ranges of one face on three, where the faces that follow and those that do
// not fall in different ranges.
struct FollowCase {
  const char* label;
  int normals;
  // Per group, its faces; corners as (position, texture, normal), 1-based.
  std::vector<std::vector<Face>> groups;
};

std::ostream& operator<<(std::ostream& out, const FollowCase& c) { return out << c.label; }

const std::vector<FollowCase> kFollowCases = {
    {"all kinds alike throughout, the groups sharing vertices",
     6,
     {{{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{3, 3, 3}, {2, 2, 2}, {4, 4, 4}}},
      {{{4, 4, 4}, {2, 2, 2}, {5, 5, 5}}, {{5, 5, 5}, {6, 6, 6}, {4, 4, 4}}}}},
    {"a normal of its own on the last corner of the second face",
     6,
     {{{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{4, 4, 4}, {5, 5, 5}, {2, 2, 6}}, {{6, 6, 6}, {1, 1, 1}, {5, 5, 5}}}}},
    {"a texture vertex of its own in the first group, after new positions in its face",
     6,
     {{{{2, 2, 2}, {1, 1, 1}, {3, 3, 3}}, {{4, 4, 4}, {5, 5, 5}, {3, 6, 3}}, {{6, 6, 6}, {4, 4, 4}, {1, 1, 1}}},
      {{{1, 1, 1}, {6, 6, 6}, {5, 5, 5}}}}},
    {"normals apart only in the second group, texture vertices there alike",
     6,
     {{{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
      {{{3, 3, 3}, {4, 4, 4}, {2, 2, 2}}, {{4, 4, 4}, {5, 5, 1}, {6, 6, 6}}, {{6, 6, 6}, {5, 5, 5}, {1, 1, 4}}}}},
    {"both kinds apart from the first corner",
     6,
     {{{{1, 2, 3}, {2, 3, 1}, {3, 1, 2}}, {{4, 4, 4}, {5, 5, 5}, {6, 6, 6}}}}},
    {"a position past the last vertex left out while the kinds are alike",
     6,
     {{{{1, 1, 1}, {9, 9, 9}, {2, 2, 2}, {3, 3, 3}}, {{3, 3, 3}, {4, 4, 4}, {5, 3, 5}}}}},
    {"more normals than vertices, the last ones unused: normals copied while the vertices stay where they are",
     8,
     {{{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{4, 4, 4}, {5, 5, 5}, {6, 6, 6}}}}},
    {"fewer normals than vertices, a corner alike past the last normal",
     3,
     {{{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{3, 3, 3}, {1, 1, 1}, {2, 4, 2}}, {{5, 5, 5}, {1, 1, 1}, {2, 2, 2}}}}},
};

class OBJPartFollow : public ImportRunFixture,
                      public ::testing::WithParamInterface<std::tuple<FollowCase, bool, std::uint32_t>> {};

TEST_P(OBJPartFollow, KindsNumberedAsTheirPositionsOnlyWhileTheyAre) {
  const auto& [c, perObject, budget] = GetParam();
  options.SetRespectHierarchy(perObject ? OBJProducerOptions::kObjectHierarchy : OBJProducerOptions::kGroupHierarchy);
  options.SetThreadBudget(budget);
  struct ForcedRanges {
    explicit ForcedRanges(bool force) noexcept { WorkThreads::ForcePieceSizes(0, force ? 1 : 0); }
    ~ForcedRanges() { WorkThreads::ForcePieceSizes(0, 0); }
    ForcedRanges(const ForcedRanges&) = delete;
    ForcedRanges& operator=(const ForcedRanges&) = delete;
  } forced(budget > 1);
  std::string text = "o all\n";
  for (int i = 1; i <= 6; ++i) text += "v " + std::to_string(i) + " 0 0\nvt " + std::to_string(i) + " 0\n";
  for (int i = 1; i <= c.normals; ++i) text += "vn 0 0 " + std::to_string(i) + "\n";
  // The meshes as written out: per mesh its faces, and the file's numbers of
  // its vertices, normals and texture vertices in the order the mesh has them.
  struct Expected {
    std::vector<const Face*> faces;
    std::vector<int> kinds[3];
  };
  std::vector<Expected> meshes(perObject ? 1 : c.groups.size());
  for (std::size_t g = 0; g < c.groups.size(); ++g) {
    text += "g group" + std::to_string(g) + "\n";
    Expected& mesh = meshes[perObject ? 0 : g];
    std::vector<int> groupTextures;
    for (const Face& face : c.groups[g]) {
      text += "f";
      for (const auto& [p, t, n] : face) {
        text += " " + std::to_string(p) + "/" + std::to_string(t) + "/" + std::to_string(n);
      }
      text += "\n";
      mesh.faces.push_back(&face);
      for (const auto& [p, t, n] : face) {
        if (p > 6) continue;
        const auto enter = [](std::vector<int>& order, int index) {
          if (std::find(order.begin(), order.end(), index) == order.end()) order.push_back(index);
        };
        enter(mesh.kinds[0], p);
        if (n <= c.normals) enter(mesh.kinds[1], n);
        enter(groupTextures, t);
      }
    }
    mesh.kinds[2].insert(mesh.kinds[2].end(), groupTextures.begin(), groupTextures.end());
  }
  OBJPart part(*run, PathOf(WriteFile("Follow.obj", text)));
  ASSERT_TRUE(part.Load());
  ASSERT_EQ(part.ChildCount(), meshes.size());
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    SCOPED_TRACE(m);
    const Expected& expected = meshes[m];
    const auto* mesh = dynamic_cast<const IPolygonMesh*>(run->collector->QueryObject(part.ChildIdAt(m).Id()));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->TextureVertexSetCount(), 1u);
    const TextureVertexSet2D& set = *mesh->TextureVertexSetAt(0);
    std::vector<int> made[3];
    for (std::uint32_t v = 0; v < mesh->VertexCount(); ++v) made[0].push_back(static_cast<int>(mesh->VertexAt(v).X()));
    for (std::uint32_t n = 0; n < mesh->NormalCount(); ++n) made[1].push_back(static_cast<int>(mesh->NormalAt(n).Z()));
    for (std::uint32_t t = 0; t < set.VertexCount(); ++t) made[2].push_back(static_cast<int>(set.VertexAt(t).U()));
    EXPECT_EQ(made[0], expected.kinds[0]) << "vertices";
    EXPECT_EQ(made[1], expected.kinds[1]) << "normals";
    EXPECT_EQ(made[2], expected.kinds[2]) << "texture vertices";
    ASSERT_EQ(mesh->PolygonCount(), expected.faces.size());
    for (std::uint32_t p = 0; p < mesh->PolygonCount(); ++p) {
      SCOPED_TRACE(p);
      const EditablePolygon* polygon = nullptr;
      mesh->PolygonAt(p, polygon);
      std::vector<std::array<int, 3>> kept;
      for (const auto& corner : *expected.faces[p]) {
        if (corner[0] <= 6) kept.push_back(corner);
      }
      ASSERT_EQ(polygon->VertexCount(), kept.size());
      const bool normals = std::all_of(kept.begin(), kept.end(), [&](const auto& k) { return k[2] <= c.normals; });
      ASSERT_EQ(polygon->HasNormals(), normals);
      ASSERT_TRUE(polygon->HasTextureVertices());
      for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(made[0].at(polygon->VertexIndices()[k]), kept[k][0]);
        EXPECT_EQ(made[2].at(polygon->TextureVertexIndices()[k]), kept[k][1]);
        if (normals) {
          EXPECT_EQ(made[1].at(polygon->NormalIndices()[k]), kept[k][2]);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OBJPartFollow,
                         ::testing::Combine(::testing::ValuesIn(kFollowCases), ::testing::Bool(),
                                            ::testing::Values(1u, 3u)));

}  // namespace
}  // namespace Ovrin::TestSupport

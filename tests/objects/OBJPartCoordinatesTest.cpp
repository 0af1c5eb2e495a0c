#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/IPolygonMesh.h"
#include "framework/ObjectCollector.h"
#include "objects/ImportRunFixture.h"
#include "objects/OBJPart.h"

namespace Ovrin::testing {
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
  OBJPart part(ToPath(WriteFile("Coordinates.obj", kElements + objects[0] + "g a\n" + FaceLine(0) + "g b\n" +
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
  OBJPart part(ToPath(WriteFile("clash.obj", "mtllib clash.mtl\n" + kElements + "g a\nusemtl Mesh.b\n" + FaceLine(0) +
                                                 "g b\nusemtl Mesh.a\n" + FaceLine(1))));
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

}  // namespace
}  // namespace Ovrin::testing

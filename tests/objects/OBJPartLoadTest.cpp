/*
 * Imports small OBJ texts through OBJPart and checks the meshes that come out of it. A test writes
 * its text to a file, builds an OBJPart from the shared run and the file's path, and calls Load,
 * which puts the meshes in run->collector and lists their ids as the part's children. The tests
 * then go back from child id to collector entry to OBJPolygonMesh, so part and collector are
 * checked against each other. The options and the run come from ImportRunFixture, and the
 * hierarchy is set before the part is built.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/GeneralException.h"
#include "framework/ObjectCollector.h"
#include "objects/ImportRunFixture.h"
#include "objects/OBJPart.h"
#include "objects/OBJPolygonMesh.h"

namespace Ovrin::TestSupport {
namespace {

// One mesh a load has to produce. Each inner list of segments holds the polygon indices of one
// face segment, counted from 0 within that mesh; an empty outer list means the mesh has no
// segments at all.
struct ExpectedMesh {
  std::string id;
  std::string name;
  std::uint32_t polygons;
  std::vector<std::vector<std::uint32_t>> segments;
};

// The order of meshes matters: entry i is compared with child i of the part.
struct LoadCase {
  const char* label;
  OBJProducerOptions::HierarchyTypeEnum hierarchy;
  std::string text;
  std::vector<ExpectedMesh> meshes;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its label instead
// of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LoadCase& c) { return out << c.label; }

// Four vertices, and triangles over them written as "f 1 2 3".
const std::string kVertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
// OBJ counts vertices from 1, so this face is read as the indices 0, 1, 2. Repeating the line adds
// another polygon each time. Both strings must stay above kLoadCases, which is built from them
// when the program starts, in order of definition.
const std::string kFace = "f 1 2 3\n";

// A whole-file mesh takes its id and name from the file name with its case kept. In the car and
// truck case the file has four faces but the meshes hold five polygons: the truck's face is
// polygon 3 of the car through g2 and also the truck's only polygon. A group without faces gives
// no mesh, while an object without faces gives one with 0 polygons.
const std::vector<LoadCase> kLoadCases = {
    {"no hierarchy ignores groups and objects",
     OBJProducerOptions::kNoHierarchy,
     kVertices + "o car\ng wheel\n" + kFace + "g body\n" + kFace,
     {{"Mesh.Model.OBJ", "Model.OBJ", 2, {}}}},
    {"an unknown hierarchy value reads as none",
     static_cast<OBJProducerOptions::HierarchyTypeEnum>(3),
     kVertices + "o car\ng wheel\n" + kFace + "g body\n" + kFace,
     {{"Mesh.Model.OBJ", "Model.OBJ", 2, {}}}},
    {"a negative hierarchy value reads as none",
     static_cast<OBJProducerOptions::HierarchyTypeEnum>(-1),
     kVertices + "o car\ng wheel\n" + kFace + "g body\n" + kFace,
     {{"Mesh.Model.OBJ", "Model.OBJ", 2, {}}}},
    {"one mesh per group with faces",
     OBJProducerOptions::kGroupHierarchy,
     kVertices + "g a\n" + kFace + kFace + "g b\ng c\n" + kFace,
     {{"Mesh.a", "a", 2, {}}, {"Mesh.c", "c", 1, {}}}},
    {"group key of several words, named by the last",
     OBJProducerOptions::kGroupHierarchy,
     kVertices + "g left wheel\n" + kFace,
     {{"Mesh.left wheel", "wheel", 1, {}}}},
    {"a group named beyond ASCII keeps its name",
     OBJProducerOptions::kGroupHierarchy,
     kVertices + "g Bj\xC3\xB6rn\n" + kFace + "g Bj\xC3\xB6rn left\n" + kFace,
     {{"Mesh.Bj\xC3\xB6rn", "Bj\xC3\xB6rn", 1, {}}, {"Mesh.Bj\xC3\xB6rn left", "left", 1, {}}}},
    {"object key of several words, named by the last",
     OBJProducerOptions::kObjectHierarchy,
     kVertices + "o big car\n" + kFace + "o car\n" + kFace,
     {{"Mesh.big car", "car", 1, {}}, {"Mesh.car", "car", 1, {}}}},
    {"groups without a group line give the whole file",
     OBJProducerOptions::kGroupHierarchy,
     kVertices + kFace + kFace,
     {{"Mesh.Model.OBJ", "Model.OBJ", 2, {}}}},
    {"faces before the first group belong to no mesh",
     OBJProducerOptions::kGroupHierarchy,
     kVertices + kFace + "g a\n" + kFace,
     {{"Mesh.a", "a", 1, {}}}},
    {"every group empty leaves the part without meshes",
     OBJProducerOptions::kGroupHierarchy,
     kVertices + kFace + "g a\n",
     {}},
    {"objects with groups segment by group, objects without by nothing",
     OBJProducerOptions::kObjectHierarchy,
     kVertices + "o car\ng g1\n" + kFace + kFace + "g g2\n" + kFace + "o truck\n" + kFace,
     // The faces after "o truck" are also in g2, which stayed current.
     {{"Mesh.car", "car", 4, {{0, 1}, {2, 3}}}, {"Mesh.truck", "truck", 1, {}}}},
    {"an object without faces still makes a mesh",
     OBJProducerOptions::kObjectHierarchy,
     kVertices + "o empty\no full\n" + kFace,
     {{"Mesh.empty", "empty", 0, {}}, {"Mesh.full", "full", 1, {}}}},
    {"groups without objects make one mesh segmented by group",
     OBJProducerOptions::kObjectHierarchy,
     kVertices + "g a\n" + kFace + "g b\ng c\n" + kFace + kFace,
     {{"Mesh.Model.OBJ", "Model.OBJ", 3, {{0}, {1, 2}}}}},
    {"neither groups nor objects give the whole file",
     OBJProducerOptions::kObjectHierarchy,
     kVertices + kFace,
     {{"Mesh.Model.OBJ", "Model.OBJ", 1, {}}}},
};

// ImportRunFixture is already a GoogleTest fixture, so only the parameter interface is added to
// it.
class OBJPartLoad : public ImportRunFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(OBJPartLoad, MakesTheMeshesTheHierarchyAsksFor) {
  const LoadCase& c = GetParam();
  options.SetRespectHierarchy(c.hierarchy);
  options.SetUnitType(kUnitInch);
  OBJPart part(*run, PathOf(WriteFile("Model.OBJ", c.text)));
  // Load has to succeed even where every group is empty and no mesh results: the file does have a
  // face, only outside the group.
  ASSERT_TRUE(part.Load());

  // Fatal on purpose, since the loop below uses the expected count to index the part's children.
  ASSERT_EQ(part.ChildCount(), c.meshes.size());
  for (std::size_t i = 0; i < c.meshes.size(); ++i) {
    const ExpectedMesh& expected = c.meshes[i];
    SCOPED_TRACE(expected.id);
    EXPECT_EQ(part.ChildIdAt(i).Id(), UTF8String(expected.id));
    // The cast gives null for an object of another type, and the assertion after it stops the test
    // before the pointer is used.
    const auto* mesh = dynamic_cast<const OBJPolygonMesh*>(run->collector->QueryObject(expected.id));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->ObjectName(), UTF16String::FromUTF8(expected.name));
    EXPECT_EQ(mesh->PolygonCount(), expected.polygons);
    // Equal counts keep expected.segments[s] within range in the loop below.
    ASSERT_EQ(mesh->FaceSegmentCount(), expected.segments.size());
    for (std::uint32_t s = 0; s < mesh->FaceSegmentCount(); ++s) {
      FaceSegmentInfo segment;
      ASSERT_EQ(mesh->FaceSegmentAt(s, segment), kValueSpecified);
      EXPECT_EQ(segment.PolygonIndices().ToVector(), expected.segments[s]);
    }
    // Starts at a value other than the expected one, so a call that reports a value without
    // writing it fails. The text names no unit; the inch comes from the options.
    UnitTypeEnum unit = kUnitUnknown;
    EXPECT_EQ(mesh->LengthUnit(unit), kValueSpecified);
    EXPECT_EQ(unit, kUnitInch);
  }
  // Equal counts mean the load left nothing else in the collector, the part itself included.
  EXPECT_EQ(run->collector->Count(), c.meshes.size());
}

// Each table entry becomes a test of its own, numbered by its place in kLoadCases.
INSTANTIATE_TEST_SUITE_P(Hierarchies, OBJPartLoad, ::testing::ValuesIn(kLoadCases));

using OBJPartLoadTest = ImportRunFixture;

// A face needs at least three corners to count, so "f 1 2" leaves its file as good as faceless.
TEST_F(OBJPartLoadTest, FileWithoutFacesOrUnreadableLoadsNothing) {
  const std::vector<std::pair<const char*, UTF16String>> cases = {
      {"missing file", PathOf(Directory() / "missing.obj")},
      {"vertices only", PathOf(WriteFile("points.obj", kVertices))},
      {"only short faces", PathOf(WriteFile("short.obj", kVertices + "f 1 2\n"))},
      {"empty path", UTF16String()},
  };
  for (const auto& [label, path] : cases) {
    SCOPED_TRACE(label);
    OBJPart part(*run, path);
    EXPECT_FALSE(part.Load());
    EXPECT_EQ(part.ChildCount(), 0u);
  }
  // Checked once after the loop, because none of the four failed loads may leave an object behind.
  EXPECT_EQ(run->collector->Count(), 0u);
}

// The part's id is lower-cased and keeps the extension, its name keeps the case and drops the
// extension: "Chair.OBJ" gives "Part.chair.obj" and "Chair".
TEST_F(OBJPartLoadTest, IdentifiersFollowTheFileNameAndChildIndexIsChecked) {
  OBJPart part(*run, PathOf(WriteFile("Chair.OBJ", kVertices + kFace)));
  ASSERT_TRUE(part.Load());
  EXPECT_EQ(part.ObjectId(), UTF8String("Part.chair.obj"));
  EXPECT_EQ(part.ObjectName(), UTF16String(u"Chair"));
  EXPECT_EQ(part.ReservedQuery(), 0u);
  ASSERT_EQ(part.ChildCount(), 1u);
  try {
    // With one child, index 1 is the first invalid one. The failure after it is reached only if
    // nothing was thrown.
    part.ChildIdAt(part.ChildCount());
    ADD_FAILURE() << "no exception";
  } catch (const GeneralException& e) {
    EXPECT_STREQ(e.what(), "Invalid index to child of OBJPart.");
  }
}

// Corners read vertex/texture/normal, each counted from 1 in the file and from 0 in the mesh:
// 4/2/1 becomes vertex 3, texture vertex 1, normal 0.
TEST_F(OBJPartLoadTest, WholeFileMeshKeepsTheFilesNumberingAndTextureVertices) {
  OBJPart part(*run, PathOf(WriteFile(
                         "t.obj", kVertices + "vn 0 0 1\nvt 0.5 0.25 0.75\nvt 1 1\nf 4/2/1 2/1/1 3/2/1\nf 1 1 2 3\n")));
  ASSERT_TRUE(part.Load());
  const auto* mesh = dynamic_cast<const OBJPolygonMesh*>(run->collector->QueryObject("Mesh.t.obj"));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->VertexCount(), 4u);
  EXPECT_EQ(mesh->VertexAt(3), PolygonVertex(1, 1, 0));
  EXPECT_EQ(mesh->NormalCount(), 1u);
  ASSERT_EQ(mesh->TextureVertexSetCount(), 1u);
  // The file line has a third coordinate, 0.75, which the two-dimensional set leaves out.
  EXPECT_EQ(mesh->TextureVertexSetAt(0)->VertexAt(0), MeshTextureVertex2D(0.5, 0.25));
  ASSERT_EQ(mesh->PolygonCount(), 2u);
  const EditablePolygon* polygon = nullptr;
  mesh->PolygonAt(0, polygon);
  EXPECT_EQ(VertexIndices(*polygon), (std::vector<std::uint32_t>{3, 1, 2}));
  EXPECT_EQ(TextureIndices(*polygon), (std::vector<std::uint32_t>{1, 0, 1}));
  EXPECT_EQ(NormalIndices(*polygon), (std::vector<std::uint32_t>{0, 0, 0}));
  mesh->PolygonAt(1, polygon);
  // "f 1 1 2 3" names vertex 1 twice in a row; the repeat is dropped and a triangle remains, which
  // is why AllTriangles is 1 below.
  EXPECT_EQ(VertexIndices(*polygon), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_FALSE(polygon->HasNormals());
  EXPECT_EQ(mesh->AllTriangles(), 1u);
}

TEST_F(OBJPartLoadTest, WholeFileMeshWithoutTextureLinesHasNoTextureSet) {
  OBJPart part(*run, PathOf(WriteFile("plain.obj", kVertices + kFace)));
  ASSERT_TRUE(part.Load());
  const auto* mesh = dynamic_cast<const OBJPolygonMesh*>(run->collector->QueryObject("Mesh.plain.obj"));
  ASSERT_NE(mesh, nullptr);
  // No "vt" line means no set at all, rather than one empty set.
  EXPECT_EQ(mesh->TextureVertexSetCount(), 0u);
  EXPECT_EQ(mesh->NormalCount(), 0u);
}

// A face with a comment behind it and a face whose last corner lacks its
// normal once failed a group import and handed the whole-file mesh indices
// that designate nothing.
TEST_F(OBJPartLoadTest, MalformedCornersImportCompletelyUnderEveryHierarchy) {
  const std::string text = kVertices +
                           "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n"
                           "g body\n"
                           "f 1//1 2//2 3//3 # a note\n"
                           "f 1//1 2//2 3//3 4\n"
                           "f 2//2 3//3 4//1\n";
  // All faces lie in the one group, so both hierarchies must give one mesh with the same polygons.
  for (const auto hierarchy : {OBJProducerOptions::kNoHierarchy, OBJProducerOptions::kGroupHierarchy}) {
    SCOPED_TRACE(hierarchy);
    options.SetRespectHierarchy(hierarchy);
    // The collector outlives a pass of this loop, so the mesh of the pass before is removed first.
    // Both ids are named because the whole-file mesh is called after the file and the other after
    // the group.
    run->collector->Dispose("Mesh.notes.obj");
    run->collector->Dispose("Mesh.body");
    OBJPart part(*run, PathOf(WriteFile("notes.obj", text)));
    ASSERT_TRUE(part.Load());
    ASSERT_EQ(part.ChildCount(), 1u);
    // The id is taken from the part, as it differs between the two passes.
    const auto* mesh = dynamic_cast<const OBJPolygonMesh*>(run->collector->QueryObject(part.ChildIdAt(0).Id()));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->PolygonCount(), 3u);
    const EditablePolygon* polygon = nullptr;
    mesh->PolygonAt(0, polygon);
    EXPECT_EQ(VertexIndices(*polygon), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(NormalIndices(*polygon), (std::vector<std::uint32_t>{0, 1, 2}));
    mesh->PolygonAt(1, polygon);
    EXPECT_EQ(VertexIndices(*polygon), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // One corner without a normal costs the whole polygon its normals, but all four corners stay.
    EXPECT_FALSE(polygon->HasNormals());
    mesh->PolygonAt(2, polygon);
    EXPECT_EQ(VertexIndices(*polygon), (std::vector<std::uint32_t>{1, 2, 3}));
    // Follows a face without normals, so it shows that the gap does not shift later ones: normals
    // 2, 3, 1 in the file are 1, 2, 0 here.
    EXPECT_EQ(NormalIndices(*polygon), (std::vector<std::uint32_t>{1, 2, 0}));
    // The second face has four corners.
    EXPECT_EQ(mesh->AllTriangles(), 0u);
  }
}

}  // namespace
}  // namespace Ovrin::TestSupport

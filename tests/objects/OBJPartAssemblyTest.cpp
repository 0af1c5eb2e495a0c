/*
 * Checks how OBJPart turns faces of a parsed model into mesh content: vertex, normal and texture
 * numbering, the all-triangles flag, face segments and material styles. The model is built in
 * memory, so no OBJ file is read. Faces go in by one of two routes: singly into a mesh that keeps
 * the model's own numbering, or as groups, which copy just the elements they use and number them
 * by first use. Groups added in one test share index maps and content, so a later group builds on
 * what earlier ones left. The parameterised cases send the same corners down both routes, since
 * both must drop corners that name no vertex.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/IdSet.h"
#include "framework/ObjectCollector.h"
#include "materials/MTLMaterial.h"
#include "objects/ImportRunFixture.h"
#include "objects/OBJIndexMaps.h"
#include "objects/OBJMeshContent.h"
#include "objects/OBJPart.h"

namespace Ovrin::testing {
namespace {

using Indices = std::vector<std::uint32_t>;
// Marks a polygon without a style in a mesh where polygons do have style entries.
constexpr std::uint32_t kNoStyle = OBJMeshContent::kNoStyle;

// Holds one model and the mesh built from it. GoogleTest makes a new fixture for each test, so the
// maps and content start empty, but within a test they carry over from one AddGroup call to the
// next.
class OBJPartAssembly : public ImportRunFixture {
 protected:
  // The whole-file mesh: the model's own numbering, repeated corners dropped.
  void AddWholeFile(OBJMeshContent& target) {
    // Positions and normals are copied whole, used or not, so a face's file index is also its mesh
    // index.
    target.positions = model.positions;
    target.normals = model.normals;
    // A model without texture vertices gets no set, and the same condition is passed to AddFace
    // below, so faces are not told of texture vertices that have no set to index.
    if (!model.textureVertices.empty()) {
      auto set = std::make_unique<TextureVertexSet2D>();
      for (const auto& vertex : model.textureVertices) set->AddVertex({vertex.U(), vertex.V()}, false);
      target.textureVertexSets.push_back(std::move(set));
    }
    // One flag runs through the calls for every face, so a single larger polygon anywhere leaves
    // it false for the whole mesh.
    bool allTriangles = true;
    for (std::uint32_t face = 0; face < model.faces.size(); ++face) {
      part.AddFace(model, face, true, allTriangles, !model.normals.empty(), !model.textureVertices.empty(), target,
                   materials, nullptr, nullptr);
    }
    target.allTriangles = allTriangles ? 1 : 0;
  }
  // Faces are indices into the model's face list. Using the member maps and content makes
  // successive calls add groups to the same mesh; a test that wants a second mesh must bring its
  // own pair.
  void AddGroup(std::vector<std::int32_t> faces, bool makeFaceSegment = false) {
    part.AddGroupFaces(model, maps, faces, content, materials, makeFaceSegment);
  }
  // The bounds-checked at() turns a missing polygon into an exception instead of an undefined
  // read.
  const EditablePolygon& Polygon(std::size_t index) const { return *content.polygons.at(index); }

  OBJPart part{UTF16String(u"/models/test.obj")};
  OBJModelData model;
  OBJIndexMaps maps;
  OBJMeshContent content;
  // Null stands for a model without a material library, which is what tests have unless they use
  // OBJPartStyles.
  const MTLMaterialTable* materials = nullptr;
};

// Positions 5, 7 and 9 become mesh vertices 0, 1 and 2. The second face names them as 7, 9, 5 and
// so must read 1, 2, 0 without adding a vertex.
TEST_F(OBJPartAssembly, GroupCopiesEachVertexOnceInOrderOfFirstUse) {
  AddElements(model, 10);
  AddFace(model, {Corner(5), Corner(7), Corner(9)});
  AddFace(model, {Corner(7), Corner(9), Corner(5)});
  AddGroup({0, 1});

  EXPECT_EQ(content.positions,
            (std::vector<PolygonVertex>{model.positions[5], model.positions[7], model.positions[9]}));
  ASSERT_EQ(content.polygons.size(), 2u);
  EXPECT_EQ(VertexIndices(Polygon(0)), (Indices{0, 1, 2}));
  EXPECT_EQ(VertexIndices(Polygon(1)), (Indices{1, 2, 0}));
  EXPECT_TRUE(content.faceSegments.empty());
  EXPECT_EQ(content.allTriangles, 1u);
}

// Numbering runs on across groups: face 0 enters positions 0, 1, 3 and face 1 adds 2, so position
// 2 is mesh vertex 3. The second group finds position 3 already there and adds only 4 and 5.
TEST_F(OBJPartAssembly, GroupsOfOneMeshShareVerticesAndEachMakeASegment) {
  AddElements(model, 6, 6);
  AddFace(model, {Corner(0, -1, 0), Corner(1, -1, 1), Corner(3, -1, 3)});
  AddFace(model, {Corner(1, -1, 1), Corner(2, -1, 2), Corner(3, -1, 3)});
  AddFace(model, {Corner(0, -1, 0), Corner(2, -1, 2), Corner(3, -1, 3)});
  AddFace(model, {Corner(3, -1, 3), Corner(4, -1, 4), Corner(5, -1, 5)});
  AddFace(model, {Corner(4, -1, 4), Corner(5, -1, 5), Corner(3, -1, 3)});
  AddGroup({0, 1, 2}, true);
  AddGroup({}, true);
  AddGroup({3, 4}, true);

  EXPECT_EQ(content.positions,
            (std::vector<PolygonVertex>{model.positions[0], model.positions[1], model.positions[3], model.positions[2],
                                        model.positions[4], model.positions[5]}));
  // Normals are shared between the groups just as positions are: normal 3 serves both and is
  // copied once.
  EXPECT_EQ(content.normals.size(), 6u);
  ASSERT_EQ(content.polygons.size(), 5u);
  // Position 3 is mesh vertex 2 in both groups.
  EXPECT_EQ(VertexIndices(Polygon(0)), (Indices{0, 1, 2}));
  EXPECT_EQ(VertexIndices(Polygon(3)), (Indices{2, 4, 5}));
  EXPECT_EQ(NormalIndices(Polygon(3)), (Indices{2, 4, 5}));
  // The empty group makes no segment.
  ASSERT_EQ(content.faceSegments.size(), 2u);
  EXPECT_EQ(content.faceSegments[0].PolygonIndices().ToVector(), (Indices{0, 1, 2}));
  // Segments hold polygon numbers of the whole mesh, so the second one starts at 3, not at 0.
  EXPECT_EQ(content.faceSegments[1].PolygonIndices().ToVector(), (Indices{3, 4}));
}

// Texture vertices, unlike positions, are numbered afresh in each group. The second group reads 3,
// 0, 1 and appends all three as 3, 4, 5, while its positions still resolve to vertices 0, 1, 2.
TEST_F(OBJPartAssembly, EachGroupAppendsItsOwnTextureVerticesToTheOneSet) {
  AddElements(model, 3, 0, 4);
  AddFace(model, {Corner(0, 0), Corner(1, 1), Corner(2, 2)});
  AddFace(model, {Corner(0, 3), Corner(1, 0), Corner(2, 1)});
  AddGroup({0});
  AddGroup({1});

  ASSERT_EQ(content.textureVertexSets.size(), 1u);
  const TextureVertexSet2D& set = *content.textureVertexSets[0];
  // Texture vertices 0 and 1 serve both groups and are copied for each.
  const std::vector<std::size_t> expected{0, 1, 2, 3, 0, 1};
  ASSERT_EQ(set.VertexCount(), expected.size());
  for (std::uint32_t i = 0; i < set.VertexCount(); ++i) {
    SCOPED_TRACE(i);
    const auto& model3D = model.textureVertices[expected[i]];
    EXPECT_EQ(set.VertexAt(i), MeshTextureVertex2D(model3D.U(), model3D.V()));
  }
  EXPECT_EQ(TextureIndices(Polygon(0)), (Indices{0, 1, 2}));
  EXPECT_EQ(TextureIndices(Polygon(1)), (Indices{3, 4, 5}));
  EXPECT_EQ(VertexIndices(Polygon(1)), (Indices{0, 1, 2}));
}

// The flag can only go from 1 to 0 within a mesh. For groups {1} then {0}, the quadrilateral
// clears it and the triangle that follows must not set it again.
TEST_F(OBJPartAssembly, AllTrianglesHoldsOnlyWhileNoGroupAddedALargerPolygon) {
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
  AddElements(model, 4);
  AddFace(model, {Corner(0), Corner(1), Corner(2)});
  AddFace(model, {Corner(0), Corner(1), Corner(2), Corner(3)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The flag lives in the content and outlasts a group, so without a new one the first
    // quadrilateral would decide every later case.
    content = OBJMeshContent();
    for (const auto& group : c.groups) AddGroup(group);
    EXPECT_EQ(content.allTriangles, c.expected);
  }
}

// One face fed to a mesh of each kind, and the polygon it must give.
struct FaceCase {
  const char* label;
  std::vector<OBJFaceVertex> corners;
  // When false, the three index lists below are left empty and the test does not look at them.
  bool makesPolygon;
  // Expected indices are the mesh's own. The cases first use their valid elements in the order 0,
  // 1, 2, 3, so file numbering and first-use numbering agree and one expectation serves both mesh
  // kinds.
  Indices vertices;
  Indices normals;   // empty: the polygon has no normals
  Indices textures;  // empty: no texture vertices
};

// GoogleTest prints a failing parameter through this operator, so the label appears in place of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const FaceCase& c) { return out << c.label; }

// Corners are (position, texture vertex, normal), counted from 0, with -1 for none, against four
// elements of each kind. A corner whose position is out of range, such as 9 or -5, is left out.
// One kept corner without a valid normal takes the normals from the entire polygon, but not its
// texture vertices, and the reverse. Corners left out have no say in this: the trailing comment's
// two leave the normals in place. Fewer than three corners left make no polygon.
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

// WithParamInterface adds the parameter to the existing fixture, so the plain TEST_F tests can go
// on using OBJPartAssembly without one.
class OBJPartCorners : public OBJPartAssembly, public ::testing::WithParamInterface<std::tuple<MeshKind, FaceCase>> {};

TEST_P(OBJPartCorners, PolygonKeepsTheCornersThatDesignateAVertex) {
  const auto& [kind, c] = GetParam();
  AddElements(model, 4, 4, 4);
  model.faces.Append(c.corners);
  if (kind == MeshKind::kWholeFile) {
    AddWholeFile(content);
  } else {
    AddGroup({0});
  }

  // The count must be fatal on failure, because Polygon(0) is read right after it.
  ASSERT_EQ(content.polygons.size(), c.makesPolygon ? 1u : 0u);
  if (!c.makesPolygon) return;
  EXPECT_EQ(VertexIndices(Polygon(0)), c.vertices);
  EXPECT_EQ(NormalIndices(Polygon(0)), c.normals);
  EXPECT_EQ(TextureIndices(Polygon(0)), c.textures);
  // The corners kept decide, not those written: four corners of which one lies past the last
  // vertex still count as a triangle.
  EXPECT_EQ(content.allTriangles, c.vertices.size() == 3 ? 1u : 0u);
  // Every index the polygon holds designates an element of the mesh.
  for (const std::uint32_t index : VertexIndices(Polygon(0))) EXPECT_LT(index, content.positions.size());
  for (const std::uint32_t index : NormalIndices(Polygon(0))) EXPECT_LT(index, content.normals.size());
  for (const std::uint32_t index : TextureIndices(Polygon(0))) {
    EXPECT_LT(index, content.textureVertexSets.at(0)->VertexCount());
  }
}

// Two mesh kinds times nine corner cases give eighteen tests.
INSTANTIATE_TEST_SUITE_P(BothMeshKinds, OBJPartCorners,
                         ::testing::Combine(::testing::Values(MeshKind::kWholeFile, MeshKind::kGroup),
                                            ::testing::ValuesIn(kCornerCases)),
                         [](const auto& param) {
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name, and names must be unique. Other characters are dropped and the
                           // letter after them is raised, so "two corners left" becomes
                           // "GroupTwoCornersLeft". Two labels that differ only in punctuation
                           // would collide.
                           std::string name = std::get<0>(param.param) == MeshKind::kWholeFile ? "WholeFile" : "Group";
                           bool upper = true;
                           for (const char* c = std::get<1>(param.param).label; *c != 0; ++c) {
                             // The cast matters because isalnum and toupper are undefined for
                             // negative values, which a plain char may hold.
                             if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
                               upper = true;
                             } else {
                               name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                               upper = false;
                             }
                           }
                           return name;
                         });

// The whole-file route drops a corner equal to the one before it, and a last corner equal to the
// first: 0, 1, 1, 2, 2, 0 shrinks to 0, 1, 2. If fewer than three remain, no polygon is made. The
// group route keeps even the degenerate 0, 0, 1. Unreadable corners go first, so 0, -1, 0 counts
// as a repeat.
TEST_F(OBJPartAssembly, WholeFileMeshDropsRepeatedCornersAndGroupMeshesKeepThem) {
  struct Case {
    const char* label;
    std::vector<OBJFaceVertex> corners;
    Indices wholeFile;  // empty: no polygon
    Indices group;
    // The default lets cases without normals leave this out; empty then means the polygon must
    // have none.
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
  AddElements(model, 3, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new list makes this case's face number 0 again, the one AddGroup is given below.
    model.faces = OBJFaceList();
    model.faces.Append(c.corners);

    OBJMeshContent wholeFile;
    AddWholeFile(wholeFile);
    ASSERT_EQ(wholeFile.polygons.size(), c.wholeFile.empty() ? 0u : 1u);
    if (!c.wholeFile.empty()) {
      EXPECT_EQ(VertexIndices(*wholeFile.polygons[0]), c.wholeFile);
      EXPECT_EQ(NormalIndices(*wholeFile.polygons[0]), c.wholeFileNormals);
    }

    // Emptied so that Polygon(0) is the one made from this case's face.
    content = OBJMeshContent();
    AddGroup({0});
    ASSERT_EQ(content.polygons.size(), 1u);
    EXPECT_EQ(VertexIndices(Polygon(0)), c.group);
  }
}

// A corner that is left out must add neither a position nor a texture vertex, and must not cost
// the polygon its texture vertices although the unreadable one has none.
TEST_F(OBJPartAssembly, GroupLeavesUnusableCornersOutOfItsVertices) {
  AddElements(model, 3, 0, 3);
  // The word after "#" reads as no index at all; 7 lies past the last vertex.
  AddFace(model, {Corner(0, 0), Corner(1, 1), Corner(2, 2), Corner(-1), Corner(7, 1)});
  AddGroup({0});

  EXPECT_EQ(content.positions.size(), 3u);
  ASSERT_EQ(content.textureVertexSets.size(), 1u);
  EXPECT_EQ(content.textureVertexSets[0]->VertexCount(), 3u);
  ASSERT_EQ(content.polygons.size(), 1u);
  EXPECT_EQ(TextureIndices(Polygon(0)), (Indices{0, 1, 2}));
}

// Supplies a library of two materials, one with a plain colour and one with a texture map, so that
// both style and texture registration can be seen.
class OBJPartStyles : public OBJPartAssembly {
 protected:
  OBJPartStyles() {
    MTLMaterial red;
    red.diffuse[0] = 1.0f;
    red.diffuse[1] = 0.0f;
    red.diffuse[2] = 0.0f;
    MTLMaterial wood;
    wood.diffuseMap = "planks.png";
    table.emplace("red", red);
    table.emplace("wood", wood);
    // The pointer is to the fixture's own table, so it stays valid for the whole test, and a test
    // may set it back to null.
    materials = &table;
  }

  MTLMaterialTable table;
};

// Style entries go by polygon, not by face. Nine faces give eight polygons because face 7 is
// degenerate, and its "red" must leave no entry, or the "wood" of face 8 would sit one place too
// late.
TEST_F(OBJPartStyles, PolygonsRecordTheirMaterialsStyleOncePerMaterial) {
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
  AddWholeFile(content);

  ASSERT_EQ(content.polygons.size(), 8u);
  // Red is met first, at face 2, and becomes set 0; wood at face 3 becomes set 1, and later uses
  // repeat those numbers. Faces 0, 1 and 5 have no known material and get the marker.
  EXPECT_EQ(content.polygonStyleIndices, (Indices{kNoStyle, kNoStyle, 0, 1, 0, kNoStyle, 1, 1}));
  ASSERT_EQ(content.styleSets.Size(), 2u);
  EXPECT_EQ(content.styleSets.At(0).Ids(), (std::vector<UTF8String>{"red"}));
  EXPECT_EQ(content.styleSets.At(1).Ids(), (std::vector<UTF8String>{"wood"}));
  EXPECT_EQ(run->styleIds->Ids(), (std::vector<UTF8String>{"red", "wood"}));
  EXPECT_EQ(run->textureIds->Ids(), (std::vector<UTF8String>{"wood_planks.png"}));
  // Two styles and the one texture; nothing is registered for the unknown name.
  EXPECT_EQ(run->collector->Count(), 3u);
  EXPECT_FALSE(run->collector->HasObject("ghost"));
}

// Style sets are numbered within each mesh, while the styles themselves belong to the run. The
// second mesh takes the faces in reverse, so wood is its set 0 although it is set 1 in the first.
TEST_F(OBJPartStyles, MeshesOfOneMaterialShareItsStyleAndNumberTheirSetsThemselves) {
  AddElements(model, 3);
  AddFace(model, {Corner(0), Corner(1), Corner(2)});
  AddFace(model, {Corner(0), Corner(1), Corner(2)});
  model.faceMaterials.Set(0, "red");
  model.faceMaterials.Set(1, "wood");
  AddGroup({0, 1});
  OBJMeshContent second;
  // Maps record where elements landed in one particular mesh, so the second mesh needs its own.
  OBJIndexMaps secondMaps;
  part.AddGroupFaces(model, secondMaps, std::vector<std::int32_t>{1, 0}, second, materials, false);

  EXPECT_EQ(content.polygonStyleIndices, (Indices{0, 1}));
  EXPECT_EQ(second.polygonStyleIndices, (Indices{0, 1}));
  EXPECT_EQ(second.styleSets.At(0).Ids(), (std::vector<UTF8String>{"wood"}));
  EXPECT_EQ(run->styleIds->Ids(), (std::vector<UTF8String>{"red", "wood"}));
  // Still two styles and one texture: the second mesh registered nothing new.
  EXPECT_EQ(run->collector->Count(), 3u);
}

TEST_F(OBJPartStyles, NoLibraryLeavesEveryPolygonWithoutEntry) {
  AddElements(model, 3);
  AddFace(model, {Corner(0), Corner(1), Corner(2)});
  model.faceMaterials.Set(0, "red");
  // Undoes what the fixture's constructor set; the face keeps its material name, but there is no
  // library to look it up in.
  materials = nullptr;
  AddWholeFile(content);

  ASSERT_EQ(content.polygons.size(), 1u);
  // Without a library the list stays empty, rather than being filled with the no-style marker as
  // it is for unmatched names when a library exists.
  EXPECT_TRUE(content.polygonStyleIndices.empty());
  EXPECT_TRUE(content.styleSets.IsEmpty());
  EXPECT_EQ(run->collector->Count(), 0u);
}

}  // namespace
}  // namespace Ovrin::testing

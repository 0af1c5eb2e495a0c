/*
 * Checks how OBJPolygonMesh answers queries, without reading an OBJ file. Each test fills an
 * OBJMeshContent by hand, often with TriangleContent, and moves it into a mesh, which from then on
 * holds the polygons, sets and positions. Two kinds of refusal are told apart: vertex, normal,
 * texture set and polygon queries throw a GeneralException for a bad index, while face segment and
 * style queries return kValueNotSpecified and leave the out parameter as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/GeneralException.h"
#include "framework/PolygonFactory.h"
#include "objects/OBJMeshContent.h"
#include "objects/OBJPolygonMesh.h"

namespace Ovrin {
namespace {

// Lets a test write a style set as a literal, both to fill a content record and to state the set
// it expects back.
IdSet Ids(std::initializer_list<const char*> ids) {
  IdSet set;
  for (const char* id : ids) set.AddWithUniquenessCheck(id);
  return set;
}

// A triangle mesh over three vertices with one normal and one texture
// vertex set, two style sets and a face segment.
OBJMeshContent TriangleContent(std::size_t polygons) {
  // polygonStyleIndices is left unset here; the test of PolygonStyleIndex fills it for itself.
  OBJMeshContent content;
  content.id = "Mesh.body";
  content.name = UTF16String(u"body");
  content.unit = kUnitMeter;
  // Set by hand and true of the polygons below, which have three corners each. The mesh reports
  // this value as given.
  content.allTriangles = 1;
  content.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  content.normals = {{0, 0, 1}};
  content.textureVertexSets.push_back(std::make_unique<TextureVertexSet2D>());
  // Every polygon is the same triangle, so two of them can be told apart only by index or address.
  for (std::size_t i = 0; i < polygons; ++i) {
    content.polygons.emplace_back(PolygonFactory::Create(3, false, false));
    const std::uint32_t indices[] = {0, 1, 2};
    content.polygons.back()->SetVertexIndices(3, indices);
  }
  content.styleSets.AddWithoutUniquenessCheck(Ids({"red"}));
  content.styleSets.AddWithoutUniquenessCheck(Ids({"wood"}));
  FaceSegmentInfo segment;
  PolygonIndexSet set;
  // The segment names polygon 0 whatever the count, so callers that use it need at least one
  // polygon.
  set.Add(0);
  segment.SetPolygonIndexSet(set);
  content.faceSegments.push_back(segment);
  return content;
}

// Compares the whole message, not just the exception type. An exception of another type is not
// caught here and fails the test through GoogleTest.
template <typename F>
void ExpectThrowsMessage(F&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "expected \"" << message << "\"";
  } catch (const GeneralException& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

TEST(OBJPolygonMeshTest, ElementQueriesRejectAnIndexAtTheEnd) {
  OBJMeshContent full = TriangleContent(1);
  const OBJPolygonMesh mesh(std::move(full));
  OBJMeshContent none;
  const OBJPolygonMesh empty(std::move(none));
  // Stays null through all the cases; the check at the end shows that a rejected PolygonAt writes
  // nothing.
  const EditablePolygon* polygon = nullptr;

  struct Case {
    const char* label;
    std::function<void()> call;
    const char* message;
  };
  // Valid indices run from 0 to the count less one: with three vertices, 2 is the last and 3 must
  // throw. On the empty mesh even 0 is past the end. The lambdas hold the meshes and the pointer
  // by reference, so those have to be declared before this table.
  const std::vector<Case> cases = {
      {"vertex at the count", [&] { mesh.VertexAt(mesh.VertexCount()); }, "Invalid vertex index."},
      {"normal past the end", [&] { mesh.NormalAt(1); }, "Invalid vertex normal index."},
      {"normal of a mesh without normals", [&] { empty.NormalAt(0); }, "Invalid vertex normal index."},
      {"texture set of a mesh without sets", [&] { empty.TextureVertexSetAt(0); }, "Invalid vertex texture index."},
      {"texture set past the end", [&] { mesh.TextureVertexSetAt(1); }, "Invalid vertex texture index."},
      {"polygon of a mesh without polygons", [&] { empty.PolygonAt(0, polygon); }, "Invalid polygon index."},
      {"polygon at the count", [&] { mesh.PolygonAt(1, polygon); }, "Invalid polygon index."},
      {"vertex of an empty mesh", [&] { empty.VertexAt(0); }, "Invalid vertex index."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectThrowsMessage(c.call, c.message);
  }
  EXPECT_EQ(polygon, nullptr);
}

TEST(OBJPolygonMeshTest, AnswersFromTheContentItTookOver) {
  OBJMeshContent content = TriangleContent(2);
  // Both addresses are taken before the move. Finding the same ones in the mesh later proves that
  // the objects were handed over and not copied.
  const EditablePolygon* first = content.polygons[0].get();
  const TextureVertexSet2D* set = content.textureVertexSets[0].get();
  const OBJPolygonMesh mesh(std::move(content));

  // The record it was made from keeps nothing the mesh uses: destroying it
  // is harmless.
  EXPECT_TRUE(content.polygons.empty());
  EXPECT_TRUE(content.textureVertexSets.empty());
  EXPECT_TRUE(content.positions.empty());
  EXPECT_TRUE(content.styleSets.IsEmpty());
  content = OBJMeshContent();

  EXPECT_EQ(mesh.ObjectId(), UTF8String("Mesh.body"));
  EXPECT_EQ(mesh.ObjectName(), UTF16String(u"body"));
  EXPECT_EQ(mesh.VertexCount(), 3u);
  EXPECT_EQ(mesh.VertexAt(1), PolygonVertex(1, 0, 0));
  EXPECT_EQ(mesh.NormalAt(0), Normal(0, 0, 1));
  EXPECT_EQ(mesh.TextureVertexSetAt(0), set);
  const EditablePolygon* polygon = nullptr;
  EXPECT_EQ(mesh.PolygonAt(0, polygon), kValueSpecified);
  EXPECT_EQ(polygon, first);
  // Reads through the pointer after the source record was replaced, so the polygon must belong to
  // the mesh by now.
  EXPECT_EQ(polygon->VertexIndices()[2], 2u);
  EXPECT_EQ(mesh.AllTriangles(), 1u);
  // The triangles have an area of 0.5 each, so -1 is no measured result but the answer for a value
  // that is not known.
  EXPECT_EQ(mesh.SurfaceArea(), -1.0);
  EXPECT_EQ(mesh.Volume(), -1.0);
  EXPECT_EQ(mesh.ChordTolerance(), -1.0);
}

TEST(OBJPolygonMeshTest, FaceSegmentPastTheEndLeavesItsOutParameter) {
  OBJMeshContent content = TriangleContent(1);
  const OBJPolygonMesh mesh(std::move(content));
  FaceSegmentInfo segment;
  ASSERT_EQ(mesh.FaceSegmentCount(), 1u);
  EXPECT_EQ(mesh.FaceSegmentAt(0, segment), kValueSpecified);
  EXPECT_EQ(segment.PolygonIndices().ToVector(), (std::vector<std::uint32_t>{0}));

  // Filled with 7, an index no segment here holds, so the check can tell an untouched parameter
  // from one that was cleared or given segment 0.
  FaceSegmentInfo untouched;
  PolygonIndexSet marker;
  marker.Add(7);
  untouched.SetPolygonIndexSet(marker);
  EXPECT_EQ(mesh.FaceSegmentAt(1, untouched), kValueNotSpecified);
  EXPECT_EQ(untouched.PolygonIndices().ToVector(), (std::vector<std::uint32_t>{7}));
}

// A name that is the identifier's tail is made again when asked for; every
// other one is kept as given.
TEST(OBJPolygonMeshTest, ObjectNameIsTheNameGivenWhateverItsIdentifier) {
  struct Case {
    const char* id;
    std::u16string name;
  };
  // The tail is what follows "Mesh.". "Mesh.left wheel" with the name "wheel" must not answer
  // "left wheel", and "Mesh.x" with an empty name must not answer "x". In the last case the tail
  // ends in a lone byte 0x80, which is not valid UTF-8; U+0080 would be the bytes C2 80, so that
  // name cannot be had by decoding the tail.
  const std::vector<Case> cases = {
      {"Mesh.body", u"body"},
      {"Mesh.left wheel", u"wheel"},
      {"Mesh.Caf\xc3\xa9", u"Caf\u00e9"},
      {"Mesh.x", u""},
      {"Mesh.", u""},
      {"body", u"body"},
      {"Mesh.long group name", u"long group name"},
      {"Mesh.a\x80", u"a\u0080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    OBJMeshContent content = TriangleContent(1);
    content.id = c.id;
    // Built from a null-terminated string, so a name in the table must not contain a null
    // character.
    content.name = UTF16String(c.name.c_str());
    const OBJPolygonMesh mesh(std::move(content));
    EXPECT_EQ(mesh.ObjectName().View(), std::u16string_view(c.name));
    EXPECT_EQ(mesh.ObjectId().Str(), c.id);
  }
}

TEST(OBJPolygonMeshTest, PolygonStyleIndexAnswersOnlyForAnEntryThatNamesASet) {
  struct Case {
    const char* label;
    std::vector<std::uint32_t> entries;
    bool withSets;
    std::uint32_t polygon;
    IsValueSpecifiedEnum expected;
    std::uint32_t index;
  };
  // An entry is looked up by polygon and then has to name one of the two style sets. With entries
  // 0, 1, kNoStyle, polygon 1 gives set 1 and polygon 2 gives none; an entry of 2 is already past
  // the sets. For the entries 1, 1 polygon 2 has no entry although the mesh has three polygons, so
  // a value kept once must still remember how many entries it stands for.
  const std::vector<Case> cases = {
      {"first set", {0, 1, OBJMeshContent::kNoStyle}, true, 0, kValueSpecified, 0},
      {"second set", {0, 1, OBJMeshContent::kNoStyle}, true, 1, kValueSpecified, 1},
      {"no style", {0, 1, OBJMeshContent::kNoStyle}, true, 2, kValueNotSpecified, 99},
      {"past the entries", {0, 1, OBJMeshContent::kNoStyle}, true, 3, kValueNotSpecified, 99},
      {"entry past the sets", {2, 0, 0}, true, 0, kValueNotSpecified, 99},
      {"no entries", {}, true, 0, kValueNotSpecified, 99},
      {"no sets", {0, 0, 0}, false, 0, kValueNotSpecified, 99},
      // One entry for every polygon with one, kept once.
      {"same entry", {1, 1}, true, 1, kValueSpecified, 1},
      {"past the same entries", {1, 1}, true, 2, kValueNotSpecified, 99},
      {"the same no style", {OBJMeshContent::kNoStyle, OBJMeshContent::kNoStyle}, true, 0, kValueNotSpecified, 99},
      {"the same entry past the sets", {2, 2, 2}, true, 2, kValueNotSpecified, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OBJMeshContent content = TriangleContent(3);
    content.polygonStyleIndices.assign(c.entries.begin(), c.entries.end());
    // The entries stay while the sets go, so an entry of 0 then names nothing.
    if (!c.withSets) content.styleSets = IdSetSet();
    const OBJPolygonMesh mesh(std::move(content));
    // No case has a set 99, so finding it afterwards shows that the call did not write.
    std::uint32_t index = 99;
    EXPECT_EQ(mesh.PolygonStyleIndex(c.polygon, index), c.expected);
    EXPECT_EQ(index, c.index);
  }
}

TEST(OBJPolygonMeshTest, PolygonStylesCopiesTheSetsOrAnswersNotSpecified) {
  OBJMeshContent content = TriangleContent(1);
  const OBJPolygonMesh mesh(std::move(content));
  IdSetSet sets;
  ASSERT_EQ(mesh.PolygonStyles(sets), kValueSpecified);
  ASSERT_EQ(sets.Size(), 2u);
  // The second set comes back second; the indices from PolygonStyleIndex rely on this order.
  EXPECT_EQ(sets.At(1), Ids({"wood"}));

  OBJMeshContent none;
  const OBJPolygonMesh empty(std::move(none));
  IdSetSet untouched;
  // One set is put in beforehand, so that emptying the parameter would be noticed as well as
  // filling it.
  untouched.AddWithoutUniquenessCheck(Ids({"kept"}));
  EXPECT_EQ(empty.PolygonStyles(untouched), kValueNotSpecified);
  EXPECT_EQ(untouched.Size(), 1u);
}

TEST(OBJPolygonMeshTest, MeshWithoutFacesAnswersZeroCountsAndAllTriangles) {
  OBJMeshContent content;
  // With no polygons to judge by, the answer has to come from this value.
  content.allTriangles = 1;
  const OBJPolygonMesh mesh(std::move(content));
  EXPECT_EQ(mesh.VertexCount(), 0u);
  EXPECT_EQ(mesh.NormalCount(), 0u);
  EXPECT_EQ(mesh.TextureVertexSetCount(), 0u);
  EXPECT_EQ(mesh.PolygonCount(), 0u);
  EXPECT_EQ(mesh.FaceSegmentCount(), 0u);
  EXPECT_EQ(mesh.AllTriangles(), 1u);
}

TEST(OBJPolygonMeshTest, LengthUnitIsAlwaysSpecifiedAndDisplayLengthUnitAgrees) {
  // An unknown unit still counts as specified, and a number like 77 passes through unchanged
  // instead of being replaced.
  for (const UnitTypeEnum unit : {kUnitUnknown, kUnitInch, static_cast<UnitTypeEnum>(77)}) {
    SCOPED_TRACE(unit);
    OBJMeshContent content;
    content.unit = unit;
    const OBJPolygonMesh mesh(std::move(content));
    // Foot is none of the units tried, so an out parameter that was not written fails the
    // comparison.
    UnitTypeEnum length = kUnitFoot;
    UnitTypeEnum display = kUnitFoot;
    EXPECT_EQ(mesh.LengthUnit(length), kValueSpecified);
    EXPECT_EQ(mesh.DisplayLengthUnit(display), kValueSpecified);
    EXPECT_EQ(length, unit);
    EXPECT_EQ(display, unit);
  }
}

}  // namespace
}  // namespace Ovrin

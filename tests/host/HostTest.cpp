/*
 * Imports OBJ files through a producer and checks the tree of file, part and meshes that comes
 * back, with its styles, textures and messages. A test sets the fixture's options first; Import
 * then starts a producer on them with the fixture's event manager, and Get fetches objects by
 * identifiers read from a parent or known from the naming rules. The parameterized garden test
 * compares one model with a table of facts per hierarchy, while others write their input to a
 * temporary directory. The two large-file tests turn the whole tree into text and compare imports
 * at several thread budgets with one made at a budget of 1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/Color.h"
#include "framework/EditablePolygon.h"
#include "framework/Event.h"
#include "framework/EventManager.h"
#include "framework/GeneralException.h"
#include "framework/IFile.h"
#include "framework/IMaterialTexture.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/IRenderStyle.h"
#include "framework/TextureVertexSet2D.h"
#include "framework/UnicodeConversion.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"
#include "tests/support/TemporaryDirectory.h"

namespace Ovrin {
namespace {

namespace fs = std::filesystem;
using Indices = std::vector<std::uint32_t>;
using Ids = std::vector<std::string>;

// The macro has to expand to a string literal, since "/host" is joined to it by literal
// concatenation.
const std::string kDataDir = OVRIN_TEST_DATA_DIR "/host";
const char* const kMissingImage = "Texture referencing image is not existed.";

// Also used for names whose bytes are not UTF-8: the Latin-1 test expects ToUTF8 to give the very
// same bytes back for the image path.
UTF16String PathOf(const fs::path& file) { return UTF16String::FromUTF8(file.string()); }

// A host: its event manager records every message it receives.
class Host : public ::testing::Test {
 protected:
  // The listener holds a pointer to the fixture and appends to messages, so messages grows during
  // any call that reports, image queries after the import included.
  Host() {
    events.AddListener([this](const Event& event) { messages.push_back(event.Message().Str()); });
  }

  // The producer gets the address of the options member, so a test sets hierarchy, unit and thread
  // budget before it calls this. The fixture's options and event manager outlive the producer,
  // which is a local of the test body.
  std::unique_ptr<OBJProducer> Import(const UTF16String& path) {
    auto producer = std::make_unique<OBJProducer>(path, &options);
    producer->BeginProcess(IdSet(), nullptr, &events);
    return producer;
  }
  // The reference belongs to the producer, not to the caller, and is good only while the producer
  // lives and the object has not been disposed.
  template <typename T>
  T& Get(OBJProducer& producer, const UTF8String& id) {
    // The cast gives null both when Load finds nothing and when the object is of another type, so
    // one check covers the two. It throws because an ASSERT macro cannot be used in a function
    // that returns a value; GoogleTest reports the exception as a failure of the test.
    T* object = dynamic_cast<T*>(producer.Load(id));
    if (object == nullptr) throw std::runtime_error("no such object: " + id.Str());
    return *object;
  }

  OBJProducerOptions options;
  EventManager events;
  std::vector<std::string> messages;
};

// A fresh directory of the test's own, removed afterwards.
class HostWithFiles : public Host {
 protected:
  HostWithFiles() : directory(temporary.Path()) {}

  // Has to stay declared ahead of directory, which the constructor initializes from its path;
  // members are built in order of declaration.
  TestSupport::TemporaryDirectory temporary;
  fs::path directory;
};

// Walks the life of a producer in order: import, load, dispose, end, destroy. The root's
// identifier keeps the extension while its name drops it, and once disposed the identifier loads
// as null.
TEST_F(Host, ImportsAnExistingFileAndReleasesIt) {
  auto producer = Import(UTF16String::FromUTF8(kDataDir + "/garden.obj"));
  const RootId root = producer->RootObjectId();
  EXPECT_EQ(root.Id(), UTF8String("garden.obj"));
  auto& file = Get<IFile>(*producer, root.Id());
  EXPECT_EQ(file.ObjectName(), UTF16String(u"garden"));
  EXPECT_EQ(file.ChildCount(), 1u);
  producer->Dispose(root.Id());
  EXPECT_EQ(producer->Load(root.Id()), nullptr);
  producer->EndProcess();
  producer.reset();
}

// A wrong path is no error at import: the root still gets its lower-cased identifier and its name
// in the case given, and no message is sent. Only asking for a child that is not there throws.
TEST_F(Host, PathThatDoesNotExistGivesAChildlessFile) {
  auto producer = Import(UTF16String::FromUTF8(kDataDir + "/Nowhere.OBJ"));
  const RootId root = producer->RootObjectId();
  EXPECT_EQ(root.Id(), UTF8String("nowhere.obj"));
  auto& file = Get<IFile>(*producer, root.Id());
  EXPECT_EQ(file.ObjectName(), UTF16String(u"Nowhere"));
  EXPECT_EQ(file.ChildCount(), 0u);
  try {
    file.ChildIdAt(0);
    // Reached only if ChildIdAt returns. An exception of another type passes the handler below and
    // fails the test by itself.
    ADD_FAILURE() << "no exception";
  } catch (const GeneralException& e) {
    EXPECT_STREQ(e.what(), "Invalid index to child of OBJFile.");
  }
  producer->Dispose(root.Id());
  producer.reset();
  EXPECT_TRUE(messages.empty());
}

// Follows one name through the tree: the root and the part take the lower-cased file name, the
// whole-file mesh takes it as written, and the root's name keeps its case without the extension.
// For "Café.OBJ" these are "café.obj", "Part.café.obj", "Mesh.Café.OBJ" and "Café".
TEST_F(HostWithFiles, NonAsciiFileNamesGiveLowerCasedIdentifiersEndToEnd) {
  struct Case {
    std::string fileName;
    std::string fileId;
    std::u16string name;
  };
  // An accented Latin letter, a script without case, and a name mixing Latin and Cyrillic capitals
  // with a blank. The narrow literals are compared as UTF-8, so the source must be read and
  // compiled as UTF-8.
  const std::vector<Case> cases = {
      {"Café.OBJ", "café.obj", u"Café"},
      {"模型.obj", "模型.obj", u"模型"},
      {"ÆØÅ Модель.Obj", "æøå модель.obj", u"ÆØÅ Модель"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    const fs::path file = directory / c.fileName;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the import opens the file.
    std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    auto producer = Import(PathOf(file));
    EXPECT_EQ(producer->RootObjectId().Id(), UTF8String(c.fileId));
    auto& root = Get<IFile>(*producer, c.fileId);
    EXPECT_EQ(root.ObjectName(), UTF16String(c.name));
    // An assertion rather than an expectation, because the next lines ask for child 0 and would
    // throw on a childless file.
    ASSERT_EQ(root.ChildCount(), 1u);
    EXPECT_EQ(root.ChildIdAt(0).Id(), UTF8String("Part." + c.fileId));
    auto& part = Get<IPart>(*producer, root.ChildIdAt(0).Id());
    ASSERT_EQ(part.ChildCount(), 1u);
    // The whole-file mesh is named after the file as written.
    EXPECT_EQ(part.ChildIdAt(0).Id(), UTF8String("Mesh." + c.fileName));
    auto& mesh = Get<IPolygonMesh>(*producer, part.ChildIdAt(0).Id());
    EXPECT_EQ(mesh.ObjectName(), UTF16String::FromUTF8(c.fileName));
    EXPECT_EQ(mesh.PolygonCount(), 1u);
  }
}

// The round trip alone does not prove valid UTF-8, since foreign bytes can survive it too, as the
// image path in the next test shows; hence the second check on the bytes themselves.
bool IsUTF8(const std::string& bytes) {
  return UTF16String::FromUTF8(bytes).ToUTF8() == bytes && Unicode::IsValidUTF8(bytes);
}

// An archive written on Windows, unpacked on Linux: the folder, the file,
// the library and every name in them are Windows-1252 bytes; the image is
// found whether its file name stayed in those bytes or was converted to UTF-8.
TEST_F(HostWithFiles, Latin1PathAndNamesImportReadably) {
  // The library below spells the image with the single byte E6 in both passes; only the name on
  // disk changes, to the two bytes C3 A6 in the second.
  for (const std::string imageFile : {"d\xE6k.png", "d\xC3\xA6k.png"}) {
    SCOPED_TRACE(imageFile);
    // The literal is split because "b" and "e" are hexadecimal digits: written as one, the escape
    // would run on past F6 and swallow them.
    const fs::path folder = directory /
                            "m\xF6"
                            "bel";
    // Clears the image of the pass before. Otherwise the second pass would find the file in the
    // old spelling as well and prove nothing about the converted one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "Terr\xE6n.obj";
    std::ofstream(file) << "mtllib terr\xE6n.mtl\n"
                           "o Bj\xF6rn\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                           "g Terraind\xE6k\nusemtl Terraind\xE6k\nf 1 2 3\n";
    std::ofstream(folder / "terr\xE6n.mtl") << "newmtl Terraind\xE6k\nKd 0 1 0\nmap_Kd d\xE6k.png\n";
    std::ofstream(folder / imageFile) << "\x89PNG";

    // Makes the mesh take its identifier and name from the group, so that a name from inside the
    // file is checked and not just the file name.
    options.SetRespectHierarchy(OBJProducerOptions::kGroupHierarchy);
    auto producer = Import(PathOf(file));
    // Byte E6 is U+00E6 in Windows-1252 and C3 A6 in UTF-8. The capital T is lowered in the
    // identifier but stays in the object names checked below.
    const std::string fileId = "terr\xC3\xA6n.obj";
    EXPECT_EQ(producer->RootObjectId().Id(), UTF8String(fileId));
    auto& root = Get<IFile>(*producer, fileId);
    EXPECT_EQ(root.ObjectName(), UTF16String(u"Terr\u00E6n"));
    ASSERT_EQ(root.ChildCount(), 1u);
    auto& part = Get<IPart>(*producer, root.ChildIdAt(0).Id());
    EXPECT_EQ(part.ObjectId().Str(), "Part." + fileId);
    EXPECT_EQ(part.ObjectName(), UTF16String(u"Terr\u00E6n"));
    ASSERT_EQ(part.ChildCount(), 1u);
    auto& mesh = Get<IPolygonMesh>(*producer, part.ChildIdAt(0).Id());
    EXPECT_EQ(mesh.ObjectId().Str(), "Mesh.Terraind\xC3\xA6k");
    EXPECT_EQ(mesh.ObjectName(), UTF16String(u"Terraind\u00E6k"));
    ASSERT_EQ(mesh.PolygonCount(), 1u);

    const IdSet styles = root.StyleSet();
    ASSERT_EQ(styles.Size(), 1u);
    EXPECT_EQ(styles.At(0).Str(), "Terraind\xC3\xA6k");
    auto& style = Get<IRenderStyle>(*producer, styles.At(0));
    EXPECT_EQ(style.ObjectName(), UTF16String(u"Terraind\u00E6k"));
    UTF8String textureId;
    ASSERT_EQ(style.DiffuseTexture(textureId), kValueSpecified);
    // A texture's identifier is the style's identifier, an underscore and the image name from the
    // library, here with both halves converted to UTF-8.
    EXPECT_EQ(textureId.Str(), "Terraind\xC3\xA6k_d\xC3\xA6k.png");
    auto& texture = Get<IMaterialTexture>(*producer, textureId);
    EXPECT_EQ(texture.ObjectName(), UTF16String(u"d\u00E6k"));
    UTF16String imagePath;
    ASSERT_EQ(texture.ImagePath(imagePath), kValueSpecified);
    // The path the host opens: the folder's bytes and the image's as they are.
    EXPECT_EQ(imagePath.ToUTF8(), (folder / imageFile).string());
    // Identifiers must be valid UTF-8 even though the image path just checked holds the folder's
    // raw bytes: what names an object is converted, what opens a file is not.
    for (const std::string& id : {producer->RootObjectId().Id().Str(), part.ObjectId().Str(), mesh.ObjectId().Str(),
                                  styles.At(0).Str(), textureId.Str()}) {
      EXPECT_TRUE(IsUTF8(id)) << id;
    }
    // Neither the converted names nor the image query reports anything, which also confirms that
    // the image was found in this spelling.
    EXPECT_TRUE(messages.empty());
  }
}

// The style each polygon of the whole-file mesh names, "" for none.
Ids PolygonStylesOf(const IPolygonMesh& mesh) {
  IdSetSet sets;
  // The result goes unchecked because sets is read only for a polygon whose style index is
  // specified.
  mesh.PolygonStyles(sets);
  Ids styles;
  for (std::uint32_t p = 0; p < mesh.PolygonCount(); ++p) {
    std::uint32_t index = 0;
    // A polygon's style is reached in two steps: its index picks a set, and the set holds the
    // identifiers. The first identifier is taken as the polygon's style.
    styles.push_back(mesh.PolygonStyleIndex(p, index) == kValueSpecified ? sets.At(index).At(0).Str() : "");
  }
  return styles;
}

// Material names with blanks, as "newmtl" keeps them, selected by "usemtl"
// with the whole name; a name no library has selects by its first word.
TEST_F(HostWithFiles, UseMtlSelectsMaterialsWhoseNamesHoldBlanks) {
  // With only "red" in the library, "red # paint" falls back to its first word; with "red" and
  // "red paint" both there, the longer name wins; "blue paint" matches neither way and leaves the
  // face without a style. Runs of blanks and tabs count as one blank on both sides.
  const struct {
    const char* label;
    const char* library;
    const char* faces;
    // One entry per face, in file order, as PolygonStylesOf returns them.
    Ids styles;
  } cases[] = {
      {"BoxOfTwoMaterialsWithBlanks",
       "newmtl Material 1\nKd 1 0 0\nnewmtl Material 2\nKd 0 1 0\n",
       "usemtl Material 1\nf 1 2 3\nf 1 3 4\nusemtl Material 2\nf 1 2 4\n",
       {"Material 1", "Material 1", "Material 2"}},
      {"RunsOfBlanksInTheName",
       "newmtl name  with\tspaces\n",
       "usemtl  name with   spaces \nf 1 2 3\n",
       {"name with spaces"}},
      {"CommentAfterTheName", "newmtl red\n", "usemtl red # paint\nf 1 2 3\nusemtl red\nf 1 3 4\n", {"red", "red"}},
      {"WholeNameBeforeTheFirstWord", "newmtl red\nnewmtl red paint\n", "usemtl red paint\nf 1 2 3\n", {"red paint"}},
      {"NeitherNameKnown", "newmtl red\n", "usemtl blue paint\nf 1 2 3\n", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both files are overwritten in every case, so nothing of the case before remains. The
    // producer is local to the loop body and is gone by then.
    std::ofstream(directory / "box.mtl") << c.library;
    std::ofstream(directory / "box.obj") << "mtllib box.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n" << c.faces;
    auto producer = Import(PathOf(directory / "box.obj"));
    // The options are left at their defaults, under which all faces land in the one mesh named
    // after the file.
    auto& mesh = Get<IPolygonMesh>(*producer, "Mesh.box.obj");
    EXPECT_EQ(PolygonStylesOf(mesh), c.styles);
    for (const std::string& style : c.styles) {
      // An empty entry stands for no style, so there is no object to load for it.
      if (!style.empty()) {
        EXPECT_EQ(Get<IRenderStyle>(*producer, style).ObjectName(), UTF16String::FromUTF8(style));
      }
    }
  }
}

// A material named like the file, the part or a mesh: the tree object keeps
// its identifier, and the style and its texture take one with a suffix that
// every reference to them uses.
TEST_F(HostWithFiles, MaterialNamedLikeATreeObjectKeepsItsLooksUnderASuffix) {
  // The clashing names copy the identifiers exactly, case included: the file written is
  // "Crate.obj", so file and part are "crate.obj" and "Part.crate.obj", but the whole-file mesh is
  // "Mesh.Crate.obj".
  const struct {
    const char* label;
    OBJProducerOptions::HierarchyTypeEnum hierarchy;
    std::vector<std::pair<std::string, std::string>> styles;  // material name, style identifier
  } cases[] = {
      {"File", OBJProducerOptions::kNoHierarchy, {{"crate.obj", "crate.obj#2"}, {"paint", "paint"}}},
      {"Part", OBJProducerOptions::kNoHierarchy, {{"Part.crate.obj", "Part.crate.obj#2"}, {"paint", "paint"}}},
      {"WholeFileMesh", OBJProducerOptions::kNoHierarchy, {{"Mesh.Crate.obj", "Mesh.Crate.obj#2"}, {"paint", "paint"}}},
      // The suffix passes over one that another material's name holds.
      {"GroupMesh", OBJProducerOptions::kGroupHierarchy, {{"Mesh.lid", "Mesh.lid#3"}, {"Mesh.lid#2", "Mesh.lid#2"}}},
      {"ObjectMesh", OBJProducerOptions::kObjectHierarchy, {{"Mesh.box", "Mesh.box#2"}, {"paint", "paint"}}},
      // A group is no mesh of its own when the meshes are made per object.
      {"GroupUnderObjects", OBJProducerOptions::kObjectHierarchy, {{"Mesh.lid", "Mesh.lid"}, {"paint", "paint"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto& [first, firstId] = c.styles[0];
    const auto& [second, secondId] = c.styles[1];
    // Only the first material has an image, so the single texture identifier must be built on the
    // first style's identifier, suffix included: "crate.obj#2_wood.png" in the File case.
    std::ofstream(directory / "crate.mtl")
        << "newmtl " << first << "\nKd 1 0 0\nmap_Kd wood.png\nnewmtl " << second << "\nKd 0 1 0\n";
    std::ofstream(directory / "wood.png") << "\x89PNG";
    // The first material is used before the mesh of its name is made, and
    // after; the second between.
    std::ofstream(directory / "Crate.obj")
        << "mtllib crate.mtl\no box\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
        << "g base\nusemtl " << first << "\nf 1 2 3\n"
        << "g lid\nusemtl " << second << "\nf 1 2 3\nusemtl " << first << "\nf 1 3 2\n";
    options.SetRespectHierarchy(c.hierarchy);
    auto producer = Import(PathOf(directory / "Crate.obj"));
    auto& file = Get<IFile>(*producer, "crate.obj");
    ASSERT_EQ(file.ChildCount(), 1u);
    auto& part = Get<IPart>(*producer, file.ChildIdAt(0).Id());
    EXPECT_EQ(part.ObjectId(), UTF8String("Part.crate.obj"));
    // Collected over every mesh, since the group hierarchy spreads the faces over "base" and
    // "lid". A face still naming the unsuffixed identifier, or none, would add an entry and break
    // the comparison.
    std::set<std::string> used;
    for (std::uint64_t m = 0; m < part.ChildCount(); ++m) {
      for (const std::string& style : PolygonStylesOf(Get<IPolygonMesh>(*producer, part.ChildIdAt(m).Id()))) {
        used.insert(style);
      }
    }
    EXPECT_EQ(used, (std::set<std::string>{firstId, secondId}));
    // Here the order counts, unlike in the set above: first, then second, which is both their
    // order in the library and that of first use.
    EXPECT_EQ(file.StyleSet().Ids(), (std::vector<UTF8String>{firstId, secondId}));

    auto& style = Get<IRenderStyle>(*producer, firstId);
    // The suffix belongs to the identifier alone; the style still shows the material's name as the
    // library has it.
    EXPECT_EQ(style.ObjectName(), UTF16String::FromUTF8(first));
    Color color;
    ASSERT_EQ(style.DiffuseColor(color), kValueSpecified);
    UTF8String textureId;
    ASSERT_EQ(style.DiffuseTexture(textureId), kValueSpecified);
    EXPECT_EQ(textureId, UTF8String(firstId + "_wood.png"));
    EXPECT_EQ(file.TextureSet().Ids(), (std::vector<UTF8String>{textureId}));
    UTF16String image;
    EXPECT_EQ(Get<IMaterialTexture>(*producer, textureId).ImagePath(image), kValueSpecified);
    EXPECT_EQ(Get<IRenderStyle>(*producer, secondId).ObjectName(), UTF16String::FromUTF8(second));
  }
}

// What one mesh of the garden model must answer, worked out from the file.
struct MeshFacts {
  std::string id;
  std::string name;
  std::uint32_t vertices;
  std::uint32_t normals;
  std::uint32_t textureVertices;  // in the one set; 0: no set
  // Zero-based indices into the mesh's own vertex list, one inner list per polygon. The lists for
  // normals and texture vertices below follow the same pattern, with an empty inner list for a
  // polygon that has none.
  std::vector<Indices> polygonVertices;
  std::vector<Indices> polygonNormals;
  std::vector<Indices> polygonTextures;
  // 1 when every polygon of the mesh is a triangle, 0 as soon as one is not.
  std::uint32_t allTriangles;
  // Polygon indices of each face segment. Only the object hierarchy has them here: the bench's {0}
  // and {1, 2} are the faces that form "seat" and "legs" under the group hierarchy.
  std::vector<Indices> segments;
  std::vector<std::string> styles;  // per polygon; "" for none
};

struct HierarchyCase {
  // Also the suffix of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* label;
  OBJProducerOptions::HierarchyTypeEnum hierarchy;
  std::vector<MeshFacts> meshes;
};

// Lets GoogleTest print a failing parameter by its label instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const HierarchyCase& c) { return out << c.label; }

// The same five faces in three arrangements. Per group or object, vertices are renumbered in order
// of first use: the whole file's {0, 1, 5} and {0, 5, 4} become {0, 1, 2} and {0, 2, 3} in "legs",
// and {0, 1, 4} and {0, 4, 5} in "bench", where the quad has already taken 0 to 3.
const std::vector<HierarchyCase> kGardenCases = {
    {"WholeFile",
     OBJProducerOptions::kNoHierarchy,
     {{"Mesh.garden.obj",
       "garden.obj",
       9,
       2,
       4,
       {{0, 1, 2, 3}, {0, 1, 5}, {0, 5, 4}, {6, 7, 8}, {6, 8, 7}},
       {{0, 0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {}, {}},
       {{0, 1, 2, 3}, {}, {}, {0, 1, 2}, {}},
       0,
       {},
       {"oak", "iron", "iron", "brass", ""}}}},
    {"Groups",
     OBJProducerOptions::kGroupHierarchy,
     {{"Mesh.seat", "seat", 4, 1, 4, {{0, 1, 2, 3}}, {{0, 0, 0, 0}}, {{0, 1, 2, 3}}, 0, {}, {"oak"}},
      {"Mesh.legs", "legs", 4, 1, 0, {{0, 1, 2}, {0, 2, 3}}, {{0, 0, 0}, {0, 0, 0}}, {{}, {}}, 1, {}, {"iron", "iron"}},
      {"Mesh.post", "post", 3, 0, 3, {{0, 1, 2}, {0, 2, 1}}, {{}, {}}, {{0, 1, 2}, {}}, 1, {}, {"brass", ""}}}},
    {"Objects",
     OBJProducerOptions::kObjectHierarchy,
     {{"Mesh.bench",
       "bench",
       6,
       2,
       4,
       {{0, 1, 2, 3}, {0, 1, 4}, {0, 4, 5}},
       {{0, 0, 0, 0}, {1, 1, 1}, {1, 1, 1}},
       {{0, 1, 2, 3}, {}, {}},
       0,
       {{0}, {1, 2}},
       {"oak", "iron", "iron"}},
      {"Mesh.lamp", "lamp", 3, 0, 3, {{0, 1, 2}, {0, 2, 1}}, {{}, {}}, {{0, 1, 2}, {}}, 1, {{0, 1}}, {"brass", ""}}}},
};

class HostGarden : public Host, public ::testing::WithParamInterface<HierarchyCase> {};

// The braces pick the constructor that takes a range, as pointers cannot convert to index values.
Indices VertexIndicesOf(const EditablePolygon& p) { return {p.VertexIndices(), p.VertexIndices() + p.VertexCount()}; }
// Normals have one index per corner, so the vertex count is the length here as well; a polygon
// without normals gives an empty list, which matches the {} in the table.
Indices NormalIndicesOf(const EditablePolygon& p) {
  return p.HasNormals() ? Indices(p.NormalIndices(), p.NormalIndices() + p.VertexCount()) : Indices();
}
Indices TextureIndicesOf(const EditablePolygon& p) {
  return p.HasTextureVertices() ? Indices(p.TextureVertexIndices(), p.TextureVertexIndices() + p.VertexCount())
                                : Indices();
}

// Checks run from the root down, and each count is asserted before it bounds an index into the
// table or into the mesh. The styles and textures checked at the end are the same for each
// hierarchy.
TEST_P(HostGarden, TreeAnswersEveryQueryAsTheFileSays) {
  const HierarchyCase& c = GetParam();
  options.SetRespectHierarchy(c.hierarchy);
  options.SetUnitType(kUnitCentimeter);
  auto producer = Import(UTF16String::FromUTF8(kDataDir + "/garden.obj"));

  auto& file = Get<IFile>(*producer, producer->RootObjectId().Id());
  ASSERT_EQ(file.ChildCount(), 1u);
  Ids styleIds;
  // Kept in a named variable so that the set outlives the loop over its identifiers; a temporary
  // in the loop header could be gone before the first step.
  const IdSet styles = file.StyleSet();
  for (const auto& id : styles.Ids()) styleIds.push_back(id.Str());
  EXPECT_EQ(styleIds, (Ids{"oak", "iron", "brass"}));
  Ids textureIds;
  const IdSet textures = file.TextureSet();
  for (const auto& id : textures.Ids()) textureIds.push_back(id.Str());
  // Two textures for three styles, as iron has no image. The backslash of the library's path stays
  // in the identifier; the doubled one is just the C++ escape.
  EXPECT_EQ(textureIds, (Ids{"oak_oak.png", "brass_textures\\brass.jpg"}));

  auto& part = Get<IPart>(*producer, file.ChildIdAt(0).Id());
  EXPECT_EQ(part.ObjectId(), UTF8String("Part.garden.obj"));
  EXPECT_EQ(part.ObjectName(), UTF16String(u"garden"));
  ASSERT_EQ(part.ChildCount(), c.meshes.size());
  for (std::uint64_t m = 0; m < part.ChildCount(); ++m) {
    const MeshFacts& facts = c.meshes[m];
    SCOPED_TRACE(facts.id);
    EXPECT_EQ(part.ChildIdAt(m).Id(), UTF8String(facts.id));
    auto& mesh = Get<IPolygonMesh>(*producer, part.ChildIdAt(m).Id());
    EXPECT_EQ(mesh.ObjectName(), UTF16String::FromUTF8(facts.name));
    EXPECT_EQ(mesh.VertexCount(), facts.vertices);
    EXPECT_EQ(mesh.NormalCount(), facts.normals);
    if (facts.textureVertices == 0) {
      EXPECT_EQ(mesh.TextureVertexSetCount(), 0u);
    } else {
      ASSERT_EQ(mesh.TextureVertexSetCount(), 1u);
      EXPECT_EQ(mesh.TextureVertexSetAt(0)->VertexCount(), facts.textureVertices);
    }
    EXPECT_EQ(mesh.AllTriangles(), facts.allTriangles);
    UnitTypeEnum unit = kUnitUnknown;
    // Specified because the test set a unit in the options before the import.
    EXPECT_EQ(mesh.LengthUnit(unit), kValueSpecified);
    EXPECT_EQ(unit, kUnitCentimeter);

    ASSERT_EQ(mesh.PolygonCount(), facts.polygonVertices.size());
    IdSetSet styleSets;
    const bool hasStyles = mesh.PolygonStyles(styleSets) == kValueSpecified;
    for (std::uint32_t p = 0; p < mesh.PolygonCount(); ++p) {
      SCOPED_TRACE(p);
      const EditablePolygon* polygon = nullptr;
      ASSERT_EQ(mesh.PolygonAt(p, polygon), kValueSpecified);
      EXPECT_EQ(VertexIndicesOf(*polygon), facts.polygonVertices[p]);
      EXPECT_EQ(NormalIndicesOf(*polygon), facts.polygonNormals[p]);
      EXPECT_EQ(TextureIndicesOf(*polygon), facts.polygonTextures[p]);
      std::uint32_t styleIndex = 0;
      // A mesh may mix polygons with and without a style, so an unstyled one has to answer for
      // itself even when the mesh has style sets.
      if (facts.styles[p].empty()) {
        EXPECT_EQ(mesh.PolygonStyleIndex(p, styleIndex), kValueNotSpecified);
      } else {
        ASSERT_TRUE(hasStyles);
        ASSERT_EQ(mesh.PolygonStyleIndex(p, styleIndex), kValueSpecified);
        // The index's own value is not fixed by the test; what counts is that the set it picks
        // holds one identifier, the expected one.
        ASSERT_EQ(styleSets.At(styleIndex).Size(), 1u);
        EXPECT_EQ(styleSets.At(styleIndex).At(0), UTF8String(facts.styles[p]));
      }
    }
    ASSERT_EQ(mesh.FaceSegmentCount(), facts.segments.size());
    for (std::uint32_t s = 0; s < mesh.FaceSegmentCount(); ++s) {
      FaceSegmentInfo segment;
      ASSERT_EQ(mesh.FaceSegmentAt(s, segment), kValueSpecified);
      // The indices count polygons within this mesh, not within the file.
      EXPECT_EQ(segment.PolygonIndices().ToVector(), facts.segments[s]);
    }
  }

  auto& oak = Get<IRenderStyle>(*producer, "oak");
  Color color;
  ASSERT_EQ(oak.DiffuseColor(color), kValueSpecified);
  // The expected color is built by the same setter, so the comparison does not depend on how Color
  // stores its fractions.
  EXPECT_EQ(color, [] {
    Color expected;
    expected.SetFractionalRGB(0.5, 0.25, 0.125);
    return expected;
  }());
  UTF8String textureId;
  ASSERT_EQ(oak.DiffuseTexture(textureId), kValueSpecified);
  EXPECT_EQ(textureId, UTF8String("oak_oak.png"));

  auto& iron = Get<IRenderStyle>(*producer, "iron");
  double value = 0;
  ASSERT_EQ(iron.Shininess(value), kValueSpecified);
  // 0.2 has no exact binary form, so a few units in the last place are allowed; 0.5 below is exact
  // and is compared as such.
  EXPECT_DOUBLE_EQ(value, 0.2);
  ASSERT_EQ(iron.Opacity(value), kValueSpecified);
  EXPECT_EQ(value, 0.5);
  EXPECT_EQ(iron.DiffuseTexture(textureId), kValueNotSpecified);

  auto& brass = Get<IRenderStyle>(*producer, "brass");
  ASSERT_EQ(brass.DiffuseTexture(textureId), kValueSpecified);
  EXPECT_EQ(textureId, UTF8String("brass_textures\\brass.jpg"));
  // An identifier without an object gives null, not an exception.
  EXPECT_EQ(producer->Load("ghost"), nullptr);

  auto& oakTexture = Get<IMaterialTexture>(*producer, "oak_oak.png");
  EXPECT_EQ(oakTexture.ObjectName(), UTF16String(u"oak"));
  ImageTypeEnum type = kImageTypeUnknown;
  ASSERT_EQ(oakTexture.ImageType(type), kValueSpecified);
  EXPECT_EQ(type, kImageTypePNG);
  auto& brassTexture = Get<IMaterialTexture>(*producer, "brass_textures\\brass.jpg");
  // The type is answered although this image is the one the next test finds missing, so it does
  // not depend on the file being there.
  ASSERT_EQ(brassTexture.ImageType(type), kValueSpecified);
  EXPECT_EQ(type, kImageTypeJPEG);
  // Walking the tree reports nothing; only image queries do.
  EXPECT_TRUE(messages.empty());
}

// The generator names each run after its label, as in ".../WholeFile", instead of a bare number.
INSTANTIATE_TEST_SUITE_P(EachHierarchy, HostGarden, ::testing::ValuesIn(kGardenCases),
                         [](const auto& param) { return std::string(param.param.label); });

// A missing image is no failure of the import: the style and its texture load as usual, and the
// message comes with each ImagePath call, once per call and without being remembered.
TEST_F(Host, MissingImageIsReportedAtEachQueryAndAnExistingOneAnswersItsPath) {
  auto producer = Import(UTF16String::FromUTF8(kDataDir + "/garden.obj"));
  auto& brass = Get<IMaterialTexture>(*producer, "brass_textures\\brass.jpg");
  auto& oak = Get<IMaterialTexture>(*producer, "oak_oak.png");

  UTF16String path(u"untouched");
  EXPECT_EQ(brass.ImagePath(path), kValueNotSpecified);
  // A query that answers "not specified" leaves the caller's value alone.
  EXPECT_EQ(path, UTF16String(u"untouched"));
  EXPECT_EQ(messages, (Ids{kMissingImage}));
  EXPECT_EQ(brass.ImagePath(path), kValueNotSpecified);
  EXPECT_EQ(messages, (Ids{kMissingImage, kMissingImage}));

  ASSERT_EQ(oak.ImagePath(path), kValueSpecified);
  EXPECT_EQ(path, UTF16String::FromUTF8(kDataDir + "/oak.png"));
  EXPECT_EQ(messages.size(), 2u);
}

// Everything the tree answers about its meshes and their styles, as text.
std::string DescribeTree(OBJProducer& producer) {
  std::ostringstream out;
  // 17 significant digits tell any two different doubles apart, so equal text means equal
  // coordinates.
  out.precision(17);
  auto* file = dynamic_cast<IFile*>(producer.Load(producer.RootObjectId().Id()));
  // Two failed imports would give equal text, but the callers first assert that the one-thread
  // text exceeds 1 MiB, which this cannot meet.
  if (file == nullptr) return "no file";
  out << file->ObjectId().Str() << " " << file->ChildCount() << "\n";
  // In the order they were made.
  for (const IdSet& set : {file->StyleSet(), file->TextureSet()}) {
    for (const UTF8String& id : set.Ids()) out << id.Str() << ",";
  }
  out << "\n";
  // Gathers the styles the polygons use, without duplicates and sorted, so that the last part of
  // the text loads each of them once.
  std::set<std::string> styleIds;
  for (std::uint64_t f = 0; f < file->ChildCount(); ++f) {
    auto* part = dynamic_cast<IPart*>(producer.Load(file->ChildIdAt(f).Id()));
    if (part == nullptr) continue;
    out << part->ObjectId().Str() << " " << part->ChildCount() << "\n";
    for (std::uint64_t m = 0; m < part->ChildCount(); ++m) {
      auto* mesh = dynamic_cast<IPolygonMesh*>(producer.Load(part->ChildIdAt(m).Id()));
      if (mesh == nullptr) continue;
      out << "mesh " << mesh->ObjectId().Str() << " " << mesh->ObjectName().ToUTF8() << " " << mesh->AllTriangles()
          << "\n";
      for (std::uint32_t v = 0; v < mesh->VertexCount(); ++v) {
        const PolygonVertex p = mesh->VertexAt(v);
        out << p.X() << " " << p.Y() << " " << p.Z() << ",";
      }
      for (std::uint32_t n = 0; n < mesh->NormalCount(); ++n) out << mesh->NormalAt(n).Z() << ",";
      for (std::uint32_t t = 0; t < mesh->TextureVertexSetCount(); ++t) {
        const TextureVertexSet2D& set = *mesh->TextureVertexSetAt(t);
        for (std::uint32_t i = 0; i < set.VertexCount(); ++i)
          out << set.VertexAt(i).U() << " " << set.VertexAt(i).V() << ",";
      }
      out << "\n";
      for (std::uint32_t i = 0; i < mesh->PolygonCount(); ++i) {
        const EditablePolygon* polygon = nullptr;
        mesh->PolygonAt(i, polygon);
        for (const auto& indices : {VertexIndicesOf(*polygon), NormalIndicesOf(*polygon), TextureIndicesOf(*polygon)}) {
          // Each list ends in a slash even when empty, so a triangle without normals or texture
          // vertices reads "0 1 2 ///" and indices cannot pass from one list to the next unseen.
          for (const std::uint32_t index : indices) out << index << " ";
          out << "/";
        }
        // Starts at 0 for each polygon, so that the index of the polygon before is not printed
        // when this one has none.
        std::uint32_t style = 0;
        out << mesh->PolygonStyleIndex(i, style) << ":" << style << ";";
      }
      IdSetSet styles;
      out << "\nstyles " << mesh->PolygonStyles(styles);
      for (std::size_t i = 0; i < styles.Size(); ++i) {
        for (const UTF8String& id : styles.At(i).Ids()) {
          out << " " << id.Str();
          styleIds.insert(id.Str());
        }
      }
      out << "\nsegments";
      FaceSegmentInfo segment;
      // Runs until the first index that has no segment instead of asking for the count, so it
      // relies on FaceSegmentAt answering anything but kValueSpecified there.
      for (std::uint32_t i = 0; mesh->FaceSegmentAt(i, segment) == kValueSpecified; ++i) {
        for (const std::uint32_t polygon : segment.PolygonIndices().ToVector()) out << " " << polygon;
        out << ";";
      }
      out << "\n";
    }
  }
  for (const std::string& id : styleIds) {
    auto* style = dynamic_cast<IRenderStyle*>(producer.Load(UTF8String(id)));
    UTF8String texture;
    out << id << " " << (style != nullptr) << " " << (style != nullptr ? style->DiffuseTexture(texture) : 0) << " "
        << texture.Str() << "\n";
  }
  return out.str();
}

// A file large enough to be read in chunks and assembled in ranges gives the
// tree of the one-thread import at every thread budget, under each hierarchy.
TEST_F(HostWithFiles, LargeFileGivesTheSameTreeAtEveryThreadBudget) {
  std::ofstream(directory / "paint.mtl") << "newmtl red\nKd 1 0 0\nnewmtl wood\nKd 0.5 0.3 0\nmap_Kd planks.png\n";
  std::ostringstream obj;
  obj << "mtllib paint.mtl\n";
  for (int i = 0; i < 40000; ++i) {
    obj << "v " << i % 97 << " " << i / 97 << " " << i * 0.001 << "\nvn 0 0 1\nvt " << i % 13 * 0.1 << " 0.5\n";
    // Names come back later in the file: vertices 0 and 5000 both open "part0", and the three
    // group names recur too, so the faces of one name are spread over distant stretches of the
    // text.
    if (i % 5000 == 0) obj << "o part" << i / 10000 << "\ng side" << i % 3 << "\n";
    // Cycles through red at 0, wood at 3000 and ghost at 6000, then red again at 9000. No library
    // defines ghost.
    if (i % 3000 == 0) obj << "usemtl " << (i % 9000 == 0 ? "red" : i % 9000 == 3000 ? "wood" : "ghost") << "\n";
    // From the fourth vertex on, so that -4 always has a vertex to reach.
    if (i >= 3) {
      // The first face counts back from the newest elements and is a quad at every seventh vertex.
      // The second uses absolute indices and mixes its corners: one with a normal, one bare, one
      // with a texture vertex.
      obj << "f -1/-1/-1 -2/-2/-2 -3/-3/-3" << (i % 7 == 0 ? " -4/-4/-4" : "") << "\n";
      obj << "f " << i << "//" << i << " " << i - 1 << " " << i - 2 << "/" << i - 2 << "\n";
    }
  }
  const fs::path file = directory / "large.obj";
  // Binary mode keeps the line ends as written, so the size is the same on each platform.
  std::ofstream(file, std::ios::binary) << obj.str();
  // Guards the premise of the test: smaller input might no longer be split and would pass without
  // testing anything.
  ASSERT_GT(fs::file_size(file), std::uintmax_t{2} << 20);
  for (const auto hierarchy :
       {OBJProducerOptions::kNoHierarchy, OBJProducerOptions::kGroupHierarchy, OBJProducerOptions::kObjectHierarchy}) {
    options.SetRespectHierarchy(hierarchy);
    options.SetThreadBudget(1);
    // The producer is a temporary that lives to the end of this statement, long enough for
    // DescribeTree to walk it.
    const std::string alone = DescribeTree(*Import(PathOf(file)));
    ASSERT_GT(alone.size(), std::size_t{1} << 20);
    for (const std::uint32_t budget : {2u, 3u, 0u}) {
      SCOPED_TRACE("hierarchy " + std::to_string(hierarchy) + ", budget " + std::to_string(budget));
      options.SetThreadBudget(budget);
      // Compares with == inside EXPECT_TRUE because EXPECT_EQ would print both texts, each over 1
      // MiB, on a failure.
      EXPECT_TRUE(alone == DescribeTree(*Import(PathOf(file))));
    }
  }
}

// A file that is one object, or one group, large enough for its mesh to be
// made over ranges of its faces gives the tree of the one-thread import:
// relative and out-of-range indices, repeated corners, faces without normals
// and runs of materials.
TEST_F(HostWithFiles, OneLargeObjectOrGroupGivesTheSameTreeAtEveryThreadBudget) {
  std::ofstream(directory / "paint.mtl") << "newmtl red\nKd 1 0 0\nnewmtl wood\nKd 0.5 0.3 0\nmap_Kd planks.png\n";
  // The object of groups is one mesh of many runs of faces.
  for (const std::string head : {"o whole", "g whole", "o groups"}) {
    std::ostringstream obj;
    obj << "mtllib paint.mtl\n" << head << "\n";
    for (int i = 0; i < 70000; ++i) {
      obj << "v " << i % 97 << " " << i / 97 << " " << i * 0.001 << "\n";
      // 20 group names over 78 openings: band0 starts at vertex 0 and returns at 18000, so a
      // group's faces form several separate runs.
      if (head == "o groups" && i % 900 == 0) obj << "g band" << i / 900 % 20 << "\n";
      // Normals and texture vertices come with every second vertex only, so their numbering runs
      // at half the pace of the positions; that is why the faces below use i / 2 for a normal.
      if (i % 2 == 0) obj << "vn 0 0 1\nvt " << i % 13 * 0.1 << " 0.5\n";
      if (i % 2500 == 0) obj << "usemtl " << (i % 7500 == 0 ? "red" : i % 7500 == 2500 ? "wood" : "ghost") << "\n";
      if (i < 4) continue;
      // Positions far back and ahead of those just written, out of range at
      // times, so that first uses are spread over the faces.
      const int far = (i * 7919) % i + 1;
      // A multiple of 7 adds a corner and a multiple of 11 adds a bare one without texture or
      // normal; vertex 77 gets both, five corners with position -4 named twice.
      obj << "f -1/-1/-1 -2/-1/-1 -3/-2/-2" << (i % 7 == 0 ? " -4/-2/-2" : "") << (i % 11 == 0 ? " -4" : "") << "\n";
      // The first and the last corner name the same position, and at every multiple of 13 the
      // third corner is 90000, beyond the 70000 positions of the whole file.
      obj << "f " << far << " " << i - 1 << "//" << i / 2 << " " << (i % 13 == 0 ? 90000 : i - 3) << " " << far << "\n";
    }
    const fs::path file = directory / "whole.obj";
    std::ofstream(file, std::ios::binary) << obj.str();
    // The whole-file hierarchy is left out, as this test is about meshes made per group or per
    // object.
    for (const auto hierarchy : {OBJProducerOptions::kGroupHierarchy, OBJProducerOptions::kObjectHierarchy}) {
      options.SetRespectHierarchy(hierarchy);
      options.SetThreadBudget(1);
      const std::string alone = DescribeTree(*Import(PathOf(file)));
      ASSERT_GT(alone.size(), std::size_t{1} << 20);
      for (const std::uint32_t budget : {2u, 3u, 8u}) {
        SCOPED_TRACE(head + ", hierarchy " + std::to_string(hierarchy) + ", budget " + std::to_string(budget));
        options.SetThreadBudget(budget);
        EXPECT_TRUE(alone == DescribeTree(*Import(PathOf(file))));
      }
    }
  }
}

}  // namespace
}  // namespace Ovrin

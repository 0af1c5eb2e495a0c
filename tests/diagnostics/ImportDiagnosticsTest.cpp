/*
 * Imports small OBJ and MTL files and checks which diagnostics are reported, at which lines, and
 * that reporting them leaves the import itself unchanged. Import plays the host: it listens to the
 * events, walks from the file over its parts to the meshes, and returns everything as text in an
 * ImportRun, which the tests compare. The expected lists count lines in the fixture texts, so a
 * line put into a fixture shifts the numbers of those after it.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/DiagnosticLog.h"
#include "framework/DiagnosticEvent.h"
#include "framework/EditablePolygon.h"
#include "framework/EventManager.h"
#include "framework/FaceSegmentInfo.h"
#include "framework/IFile.h"
#include "framework/IMaterialTexture.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/TextureVertexSet2D.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"
#include "producer/WorkThreads.h"
#include "reader/ReaderTestFiles.h"

namespace Ovrin {
namespace {

using Hierarchy = OBJProducerOptions::HierarchyTypeEnum;
constexpr Hierarchy kHierarchies[] = {OBJProducerOptions::kNoHierarchy, OBJProducerOptions::kGroupHierarchy,
                                      OBJProducerOptions::kObjectHierarchy};

// Holds nothing but text, so two runs compare with == and a mismatch can be read in the test
// output. `diagnostics` and `messages` grow in step: messages[i] is the full text of
// diagnostics[i].
struct ImportRun {
  std::string model;                     // everything the host can query, in text
  std::vector<std::string> events;       // the events that are no diagnostics
  std::vector<std::string> diagnostics;  // code@line
  std::vector<std::string> messages;
};

// Writes the mesh in index order, so a changed order shows up as a difference as well as a changed
// value. Numbers go out with the stream's default of six significant digits; differences beyond
// that do not show.
void DescribeMesh(const IPolygonMesh& mesh, std::ostream& out) {
  out << "mesh " << mesh.ObjectId().Str() << " triangles " << mesh.AllTriangles() << "\n";
  for (std::uint32_t i = 0; i < mesh.VertexCount(); ++i) {
    const PolygonVertex v = mesh.VertexAt(i);
    out << " v " << v.X() << " " << v.Y() << " " << v.Z() << "\n";
  }
  for (std::uint32_t i = 0; i < mesh.NormalCount(); ++i) {
    const Normal n = mesh.NormalAt(i);
    out << " vn " << n.X() << " " << n.Y() << " " << n.Z() << "\n";
  }
  for (std::uint32_t s = 0; s < mesh.TextureVertexSetCount(); ++s) {
    const TextureVertexSet2D* set = mesh.TextureVertexSetAt(s);
    // A null set is passed over by the loop condition and leaves no line in the text.
    for (std::uint32_t i = 0; set != nullptr && i < set->VertexCount(); ++i) {
      out << " vt " << set->VertexAt(i).U() << " " << set->VertexAt(i).V() << "\n";
    }
  }
  for (std::uint32_t p = 0; p < mesh.PolygonCount(); ++p) {
    const EditablePolygon* polygon = nullptr;
    // A polygon that cannot be fetched gets no " f" entry, so losing one changes the text.
    if (mesh.PolygonAt(p, polygon) != kValueSpecified || polygon == nullptr) continue;
    out << " f";
    for (std::uint32_t c = 0; c < polygon->VertexCount(); ++c) {
      out << " " << polygon->VertexIndices()[c];
      // The letters keep the two optional indices apart: "0/t2" is a corner with a texture vertex
      // only, "0/n2" one with a normal only.
      if (polygon->HasTextureVertices()) out << "/t" << polygon->TextureVertexIndices()[c];
      if (polygon->HasNormals()) out << "/n" << polygon->NormalIndices()[c];
    }
    std::uint32_t style = 0;
    // The style is written only when the polygon has one, so "no style" and "style 0" remain
    // different texts.
    if (mesh.PolygonStyleIndex(p, style) == kValueSpecified) out << " style " << style;
    out << "\n";
  }
  for (std::uint32_t s = 0; s < mesh.FaceSegmentCount(); ++s) {
    FaceSegmentInfo segment;
    // Only the number of polygons in a segment is recorded, not which ones they are.
    mesh.FaceSegmentAt(s, segment);
    out << " segment " << segment.PolygonIndices().Size() << "\n";
  }
}

// Does one whole import in the given hierarchy and collects its results. A file that gives no root
// leaves `model` empty, while the events raised on the way are still in the run.
ImportRun Import(const std::filesystem::path& file, Hierarchy hierarchy, bool diagnostics, std::uint32_t threads = 1) {
  ImportRun run;
  // The event manager and the options are declared before the producer, which is handed pointers
  // to both, so they are destroyed after it.
  EventManager events;
  events.AddListener([&](const Event& event) {
    if (const auto* diagnostic = dynamic_cast<const DiagnosticEvent*>(&event)) {
      EXPECT_EQ(kSeverityWarning, event.Severity());
      run.diagnostics.push_back(diagnostic->Kind().Str() + "@" + std::to_string(diagnostic->Line()) +
                                (diagnostic->IsSummary() ? "x" + std::to_string(diagnostic->Count()) : ""));
      run.messages.push_back(event.Message().Str());
    } else {
      // The type number goes in front of the message, so events with equal texts but different
      // types do not compare equal.
      run.events.push_back(std::to_string(event.Type()) + " " + event.Message().Str());
    }
  });
  OBJProducerOptions options;
  options.SetRespectHierarchy(hierarchy);
  options.SetReportDiagnostics(diagnostics);
  options.SetThreadBudget(threads);
  OBJProducer producer(TestSupport::PathOf(file), &options);
  producer.BeginProcess(IdSet(), nullptr, &events);
  std::ostringstream out;
  auto* root = dynamic_cast<IFile*>(producer.Load(producer.RootObjectId().Id()));
  for (std::uint64_t f = 0; root != nullptr && f < root->ChildCount(); ++f) {
    auto* part = dynamic_cast<IPart*>(producer.Load(root->ChildIdAt(f).Id()));
    for (std::uint64_t m = 0; part != nullptr && m < part->ChildCount(); ++m) {
      if (auto* mesh = dynamic_cast<IPolygonMesh*>(producer.Load(part->ChildIdAt(m).Id()))) DescribeMesh(*mesh, out);
    }
  }
  if (root != nullptr) {
    const IdSet styles = root->StyleSet();
    for (const UTF8String& id : styles.Ids()) out << "style " << id.Str() << "\n";
    const IdSet textures = root->TextureSet();
    for (const UTF8String& id : textures.Ids()) {
      // The id is written before the texture is loaded, so one that fails to load still appears in
      // the text.
      out << "texture " << id.Str() << "\n";
      if (auto* texture = dynamic_cast<IMaterialTexture*>(producer.Load(id))) {
        UTF16String image;
        texture->ImagePath(image);  // the event of a missing image
      }
    }
  }
  run.model = out.str();
  return run;
}

// Files of every kind of content the import does not take as written.
const std::map<std::string, std::string> kFixtures = {
    {"points.obj", "v 0 0 0\nv 1 1 1\np 1 2\n"},
    {"gzip.obj", std::string("\x1F\x8B\x08\x00\x00\x00", 6)},
    {"statements.obj",
     "mtllib lib.mtl\nmtllib missing.mat\nv 0 0 0\nv 1 0 0 0.5\nv 0 1 x\nvt 0 0\nvn 0 0 1\ns 1\ncurv 0 1 1 2\n"
     "g left\nusemtl red\nf 1/1/1 2/1/1 3/1/1 # note\nusemtl lost\nf 1 2 9\nf 0 1 2\nf 1 2\no thing\n"
     "f 1//1 2 3\nf 1 1 2 3\nf 1/1 2 3/1\nf 1 2 x\nwidget\n"},
    {"lib.mtl", "newmtl red\nKd 1 0 0\nmap_Kd lost.png\nmap_Bump bump.png\nillum 2\nnewmtl red\n"},
};

// What polygons lose, at the lines of their faces.
constexpr const char* kPolygons =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\nvt 0 0\ng one\n"
    "f 1//1 2//1 3//1\n"  // 8: clean
    "f 1//1 2 3//1\n"     // 9: a corner without normal
    "f 1/1 2/1 3\n"       // 10: a corner without texture coordinates
    "f 1 2 2 3 1\n"       // 11: repeats (dropped in the whole-file mesh only)
    "f 1 9 2\n"           // 12: left with 2 corners
    "f 1 2 3 4\n";        // 13: clean

// Faces that a hierarchy puts in no mesh.
constexpr const char* kOutside =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "f 1 2 3\n"  // 4: before any group or object
    "f 1 2 3\n"  // 5
    "o box\n"
    "f 1 2 3\n"  // 7: in an object, before its first group
    "g side\n"
    "f 1 2 3\n"  // 9
    "o plain\n"
    "f 1 2 3\n";  // 11: an object without groups, and group side

class ImportDiagnosticsTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test may add or replace files without touching another's. The
  // libraries lie next to the OBJ files because statements.obj names lib.mtl without a directory.
  void SetUp() override {
    for (const auto& [name, text] : kFixtures) files.Write(name, text);
  }
  TestSupport::TemporaryDirectory files;
};

// Off, a host gets the events it always got and no diagnostic; on, the same
// model and the same other events, and the diagnostics besides.
TEST_F(ImportDiagnosticsTest, TheSettingChangesNothingButTheDiagnostics) {
  for (const auto& [name, text] : kFixtures) {
    // Libraries are no import of their own here; lib.mtl is reached through statements.obj.
    if (name.ends_with(".mtl")) continue;
    for (const Hierarchy hierarchy : kHierarchies) {
      SCOPED_TRACE(name + " hierarchy " + std::to_string(hierarchy));
      const ImportRun off = Import(files.Path() / name, hierarchy, false);
      const ImportRun on = Import(files.Path() / name, hierarchy, true);
      EXPECT_TRUE(off.diagnostics.empty());
      // This holds for each OBJ fixture in all three hierarchies, so a file with nothing to report
      // cannot join kFixtures without failing here.
      EXPECT_FALSE(on.diagnostics.empty());
      EXPECT_EQ(off.events, on.events);
      EXPECT_EQ(off.model, on.model);
    }
  }
  const ImportRun missingImage = Import(files.Path() / "statements.obj", OBJProducerOptions::kNoHierarchy, false);
  // lib.mtl gives material red the image lost.png, which no test writes. Asking for its path
  // raises this ordinary event even with diagnostics off; the leading 0 is the event's type.
  EXPECT_EQ(std::vector<std::string>{"0 Texture referencing image is not existed."}, missingImage.events);
}

// What the polygons lose is noted at the line of their face, as the mesh
// the hierarchy makes decides it.
TEST_F(ImportDiagnosticsTest, NotesWhatPolygonsLoseAtTheLinesOfTheirFaces) {
  files.Write("polygons.obj", kPolygons);
  const ImportRun whole = Import(files.Path() / "polygons.obj", OBJProducerOptions::kNoHierarchy, true);
  EXPECT_EQ((std::vector<std::string>{"face-normals-given-up@9", "face-texture-vertices-given-up@10",
                                      "face-repeated-corners@11", "face-corner-past-last-vertex@12",
                                      "face-too-few-corners@12"}),
            whole.diagnostics);
  const ImportRun groups = Import(files.Path() / "polygons.obj", OBJProducerOptions::kGroupHierarchy, true);
  EXPECT_EQ((std::vector<std::string>{"face-normals-given-up@9", "face-texture-vertices-given-up@10",
                                      "face-corner-past-last-vertex@12", "face-too-few-corners@12"}),
            groups.diagnostics);
  EXPECT_EQ("polygons.obj:11: face with 2 corners repeating the one before; the repeats are dropped",
            std::filesystem::path(whole.messages[2]).filename().string());
}

// With groups, faces before the first "g" are in no mesh; with objects, those
// of no object's mesh: each is noted at its line, and the count is bounded.
TEST_F(ImportDiagnosticsTest, NotesFacesInNoMeshOfTheHierarchy) {
  files.Write("outside.obj", kOutside);
  files.Write("groups.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng side\nf 1 2 3\n");
  std::string many = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  std::vector<std::string> first20;
  for (int i = 0; i < 25; ++i) {
    many += "f 1 2 3\n";
    if (i < 20) first20.push_back("face-in-no-mesh@" + std::to_string(4 + i));
  }
  files.Write("many.obj", many + "g late\nf 1 2 3\n");
  first20.push_back("face-in-no-mesh@0x25");
  const std::vector<std::string> outsideLines = {"face-in-no-mesh@4", "face-in-no-mesh@5", "face-in-no-mesh@7"};
  const struct {
    const char* file;
    Hierarchy hierarchy;
    std::vector<std::string> expected;
  } cases[] = {
      {"outside.obj", OBJProducerOptions::kNoHierarchy, {}},
      {"outside.obj", OBJProducerOptions::kGroupHierarchy, outsideLines},
      {"outside.obj", OBJProducerOptions::kObjectHierarchy, outsideLines},
      // Groups but no objects: the groups make the one mesh.
      {"groups.obj", OBJProducerOptions::kObjectHierarchy, {"face-in-no-mesh@4"}},
      {"many.obj", OBJProducerOptions::kGroupHierarchy, first20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " hierarchy " + std::to_string(c.hierarchy));
    const ImportRun run = Import(files.Path() / c.file, c.hierarchy, true);
    // The whole list is compared, so a diagnostic of another kind in one of these files fails the
    // case too.
    EXPECT_EQ(c.expected, run.diagnostics);
  }
  const ImportRun groups = Import(files.Path() / "outside.obj", OBJProducerOptions::kGroupHierarchy, true);
  // Stops the test here if nothing was reported, as messages[0] below needs an element.
  ASSERT_FALSE(groups.messages.empty());
  EXPECT_EQ("outside.obj:4: face before the first 'g' statement, in no group's mesh; it is left out",
            std::filesystem::path(groups.messages[0]).filename().string());
}

// On several threads, with the file cut into chunks of a few bytes and the
// whole-file mesh into ranges of one face, every fixture gives the same
// diagnostics as on one.
TEST_F(ImportDiagnosticsTest, ThreadsGiveTheSameDiagnostics) {
  files.Write("polygons.obj", kPolygons);
  files.Write("outside.obj", kOutside);
  std::vector<std::string> names = {"polygons.obj", "outside.obj"};
  for (const auto& [name, text] : kFixtures) {
    if (!name.ends_with(".mtl")) names.push_back(name);
  }
  for (const std::string& name : names) {
    for (const Hierarchy hierarchy : kHierarchies) {
      SCOPED_TRACE(name + " hierarchy " + std::to_string(hierarchy));
      // The reference run on one thread comes first, while the piece sizes are not forced.
      const ImportRun one = Import(files.Path() / name, hierarchy, true);
      // With 7 bytes to a chunk, not even "f 1 2 3" and its newline, 8 bytes, fit into one, so
      // lines are bound to straddle the cuts. The sizes are set on WorkThreads, not in the
      // options, so they are put back to 0 right after the run, before the next pass makes its
      // reference run.
      WorkThreads::ForcePieceSizes(7, 1);
      const ImportRun three = Import(files.Path() / name, hierarchy, true, 3);
      WorkThreads::ForcePieceSizes(0, 0);
      // Compares the full messages rather than the short codes, so wording, line and order must
      // all agree.
      EXPECT_EQ(one.messages, three.messages);
      EXPECT_EQ(one.model, three.model);
    }
  }
}

TEST_F(ImportDiagnosticsTest, ReportsTheFileLevelAndTheLibraries) {
  const ImportRun run = Import(files.Path() / "statements.obj", OBJProducerOptions::kGroupHierarchy, true);
  const std::vector<std::string> expected = {"library-not-read@2",
                                             "extra-coordinates@4",
                                             "number-not-read@5",
                                             "statement-smoothing-group@8",
                                             "statement-free-form@9",
                                             "face-comment@12",
                                             "material-undefined@13",
                                             "face-corner-past-last-vertex@14",
                                             "face-too-few-corners@14",
                                             "face-corner-index-zero@15",
                                             "face-corner-past-last-vertex@15",
                                             "face-too-few-corners@15",
                                             "face-too-few-corners@16",
                                             "face-normals-given-up@18",
                                             "face-texture-vertices-given-up@20",
                                             "face-corner-not-an-index@21",
                                             "face-too-few-corners@21",
                                             "statement-unknown@22",
                                             "mtl-map-not-read@4",
                                             "mtl-statement-not-read@5",
                                             "material-defined-twice@6"};
  EXPECT_EQ(expected, run.diagnostics);
  const ImportRun points = Import(files.Path() / "points.obj", OBJProducerOptions::kNoHierarchy, true);
  EXPECT_EQ((std::vector<std::string>{"file-without-faces@0", "statement-points@3"}), points.diagnostics);
  const ImportRun missing = Import(files.Path() / "none.obj", OBJProducerOptions::kNoHierarchy, true);
  // none.obj is never written. The failure to read it must be the only message, and its text has
  // the path but no line number.
  ASSERT_EQ(1u, missing.messages.size());
  EXPECT_EQ((files.Path() / "none.obj").string() + ": cannot be read: it does not exist", missing.messages[0]);
}

// A host that gives no event manager gets nothing, and nothing fails.
TEST_F(ImportDiagnosticsTest, RunsWithoutAnEventManager) {
  OBJProducerOptions options;
  options.SetReportDiagnostics(true);
  OBJProducer producer(TestSupport::PathOf(files.Path() / "statements.obj"), &options);
  // The last argument is the event manager, here null. statements.obj is used because it gives the
  // importer many diagnostics to report with nobody listening.
  producer.BeginProcess(IdSet(), nullptr, nullptr);
  auto* root = dynamic_cast<IFile*>(producer.Load(producer.RootObjectId().Id()));
  ASSERT_NE(nullptr, root);
  // The file object still arrives with its one part.
  EXPECT_EQ(1u, root->ChildCount());
}

}  // namespace
}  // namespace Ovrin

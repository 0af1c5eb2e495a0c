// Runs the built obj-inspect as a host would be run, on fixtures written to a
// fresh directory, and checks its exit status, its messages and what it
// writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/process.hpp>
#include <nlohmann/json.hpp>

#include "tests/support/TemporaryDirectory.h"

namespace {

namespace fs = boost::filesystem;
namespace bp = boost::process;
using Json = nlohmann::json;
using testing::HasSubstr;

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// The stream is binary so that byte-exact comparisons see what the tool wrote. A file that cannot
// be opened reads as an empty string, without a failure of its own.
std::string ReadFile(const fs::path& path) {
  std::ifstream stream(path.string(), std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the data is on file before the
  // tool is started. An existing file of that name is replaced.
  std::ofstream(path.string(), std::ios::binary) << text;
}

// A model of two groups with a face before the first, two materials from
// two libraries (one texture image present, one missing), a face whose
// material no library defines, and a quadrilateral.
constexpr const char* kBenchObj =
    "mtllib paints.mtl\n"
    "mtllib woods.mtl\n"
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 1 1 0\n"
    "v 0 1 0\n"
    "v 0 0 2\n"
    "vt 0 0\n"
    "vt 1 0\n"
    "vt 1 1\n"
    "vn 0 0 1\n"
    "f 1 2 3\n"
    "g top\n"
    "usemtl red\n"
    "f 1/1/1 2/2/1 3/3/1\n"
    "f 1 2 3 4\n"
    "g leg\n"
    "usemtl oak\n"
    "f 1 2 5\n"
    "usemtl nowhere\n"
    "f 2 3 5\n";

// Supplies the material with a colour, d, Ns and a shifted texture. SetUp never writes
// missing.png, and the tests that count one event on bench.obj rely on its absence.
constexpr const char* kPaintsMtl =
    "newmtl red\n"
    "Kd 1 0 0\n"
    "d 0.5\n"
    "Ns 500\n"
    "map_Kd -o 0.25 0.5 0 missing.png\n";

// Supplies the material without Kd, so its diffuse colour must come out as null, and gives opacity
// through Tr instead of d. Its image exists.
constexpr const char* kWoodsMtl =
    "newmtl oak\n"
    "Ka 0.1 0.2 0.3\n"
    "Tf 0.5 0.5 0.5\n"
    "Tr 0.25\n"
    "map_Kd -s 2 3 1 oak.png\n";

// Gives each test a directory of its own with the bench model in it. A test can add files with
// WriteFile, starts the tool through Run or RunJson, and checks the strings or the parsed report.
// Run returns whatever happened, for tests of failures; RunJson also insists on status 0, a silent
// standard error and a document that passes the validator.
class ObjInspect : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(directory / "bench.obj", kBenchObj);
    WriteFile(directory / "paints.mtl", kPaintsMtl);
    WriteFile(directory / "woods.mtl", kWoodsMtl);
    // Four bytes are enough for an image here: the expectations concern its path and existence,
    // not its pixels. The hex escape ends at P, which is no hex digit.
    WriteFile(directory / "oak.png", "\x89PNG");
  }

  std::string PathOf(const std::string& name) const { return (directory / name).string(); }

  // Runs the tool with its output to a file, or to the given path (a
  // device) when there is one.
  RunResult Run(const std::vector<std::string>& arguments, const std::string& outputPath = "") const {
    const fs::path out = outputPath.empty() ? directory / "stdout.txt" : fs::path(outputPath);
    const fs::path err = directory / "stderr.txt";
    // The redirection writes over a file without truncating it.
    if (outputPath.empty()) fs::remove(out);
    fs::remove(err);
    // The < and > are redirections and no template brackets, whatever the spacing suggests: input
    // comes from the null device, so a tool that read it would meet the end at once, and the two
    // outputs go to files. The call returns after the process has ended, so both files are
    // complete when read. Arguments go as a vector, without a shell, and need no quoting.
    const int status = bp::system(bp::exe = OBJ_INSPECT_PATH, bp::args = arguments,
                                  bp::std_in<bp::null, bp::std_out> out, bp::std_err > err);
    // A device is not read back: /dev/full gives zero bytes without end, so reading it would never
    // finish.
    return {status, outputPath.empty() ? ReadFile(out) : std::string(), ReadFile(err)};
  }

  // The JSON document a run wrote, once it is known to follow the schema
  // (and to be UTF-8).
  Json Report(const RunResult& result) const {
    const fs::path document = directory / "report.json";
    WriteFile(document, result.out);
    const fs::path messages = directory / "validation.txt";
    fs::remove(messages);
    const int valid = bp::system(bp::exe = PYTHON_PATH, bp::args = {REPORT_VALIDATOR, REPORT_SCHEMA, document.string()},
                                 bp::std_in<bp::null, bp::std_out> messages, bp::std_err > messages);
    // EXPECT is used because ASSERT returns without a value and cannot be used in a method that
    // returns Json. Text that is not JSON at all makes the parse below throw, which also fails the
    // test.
    EXPECT_EQ(valid, 0) << ReadFile(messages);
    return Json::parse(result.out);
  }

  // A run that must succeed and write one JSON document.
  Json RunJson(const std::vector<std::string>& arguments) const {
    const RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return Report(result);
  }

  // Must stay declared before directory: members are initialised in order of declaration, and
  // directory is built from its path.
  Ovrin::TestSupport::TemporaryDirectory temporary;
  fs::path directory{temporary.Path().string()};
};

// Colour components are single-precision values widened by the producer.
Json Rgb(float r, float g, float b) {
  // 0.1f widened to double is about 0.10000000149, not 0.1, so expectations written as plain
  // doubles would not compare equal.
  return Json::array({static_cast<double>(r), static_cast<double>(g), static_cast<double>(b)});
}

TEST_F(ObjInspect, JsonReportsTheTreeWithEveryQueryAnswer) {
  // The model has five faces; --hierarchy group leaves the meshes top and leg with two each,
  // because the first face comes before any g statement. Unit 3 differs from the default 0, so a
  // value that got lost would show.
  const Json report = RunJson({"--json", "--hierarchy", "group", "--unit", "3", "--size", PathOf("bench.obj")});

  EXPECT_EQ(report["root"], "bench.obj");
  // The style set lists materials that a library defines and so leaves out nowhere, which a usemtl
  // names. Children are given by identifier, which the part and mesh entries below repeat.
  EXPECT_EQ(report["file"], Json({{"id", "bench.obj"},
                                  {"name", "bench"},
                                  {"children", {"Part.bench.obj"}},
                                  {"styleSet", {"red", "oak"}},
                                  {"textureSet", {"red_missing.png", "oak_oak.png"}}}));
  EXPECT_EQ(report["part"],
            Json({{"id", "Part.bench.obj"}, {"name", "bench"}, {"children", {"Mesh.top", "Mesh.leg"}}}));

  // Sizes are asserted before indexing, because operator[] of a const Json array past its end is
  // undefined behaviour.
  ASSERT_EQ(report["meshes"].size(), 2u);
  const Json& top = report["meshes"][0];
  EXPECT_EQ(top["id"], "Mesh.top");
  EXPECT_EQ(top["name"], "top");
  // A mesh of a group counts the elements its own faces use: the triangle and the quadrilateral
  // share vertices 1 to 4, and vertex 5 belongs to leg alone.
  EXPECT_EQ(top["vertexCount"], 4);
  EXPECT_EQ(top["normalCount"], 1);
  EXPECT_EQ(top["textureVertexSetCount"], 1);
  EXPECT_EQ(top["textureVertexCounts"], Json({3}));
  EXPECT_EQ(top["polygonCount"], 2);
  EXPECT_EQ(top["allTriangles"], 0);
  EXPECT_EQ(top["faceSegments"], Json::array());
  EXPECT_EQ(top["lengthUnit"], 3);
  EXPECT_EQ(top["polygonStyles"], Json({{"red"}}));
  const Json& leg = report["meshes"][1];
  EXPECT_EQ(leg["id"], "Mesh.leg");
  EXPECT_EQ(leg["vertexCount"], 4);
  EXPECT_EQ(leg["normalCount"], 0);
  EXPECT_EQ(leg["textureVertexSetCount"], 0);
  EXPECT_EQ(leg["textureVertexCounts"], Json::array());
  EXPECT_EQ(leg["allTriangles"], 1);
  EXPECT_EQ(leg["polygonStyles"], Json({{"oak"}}));
  for (const Json& mesh : report["meshes"]) {
    SCOPED_TRACE(mesh["id"].dump());
    // Element lists are left to --detail.
    for (const char* key : {"vertices", "normals", "textureVertices", "polygons", "polygonStyleIndex"}) {
      EXPECT_FALSE(mesh.contains(key)) << key;
    }
  }

  // Null marks a property the library did not give. Ns 500 comes out as shininess 0.5, a
  // thousandth of it, d 0.5 as opacity 0.5, and Tr 0.25 as opacity 1 - 0.25 = 0.75.
  EXPECT_EQ(report["styles"], Json::array({
                                  Json{{"id", "red"},
                                       {"name", "red"},
                                       {"diffuse", Rgb(1.0f, 0.0f, 0.0f)},
                                       {"ambient", nullptr},
                                       {"specular", nullptr},
                                       {"transmission", nullptr},
                                       {"shininess", 0.5},
                                       {"opacity", 0.5},
                                       {"diffuseTexture", "red_missing.png"}},
                                  Json{{"id", "oak"},
                                       {"name", "oak"},
                                       {"diffuse", nullptr},
                                       {"ambient", Rgb(0.1f, 0.2f, 0.3f)},
                                       {"specular", nullptr},
                                       {"transmission", Rgb(0.5f, 0.5f, 0.5f)},
                                       {"shininess", nullptr},
                                       {"opacity", 0.75},
                                       {"diffuseTexture", "oak_oak.png"}},
                              }));

  ASSERT_EQ(report["textures"].size(), 2u);
  const Json& missing = report["textures"][0];
  // The identifier joins the material and the image, so red and missing.png give red_missing.png;
  // the name is the file name without its extension.
  EXPECT_EQ(missing["id"], "red_missing.png");
  EXPECT_EQ(missing["name"], "missing");
  EXPECT_EQ(missing["textureKind"], 0);
  EXPECT_EQ(missing["imagePath"], nullptr);
  EXPECT_EQ(missing["imageType"], 4);
  EXPECT_EQ(missing["uvOffset"], Json({0.25, 0.5}));
  // Only -o is given for this texture, and the scale then has its default of 1 1. The third
  // component of -o does not appear in the report.
  EXPECT_EQ(missing["uvScale"], Json({1.0, 1.0}));
  const Json& oak = report["textures"][1];
  EXPECT_EQ(oak["id"], "oak_oak.png");
  EXPECT_EQ(oak["name"], "oak");
  EXPECT_EQ(oak["textureKind"], 0);
  EXPECT_EQ(oak["imagePath"], PathOf("oak.png"));
  EXPECT_EQ(oak["imageType"], 4);
  EXPECT_EQ(oak["uvOffset"], Json({0.0, 0.0}));
  EXPECT_EQ(oak["uvScale"], Json({2.0, 3.0}));

  // The missing image is reported when the tool asks for it, once, tied to
  // the texture that asked and naming the file looked for.
  EXPECT_EQ(report["events"], Json::array({Json{{"type", 0},
                                                {"typeName", "exception"},
                                                {"severity", 1},
                                                {"severityName", "warning"},
                                                {"message", "Texture referencing image is not existed."},
                                                {"texture", "red_missing.png"},
                                                {"filesLookedFor", {PathOf("missing.png")}}}}));
  EXPECT_EQ(missing["events"], Json({0}));
  EXPECT_EQ(oak["events"], Json::array());
  EXPECT_EQ(missing["imageTypeName"], "png");
  EXPECT_EQ(missing["textureKindName"], "image");
  EXPECT_EQ(top["lengthUnitName"], "metre");
  // The extents of the five vertices: x and y run from 0 to 1, z from 0 to 2.
  EXPECT_EQ(report["modelSize"], Json({1.0, 1.0, 2.0}));
}

TEST_F(ObjInspect, DetailListsEveryElementOfEveryMesh) {
  const Json report = RunJson({"--json", "--detail", "--hierarchy", "group", PathOf("bench.obj")});
  ASSERT_EQ(report["meshes"].size(), 2u);
  const Json& top = report["meshes"][0];
  // Numbers in Json compare by value across integer and floating-point kinds, so 0 here matches a
  // 0.0 in the report.
  EXPECT_EQ(top["vertices"], Json::parse("[[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]"));
  EXPECT_EQ(top["normals"], Json::parse("[[0, 0, 1]]"));
  // Three levels: texture vertex sets, the vertices of a set, and the coordinates of a vertex. The
  // single set has three vertices, as the quadrilateral names none.
  EXPECT_EQ(top["textureVertices"], Json::parse("[[[0, 0], [1, 0], [1, 1]]]"));
  // Indices count from 0 within the mesh, where the OBJ file counts from 1 over the whole file. A
  // polygon whose corners name no normal or texture vertex has null for that list.
  EXPECT_EQ(top["polygons"], Json::parse(R"([{"v": [0, 1, 2], "n": [0, 0, 0], "t": [0, 1, 2]},
                                             {"v": [0, 1, 2, 3], "n": null, "t": null}])"));
  // An index into the mesh's own polygonStyles and not into the report's styles: leg has 0 for oak
  // below, although oak is second in the file's style set.
  EXPECT_EQ(top["polygonStyleIndex"], Json::parse("[0, 0]"));

  const Json& leg = report["meshes"][1];
  // Vertices stand in order of first use. Face 1 2 5 brings in 1, 2 and 5 as 0, 1 and 2; face 2 3
  // 5 then adds 3 as index 3 and becomes 1, 3, 2.
  EXPECT_EQ(leg["vertices"], Json::parse("[[0, 0, 0], [1, 0, 0], [0, 0, 2], [1, 1, 0]]"));
  EXPECT_EQ(leg["normals"], Json::array());
  EXPECT_EQ(leg["textureVertices"], Json::array());
  EXPECT_EQ(leg["polygons"], Json::parse(R"([{"v": [0, 1, 2], "n": null, "t": null},
                                             {"v": [1, 3, 2], "n": null, "t": null}])"));
  // The material no library defines leaves its polygon without a style.
  EXPECT_EQ(leg["polygonStyleIndex"], Json::parse("[0, null]"));
}

// The element lists are formatted on several threads in batches; the
// document is the same as with one thread, across the batch boundaries.
TEST_F(ObjInspect, DetailIsTheSameWhateverTheThreads) {
  std::string obj = "vn 0 0 1\nvt 0.5 0.25\nusemtl none\n";
  constexpr int kTriangles = 6000;
  for (int t = 0; t < kTriangles; ++t) {
    const std::string x = std::to_string(t) + ".125";
    // Each triangle has three vertices of its own, so polygon t must hold 3t, 3t + 1 and 3t + 2
    // whatever the thread that formats it.
    obj += "v " + x + " 0 0.1\nv " + x + " 1 -0.2\nv " + x + " 0.5 1e-7\n";
  }
  // Vertices no polygon uses, still listed: the list is longer than a batch.
  constexpr std::size_t kVertices = 33000;
  // 18000 vertices belong to triangles, so this adds 15000 more, up to index 32999.
  for (std::size_t v = 3 * kTriangles; v < kVertices; ++v) obj += "v " + std::to_string(v) + ".5 2 -3\n";
  for (int t = 0; t < kTriangles; ++t) {
    // The added 1 turns the index into the one-based one of the format: triangle 0 is f 1 2 3.
    const std::string a = std::to_string(3 * t + 1);
    const std::string b = std::to_string(3 * t + 2);
    const std::string c = std::to_string(3 * t + 3);
    // Corners with texture vertices and normals, with neither, with texture
    // vertices alone.
    switch (t % 3) {
      case 0:
        obj += "f " + a + "/1/1 " + b + "/1/1 " + c + "/1/1\n";
        break;
      case 1:
        obj += "f " + a + " " + b + " " + c + "\n";
        break;
      default:
        obj += "f " + a + "/1 " + b + "/1 " + c + "/1\n";
        break;
    }
  }
  WriteFile(directory / "long.obj", obj);
  Json one = RunJson({"--json", "--detail", "--threads", "1", PathOf("long.obj")});
  Json many = RunJson({"--json", "--detail", "--threads", "4", PathOf("long.obj")});
  // The import entry carries the elapsed time and peak memory, which differ from run to run.
  for (Json* report : {&one, &many}) report->erase("import");
  EXPECT_EQ(one, many);
  const Json& mesh = one["meshes"][0];
  ASSERT_EQ(mesh["vertices"].size(), kVertices);
  EXPECT_EQ(mesh["vertices"][kVertices - 1], Json::parse("[32999.5, 2.0, -3.0]"));
  // The three samples cover the three kinds of corner. 5998 mod 3 is 1, so neither list is there;
  // 1023 mod 3 is 0 and has both; 5000 mod 3 is 2 and has texture vertices alone. Each first
  // vertex is three times the polygon index, as in 3 * 5998 = 17994.
  EXPECT_EQ(mesh["polygons"][kTriangles - 2], Json::parse(R"({"v": [17994, 17995, 17996], "n": null, "t": null})"));
  EXPECT_EQ(mesh["polygons"][1023], Json::parse(R"({"v": [3069, 3070, 3071], "n": [0, 0, 0], "t": [0, 0, 0]})"));
  EXPECT_EQ(mesh["polygons"][5000], Json::parse(R"({"v": [15000, 15001, 15002], "n": null, "t": [0, 0, 0]})"));
}

TEST_F(ObjInspect, UnansweredQueriesAreNull) {
  // Non-finite coordinates, no style on any polygon, a texture without
  // options whose extension names no image type.
  WriteFile(directory / "odd.obj", "mtllib odd.mtl\nv inf -inf nan\nv 0 0 0\nv 1 1 1\nf 1 2 3\nusemtl plain\n");
  // Both models of this test share this library. odd.obj says usemtl after its only face, so its
  // polygon has no style, while other.obj says it before the face.
  WriteFile(directory / "odd.mtl", "newmtl plain\nmap_Kd plain.dds\n");
  WriteFile(directory / "other.obj", "mtllib odd.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl plain\nf 1 2 3\n");

  const Json odd = RunJson({"--json", "--detail", PathOf("odd.obj")});
  ASSERT_EQ(odd["meshes"].size(), 1u);
  const Json& mesh = odd["meshes"][0];
  // JSON has no literal for an infinity or NaN, so the report writes them as strings.
  EXPECT_EQ(mesh["vertices"], Json::parse(R"([["inf", "-inf", "nan"], [0, 0, 0], [1, 1, 1]])"));
  // The box keeps the infinities and leaves the NaN out.
  EXPECT_EQ(mesh["boundingBox"], Json::parse(R"({"min": [0, "-inf", 0], "max": ["inf", 1, 1]})"));
  EXPECT_EQ(mesh["polygonStyles"], nullptr);
  EXPECT_EQ(mesh["polygonStyleIndex"], Json::parse("[null]"));
  // modelSize has no key unless --size is given; the test of a failed size scan expects null
  // instead.
  EXPECT_FALSE(odd.contains("modelSize"));

  const Json other = RunJson({"--json", PathOf("other.obj")});
  EXPECT_EQ(other["styles"], Json::array({Json{{"id", "plain"},
                                               {"name", "plain"},
                                               {"diffuse", nullptr},
                                               {"ambient", nullptr},
                                               {"specular", nullptr},
                                               {"transmission", nullptr},
                                               {"shininess", nullptr},
                                               {"opacity", nullptr},
                                               {"diffuseTexture", "plain_plain.dds"}}}));
  ASSERT_EQ(other["textures"].size(), 1u);
  const Json& texture = other["textures"][0];
  EXPECT_EQ(texture["imageType"], nullptr);
  // map_Kd has no -o or -s here, and the expected answer is null, not the defaults 0 0 and 1 1.
  EXPECT_EQ(texture["uvOffset"], nullptr);
  EXPECT_EQ(texture["uvScale"], nullptr);
  EXPECT_EQ(texture["imagePath"], nullptr);
}

TEST_F(ObjInspect, HierarchyValueDecidesTheMeshes) {
  struct Case {
    std::vector<std::string> option;
    std::vector<std::string> meshIds;
    Json firstSegments;
  };
  // An empty option tests the default. The integers 7 and -1 are expected to give the one mesh of
  // none, whereas 1 gives the same meshes as group.
  for (const Case& c : std::vector<Case>{
           {{}, {"Mesh.bench.obj"}, Json::array()},
           {{"--hierarchy", "none"}, {"Mesh.bench.obj"}, Json::array()},
           {{"--hierarchy", "group"}, {"Mesh.top", "Mesh.leg"}, Json::array()},
           // Groups without objects: one mesh, a face segment per group.
           // Without --detail a segment is written as its runs.
           {{"--hierarchy", "object"}, {"Mesh.bench.obj"}, Json::parse("[[[0, 1]], [[2, 3]]]")},
           {{"--hierarchy", "object", "--detail"}, {"Mesh.bench.obj"}, Json::parse("[[0, 1], [2, 3]]")},
           {{"--hierarchy", "1"}, {"Mesh.top", "Mesh.leg"}, Json::array()},
           {{"--hierarchy", "7"}, {"Mesh.bench.obj"}, Json::array()},
           {{"--hierarchy=-1"}, {"Mesh.bench.obj"}, Json::array()},
       }) {
    std::vector<std::string> arguments = c.option;
    SCOPED_TRACE(testing::PrintToString(arguments));
    arguments.insert(arguments.end(), {"--json", PathOf("bench.obj")});
    const Json report = RunJson(arguments);
    EXPECT_EQ(report["part"]["children"], Json(c.meshIds));
    ASSERT_FALSE(report["meshes"].empty());
    EXPECT_EQ(report["meshes"][0]["faceSegments"], c.firstSegments);
  }
}

// The same document apart from the import's own time and memory.
TEST_F(ObjInspect, TheReportIsTheSameAtEveryThreadBudget) {
  // Parses a full report and drops the entry that varies between runs, so that whole documents can
  // be compared with ==.
  const auto report = [&](const char* hierarchy, const char* threads) {
    Json document =
        RunJson({"--json", "--detail", "--hierarchy", hierarchy, "--threads", threads, PathOf("bench.obj")});
    document.erase("import");
    return document;
  };
  for (const char* hierarchy : {"none", "group"}) {
    const Json alone = report(hierarchy, "1");
    // The one-thread document is the reference, and the budgets include 0 and one larger than the
    // model's number of meshes.
    for (const char* threads : {"0", "2", "8"}) {
      SCOPED_TRACE(std::string(hierarchy) + ", " + threads + " threads");
      EXPECT_EQ(alone, report(hierarchy, threads));
    }
  }
}

TEST_F(ObjInspect, UnitIsHandedToTheProducerUnchanged) {
  // The values take in a negative number and 2147483647, the largest 32-bit signed integer; none
  // may be refused, clamped or changed on the way.
  for (const std::string unit : {"0", "5", "-7", "2147483647"}) {
    SCOPED_TRACE(unit);
    const Json report = RunJson({"--json", "--unit=" + unit, PathOf("bench.obj")});
    ASSERT_EQ(report["meshes"].size(), 1u);
    EXPECT_EQ(report["meshes"][0]["lengthUnit"], std::stoll(unit));
  }
}

TEST_F(ObjInspect, BadUseEndsWithStatusTwoAndAMessage) {
  struct Case {
    std::vector<std::string> arguments;  // "FILE" stands for the fixture
    std::string message;
  };
  // Shared by the malformed words and numbers alike. 4294967296 is 2 to the power 32, which cut to
  // 32 bits would become 0 and pass for a valid choice, so it has to be refused instead.
  const std::string badHierarchy = "--hierarchy: expected none, group, object or an integer";
  for (const Case& c : std::vector<Case>{
           {{"--bogus", "FILE"}, "The following argument was not expected: --bogus"},
           {{"--hierarchy", "sideways", "FILE"}, badHierarchy},
           {{"--hierarchy", "4294967296", "FILE"}, badHierarchy},
           {{"--hierarchy", "1.5", "FILE"}, badHierarchy},
           {{"--hierarchy=", "FILE"}, badHierarchy},
           {{"FILE", "--hierarchy"}, "--hierarchy: 1 required none|group|object|N missing"},
           {{"--unit", "metre", "FILE"}, "Could not convert: --unit = metre"},
           {{"--unit", "9999999999", "FILE"}, "Could not convert: --unit = 9999999999"},
           {{"--detail=maybe", "FILE"}, "Could not convert: --detail = maybe"},
           {{"--threads", "-1", "FILE"}, "Could not convert: --threads = -1"},
           {{"FILE", "other.obj"}, "The following argument was not expected: other.obj"},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument == "FILE") argument = PathOf("bench.obj");
    }
    const RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.message + "\nRun with --help for more information.\n");
    // Standard output must stay empty, so a program that reads it cannot take a usage error for a
    // report.
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(ObjInspect, UnreadableFileIsSaidAndTheChildlessFileStillShown) {
  fs::create_directories(directory / "folder.obj");
  struct Case {
    std::string name;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {"missing.obj", "does not exist"},
           {"folder.obj", "is a directory"},
       }) {
    SCOPED_TRACE(c.name);
    const RunResult result = Run({"--json", PathOf(c.name)});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "obj-inspect: " + PathOf(c.name) + ": " + c.reason + "\n");
    const Json report = Report(result);
    EXPECT_EQ(report["root"], c.name);
    EXPECT_EQ(report["file"]["id"], c.name);
    EXPECT_EQ(report["file"]["children"], Json::array());
    EXPECT_EQ(report["file"]["styleSet"], Json::array());
    EXPECT_EQ(report["part"], nullptr);
    EXPECT_EQ(report["meshes"], Json::array());
    EXPECT_EQ(report["events"], Json::array());
  }
}

TEST_F(ObjInspect, FileWithoutReadPermissionIsUnreadable) {
  WriteFile(directory / "locked.obj", "v 0 0 0\n");
  fs::permissions(directory / "locked.obj", fs::no_perms);
  // A superuser opens the file whatever its mode, so the test tries it first; the refusal could
  // not be provoked there.
  if (std::ifstream(PathOf("locked.obj"))) GTEST_SKIP() << "this user reads files without read permission";
  const RunResult result = Run({PathOf("locked.obj")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "obj-inspect: " + PathOf("locked.obj") + ": cannot be read\n");
  EXPECT_THAT(result.out, HasSubstr("file locked.obj \"locked\", no children\n"));
}

// A file name in Latin-1 bytes reaches the system as written, and the file
// is named by its readable spelling.
TEST_F(ObjInspect, FileNamedInLatin1BytesImports) {
  // 0xE4 is an a with diaeresis in Latin-1 and forms no valid UTF-8 before n; the output below has
  // it as the two bytes 0xC3 0xA4.
  WriteFile(directory / "b\xE4nk.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const RunResult result = Run({PathOf("b\xE4nk.obj")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_THAT(result.out, HasSubstr("file b\xC3\xA4nk.obj \"b\xC3\xA4nk\"\n"));
  EXPECT_THAT(result.out, HasSubstr("mesh Mesh.b\xC3\xA4nk.obj \"b\xC3\xA4nk.obj\"\n"));
  EXPECT_THAT(result.out, HasSubstr("3 vertices, 0 normals, 0 texture vertex sets, 1 polygon,"));
}

TEST_F(ObjInspect, SizeOnlyRunsNoImport) {
  const RunResult json = Run({"--size-only", "--json", PathOf("bench.obj")});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(Report(json), Json({{"modelSize", {1.0, 1.0, 2.0}}}));

  const RunResult summary = Run({"--size-only", PathOf("bench.obj")});
  EXPECT_EQ(summary.status, 0);
  // OVRIN_VERSION is joined to its neighbours as adjacent string literals, so it must be a macro
  // that expands to a literal.
  EXPECT_EQ(summary.out, "obj-inspect " OVRIN_VERSION ": " + PathOf("bench.obj") + "\nmodel size: 1 1 2\n");
}

TEST_F(ObjInspect, ModelSizeOfAFileWithoutVerticesIsInfinite) {
  // The comment keeps the file from being empty; a file of no bytes is refused, as the next test
  // expects. Here the run succeeds and each extent is infinite.
  WriteFile(directory / "empty-box.obj", "# no vertices\n");
  EXPECT_EQ(RunJson({"--size-only", "--json", PathOf("empty-box.obj")}),
            Json::parse(R"({"modelSize": ["inf", "inf", "inf"]})"));
}

TEST_F(ObjInspect, ExceptionOfThePlugInIsReportedWithStatusThree) {
  // The size scan refuses an empty file with a file exception.
  WriteFile(directory / "empty.obj", "");
  const RunResult result = Run({"--json", "--size", PathOf("empty.obj")});
  // The failed query costs only its own answer: the status is 3, modelSize is null and an errors
  // entry names it, but the rest of the document is still written and valid.
  EXPECT_EQ(result.status, 3);
  const Json report = Report(result);
  EXPECT_EQ(report["modelSize"], nullptr);
  ASSERT_EQ(report["errors"].size(), 1u);
  EXPECT_EQ(report["errors"][0]["object"], "ModelSize");
  // Said in words, not only by its code.
  EXPECT_EQ(report["errors"][0]["message"], "the file holds no data (error code 5)");
  // The expected text is taken from the report, so the document and the message on standard error
  // must agree word for word.
  EXPECT_EQ(result.err, "obj-inspect: ModelSize: " + report["errors"][0]["message"].get<std::string>() + "\n");
  EXPECT_EQ(report["file"]["children"], Json::array());
}

TEST_F(ObjInspect, HelpAndVersionSucceed) {
  const RunResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The plug-in's version is read from the library loaded.
  EXPECT_EQ(version.out, "obj-inspect " OVRIN_VERSION "\nplug-in libovrin_obj_producer.so " OVRIN_VERSION "\n");

  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option :
       {"--hierarchy", "--unit", "--threads", "--json", "--detail", "--quiet", "--size", "--size-only", "--version",
        "FILE", "Exit status: 0 success; 1", "4 the output could not be written", "object or 2, a mesh per object",
        "the plug-in treats it as none", "3 metre", "obj-inspect.schema.json"}) {
    EXPECT_THAT(help.out, HasSubstr(option));
  }
}

TEST_F(ObjInspect, SummaryShowsTreeStylesTexturesEventsAndSize) {
  const RunResult result = Run({"--hierarchy", "group", "--size", PathOf("bench.obj")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // The braced list needs one element type, hence std::string around the bare literals. Each piece
  // must occur somewhere in the output; the order of the pieces is not checked. The total counts
  // vertices 1, 2 and 3 in both meshes, which makes 8 of the file's 5.
  for (const std::string& line : {
           "obj-inspect " OVRIN_VERSION ": " + PathOf("bench.obj") + "\n",
           std::string("hierarchy group, unit 0, import "),
           std::string("\nfile bench.obj \"bench\"\n"),
           std::string("\n  part Part.bench.obj \"bench\", 2 meshes\n"),
           std::string("\n    mesh Mesh.top \"top\"\n      4 vertices, 1 normal, 1 texture vertex set (3), 2 polygons, "
                       "all triangles: no, length unit unknown (0)\n"
                       "      polygons: 1 triangle, 1 quad, 0 larger, 0 degenerate; bounds 0 0 0 to 1 1 0\n"
                       "      face segments: none\n"
                       "      styles: red (2 polygons)\n"),
           std::string("\n  total: 2 meshes, 8 vertices, 4 polygons (3 triangles, 1 quad, 0 larger, 0 degenerate), "
                       "bounds 0 0 0 to 1 1 2\n"),
           std::string("\n      styles: oak (1 polygon), no style (1 polygon)\n"),
           std::string("\n  style set: red, oak\n  texture set: red_missing.png, oak_oak.png\n"),
           std::string("\nrender styles (2)\n  red \"red\"\n    diffuse 1 0 0, ambient -, specular -, transmission -\n"
                       "    shininess 0.5, opacity 0.5, diffuse texture red_missing.png\n"),
           std::string("\ntextures (2)\n  red_missing.png \"missing\"\n    image missing (event 0)\n"
                       "    type png (4), kind image (0), offset 0.25 0.5, scale 1 1\n"),
           std::string("\n  red_missing.png \"missing\"\n    image missing (event 0)\n"),
           "\n  oak_oak.png \"oak\"\n    image " + PathOf("oak.png") + " (exists)\n",
           "\nevents (1)\n  0: exception (0), warning (1): Texture referencing image is not existed. "
           "(texture red_missing.png, looked for " +
               PathOf("missing.png") + ")\n",
           std::string("\nmodel size: 1 1 2\n"),
       }) {
    EXPECT_THAT(result.out, HasSubstr(line));
  }
}

// The tool asks for the diagnostics and keeps them out of events, which stay
// those of a host with the default options.
TEST_F(ObjInspect, DiagnosticsHaveTheirOwnKeyAndSection) {
  // The expected positions count the statements of kBenchObj: two mtllib, five v, three vt and one
  // vn come before the first face at 12, and usemtl nowhere is the twentieth.
  const Json report = RunJson({"--json", "--hierarchy", "group", PathOf("bench.obj")});
  EXPECT_EQ(report["events"].size(), 1u);
  // The face before the first group is in no mesh of the group hierarchy.
  EXPECT_EQ(
      report["diagnostics"],
      Json::array(
          {Json{{"kind", "face-in-no-mesh"},
                {"file", PathOf("bench.obj")},
                {"line", 12},
                {"text",
                 PathOf("bench.obj") + ":12: face before the first 'g' statement, in no group's mesh; it is left out"},
                {"count", 1},
                {"summary", false}},
           Json{{"kind", "material-undefined"},
                {"file", PathOf("bench.obj")},
                {"line", 20},
                {"text", PathOf("bench.obj") + ":20: 'usemtl' names 'nowhere', which no material library defines; its "
                                               "faces have no style"},
                {"count", 1},
                {"summary", false}}}));

  std::string many = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  // Only three vertices exist, so corner 7 makes each of the 25 faces faulty in the same way.
  for (int i = 0; i < 25; ++i) many += "f 1 2 3 7\n";
  WriteFile(directory / "many.obj", many);
  const Json bounded = RunJson({"--json", PathOf("many.obj")});
  // Of 25 equal diagnostics 20 are listed singly, and entry 20 sums up the kind. Entry 19 comes
  // from the twentieth face, after three v statements, hence 23. The summary counts all 25 and has
  // null for its line, as it belongs to no single place.
  ASSERT_EQ(bounded["diagnostics"].size(), 21u);
  EXPECT_EQ(bounded["diagnostics"][19]["line"], 23);
  const Json& summary = bounded["diagnostics"][20];
  EXPECT_EQ(summary["kind"], "face-corner-past-last-vertex");
  EXPECT_EQ(summary["line"], nullptr);
  EXPECT_EQ(summary["count"], 25);
  EXPECT_EQ(summary["summary"], true);

  const RunResult shown = Run({"--hierarchy", "group", PathOf("bench.obj")});
  EXPECT_THAT(shown.out, HasSubstr("\nevents (1)\n"));
  EXPECT_THAT(shown.out, HasSubstr("\ndiagnostics (2)\n  " + PathOf("bench.obj") + ":12: face before the first 'g'"));
  EXPECT_THAT(shown.out, HasSubstr("\n  " + PathOf("bench.obj") + ":20: 'usemtl' names 'nowhere'"));
}

TEST_F(ObjInspect, DetailSummaryListsElements) {
  const RunResult result = Run({"--detail", "--hierarchy", "group", PathOf("bench.obj")});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, HasSubstr("      vertices:\n        0: 0 0 0\n        1: 1 0 0\n"));
  EXPECT_THAT(result.out, HasSubstr("      texture vertices of set 0:\n        0: 0 0\n"));
  EXPECT_THAT(result.out, HasSubstr("      polygons:\n        0: v 0 1 2 | n 0 0 0 | t 0 1 2 | style 0\n"
                                    "        1: v 0 1 2 3 | n - | t - | style 0\n"));
  EXPECT_THAT(result.out, HasSubstr("        1: v 1 3 2 | n - | t - | style -\n"));
}

TEST_F(ObjInspect, WithoutAFileTheUsageIsShown) {
  // No argument at all is bad use: the usage goes to standard error with status 2, whereas --help
  // writes to standard output with status 0.
  const RunResult result = Run({});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr("Usage: obj-inspect"));
  EXPECT_THAT(result.err, HasSubstr("FILE.obj"));
  // No model of the source tree is built into the tool.
  EXPECT_EQ(ReadFile(OBJ_INSPECT_PATH).find(OVRIN_EXAMPLES_DIR), std::string::npos);
}

TEST_F(ObjInspect, ExampleModel) {
  const Json report = RunJson({"--json", OVRIN_EXAMPLES_DIR "/workshop.obj"});
  EXPECT_EQ(report["root"], "workshop.obj");
  EXPECT_EQ(report["file"]["styleSet"], Json({"oak", "steel"}));
  EXPECT_EQ(report["file"]["textureSet"], Json({"oak_textures/oak.png", "steel_textures/brushed_steel.png"}));
  ASSERT_EQ(report["textures"].size(), 2u);
  EXPECT_EQ(report["textures"][0]["imagePath"], OVRIN_EXAMPLES_DIR "/textures/oak.png");
  // The example refers to an image that its directory is expected not to hold; adding
  // brushed_steel.png there would turn this null into a path and remove the one event.
  EXPECT_EQ(report["textures"][1]["imagePath"], nullptr);
  ASSERT_EQ(report["events"].size(), 1u);
  EXPECT_EQ(report["events"][0]["texture"], "steel_textures/brushed_steel.png");
  EXPECT_EQ(report["events"][0]["filesLookedFor"], Json({OVRIN_EXAMPLES_DIR "/textures/brushed_steel.png"}));
}

// Names and identifiers that are not UTF-8: a Latin-1 material, group and
// image name, an object named with encoded surrogates; and a path with a
// Latin-1 byte.
TEST_F(ObjInspect, NamesThatAreNotUtf8NeverAbortTheJson) {
  // The bytes ed a0 80 encode the surrogate U+D800, which UTF-8 forbids, and e6 starts a
  // three-byte sequence that the following letter breaks off. Both would make a JSON document
  // invalid if copied as they are.
  WriteFile(directory / "latin.obj",
            "mtllib latin.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\no \xed\xa0\x80obj\ng gr\xe6s\nusemtl Terraind\xe6k\n"
            "f 1 2 3\n");
  WriteFile(directory / "latin.mtl", "newmtl Terraind\xe6k\nKd 1 1 1\nmap_Kd b\xe6r.png\n");
  for (const char* hierarchy : {"none", "group", "object"}) {
    for (const bool detail : {false, true}) {
      SCOPED_TRACE(std::string(hierarchy) + (detail ? " detail" : ""));
      std::vector<std::string> arguments = {"--json", "--size", "--hierarchy", hierarchy, PathOf("latin.obj")};
      if (detail) arguments.push_back("--detail");
      const Json report = RunJson(arguments);  // valid UTF-8 and the schema's
      ASSERT_EQ(report["styles"].size(), 1u);
      // The plug-in may give the name as it is or decode it; either way the
      // document holds it as valid text.
      EXPECT_THAT(report["styles"][0]["id"].get<std::string>(), testing::AnyOf("Terraind\\xe6k", "Terraind\xc3\xa6k"));
      ASSERT_EQ(report["meshes"].size(), 1u);
      ASSERT_EQ(report["textures"].size(), 1u);
      // The missing image was looked for as written, then as Windows-1252.
      ASSERT_EQ(report["events"].size(), 1u);
      EXPECT_EQ(report["events"][0]["filesLookedFor"], Json({PathOf("b\\xe6r.png"), PathOf("b\xc3\xa6r.png")}));
    }
  }
  EXPECT_THAT(Run({PathOf("latin.obj")}).out,
              HasSubstr("looked for " + PathOf("b\\xe6r.png") + " and " + PathOf("b\xc3\xa6r.png") + ")\n"));

  const std::string file = "m\xe6l.obj";
  WriteFile(directory / file, "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
  const RunResult result = Run({"--json", "--size", PathOf(file)});
  EXPECT_NE(result.status, 134) << result.err;
  EXPECT_EQ(Report(result)["input"]["path"], (directory / "m\\xe6l.obj").string());
  const RunResult summary = Run({PathOf(file)});
  EXPECT_THAT(summary.out, HasSubstr("obj-inspect " OVRIN_VERSION ": " + (directory / "m\\xe6l.obj").string()));
}

TEST_F(ObjInspect, SummaryShowsControlCharactersEscaped) {
  // The literal is split after \x01 because a hex escape takes every hex digit that follows, and b
  // is one: unsplit it would be the single byte 0x1b.
  WriteFile(directory / "loud.obj",
            "v 0 0 0\nv 1 0 0\nv 1 1 0\ng a\x01"
            "b\x1b[31mRED\x07\nf 1 2 3\n");
  const RunResult result = Run({"--hierarchy", "group", PathOf("loud.obj")});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, HasSubstr("\"a\\x01b\\x1b[31mRED\\x07\""));
  // None of the raw bytes may reach the output, since a terminal would act on them; 0x1b starts
  // its control sequences.
  for (const char raw : {'\x01', '\x1b', '\x07'}) EXPECT_EQ(result.out.find(raw), std::string::npos) << int(raw);
}

TEST_F(ObjInspect, FailedWriteIsAnErrorWithItsOwnStatus) {
  // Writes to /dev/full fail with ENOSPC, which makes the error repeatable without filling a disk.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Runs on a file give the system's reason, while --help and --version are expected to fail
  // without one. All the cases end with status 4.
  const std::string noSpace = "obj-inspect: cannot write the output: No space left on device\n";
  for (const Case& c : std::vector<Case>{
           {{"FILE"}, noSpace},
           {{"--json", "FILE"}, noSpace},
           {{"--json", "--detail", "FILE"}, noSpace},
           {{"--quiet", "FILE"}, noSpace},
           {{"--size-only", "--json", "FILE"}, noSpace},
           {{"--help"}, "obj-inspect: cannot write the output\n"},
           {{"--version"}, "obj-inspect: cannot write the output\n"},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument == "FILE") argument = PathOf("bench.obj");
    }
    const RunResult result = Run(arguments, "/dev/full");
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err, c.message);
  }
}

TEST_F(ObjInspect, PipeOrDeviceIsNotARegularFile) {
  const fs::path fifo = directory / "pipe.obj";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Nobody writes to the pipe: opening it would wait for ever.
  for (const std::string& path : {fifo.string(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    const RunResult result = Run({"--json", "--size", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "obj-inspect: " + path + ": is not a regular file\n");
    const Json report = Report(result);
    // A missing file still has a file entry without children; a pipe or device has none. modelSize
    // is null and not left out, because --size asked for it.
    EXPECT_EQ(report["file"], nullptr);
    EXPECT_EQ(report["meshes"], Json::array());
    EXPECT_EQ(report["modelSize"], nullptr);
  }
}

TEST_F(ObjInspect, DashReadsStandardInput) {
  const fs::path out = directory / "stdout.txt";
  const fs::path err = directory / "stderr.txt";
  // Run ties standard input to the null device, so this test starts the tool itself. The
  // redirections write to new files: no earlier run in this test has left a longer stdout.txt
  // behind.
  const int status = bp::system(bp::exe = OBJ_INSPECT_PATH, bp::args = {"--json", "-"},
                                bp::std_in<PathOf("bench.obj"), bp::std_out> out, bp::std_err > err);
  EXPECT_EQ(status, 0) << ReadFile(err);
  const Json report = Report({status, ReadFile(out), ReadFile(err)});
  EXPECT_EQ(report["input"]["path"], "-");
  EXPECT_EQ(report["root"], "stdin.obj");
  ASSERT_EQ(report["meshes"].size(), 1u);
  // All five faces of the model, the one before the first group included, are in the single mesh
  // of the default hierarchy.
  EXPECT_EQ(report["meshes"][0]["polygonCount"], 5);
  // The material libraries stay behind: nothing is looked for beside the copy.
  EXPECT_EQ(report["styles"], Json::array());
}

// A triangle, a quadrilateral and a pentagon; then polygons without area:
// three positions on a line, a position repeated under another index (the
// plug-in keeps it), a quadrilateral folding on it. Two vertices no polygon
// uses lie far outside.
constexpr const char* kShapesObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 0 0 0\nv 0.5 1.5 0\nv 100 100 100\nv -1 -1 -1\n"
    "g shapes\nf 1 2 3\nf 1 2 3 4\nf 1 2 3 7 4\n"
    "g flat\nf 1 2 5\nf 1 2 6\nf 1 6 2 3\n";

TEST_F(ObjInspect, PolygonShapesDegeneratesAndBoundsOfUsedPositions) {
  WriteFile(directory / "shapes.obj", kShapesObj);
  const auto box = [](Json min, Json max) { return Json{{"min", min}, {"max", max}}; };
  struct Counts {
    int triangles, quads, larger, degenerate;
    Json box;
  };
  const auto expect = [](const Json& object, const Counts& c) {
    EXPECT_EQ(object["triangleCount"], c.triangles);
    EXPECT_EQ(object["quadCount"], c.quads);
    EXPECT_EQ(object["largerPolygonCount"], c.larger);
    EXPECT_EQ(object["degeneratePolygonCount"], c.degenerate);
    EXPECT_EQ(object["boundingBox"], c.box);
  };

  const Json one = RunJson({"--json", PathOf("shapes.obj")});
  ASSERT_EQ(one["meshes"].size(), 1u);
  // The count includes the two vertices no polygon uses, while the box below leaves them out.
  EXPECT_EQ(one["meshes"][0]["vertexCount"], 9);
  // A degenerate polygon is also counted by its number of corners: 3 triangles, 2 quadrilaterals
  // and 1 larger make up all six, and 3 of those six are degenerate as well. The box reaches 2 in
  // x through vertex 5 and 1.5 in y through vertex 7.
  expect(one["meshes"][0], {3, 2, 1, 3, box({0, 0, 0}, {2, 1.5, 0})});

  const Json split = RunJson({"--json", "--hierarchy", "group", PathOf("shapes.obj")});
  ASSERT_EQ(split["meshes"].size(), 2u);
  expect(split["meshes"][0], {1, 1, 1, 0, box({0, 0, 0}, {1, 1.5, 0})});
  expect(split["meshes"][1], {2, 1, 0, 3, box({0, 0, 0}, {2, 1, 0})});
  // The totals match the single mesh: splitting by group spreads the polygons over two meshes
  // without changing the sums, and the box is the union of the two.
  expect(split["totals"], {3, 2, 1, 3, box({0, 0, 0}, {2, 1.5, 0})});
  EXPECT_EQ(split["totals"]["meshCount"], 2);
  EXPECT_EQ(split["totals"]["polygonCount"], 6);

  const RunResult summary = Run({"--hierarchy", "group", PathOf("shapes.obj")});
  EXPECT_THAT(summary.out,
              HasSubstr("      polygons: 2 triangles, 1 quad, 0 larger, 3 degenerate; bounds 0 0 0 to 2 1 0\n"));
  // Ten vertices against nine in the file: each group uses five, with 1, 2 and 3 in both, and 8
  // and 9 in neither.
  EXPECT_THAT(summary.out, HasSubstr("  total: 2 meshes, 10 vertices, 6 polygons (3 triangles, 2 quads, 1 larger, "
                                     "3 degenerate), bounds 0 0 0 to 2 1.5 0\n"));
}

TEST_F(ObjInspect, ImportTimeAndPeakMemoryAreReported) {
  const Json report = RunJson({"--json", PathOf("bench.obj")});
  // Zero is allowed because a short import may fall within one tick of the clock.
  EXPECT_GE(report["import"]["seconds"].get<double>(), 0.0);
  // The bound is 1 MiB, or 1048576 bytes. A figure given in KiB by mistake, such as 5000, would
  // fall short of it.
  EXPECT_GT(report["import"]["peakMemoryBytes"].get<std::uint64_t>(), 1u << 20);
  const RunResult summary = Run({PathOf("bench.obj")});
  // MatchesRegex has to match the whole output, so the groups at either end take up the text
  // around the one line of interest.
  EXPECT_THAT(summary.out, testing::MatchesRegex("(.|\n)*\nhierarchy none, unit 0, import [0-9.]+ s, peak memory "
                                                 "[0-9.]+ MiB\n(.|\n)*"));
}

TEST_F(ObjInspect, QuietWritesOneLinePerMesh) {
  const RunResult result = Run({"--quiet", "--hierarchy", "group", PathOf("bench.obj")});
  EXPECT_EQ(result.status, 0);
  // The whole output is compared, so any additional line, such as a style or an event, would fail
  // the test.
  EXPECT_EQ(result.out,
            "obj-inspect " OVRIN_VERSION ": " + PathOf("bench.obj") +
                "\n"
                "Mesh.top: 4 vertices, 1 normal, 3 texture vertices, 2 polygons (1 triangle, 1 quad, 0 larger, 0 "
                "degenerate)\n"
                "Mesh.leg: 4 vertices, 0 normals, 0 texture vertices, 2 polygons (2 triangles, 0 quads, 0 larger, 0 "
                "degenerate)\n"
                "total: 2 meshes, 8 vertices, 4 polygons (3 triangles, 1 quad, 0 larger, 0 degenerate), bounds 0 0 0 "
                "to 1 1 2\n");
  EXPECT_EQ(Run({"--quiet", "--json", PathOf("bench.obj")}).status, 2);
}

// Twelve groups, each with a material of its own whose image is missing.
TEST_F(ObjInspect, LongListsAreShortenedInTheSummaryOnly) {
  std::string obj = "mtllib many.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\n";
  std::string mtl;
  for (int i = 0; i < 12; ++i) {
    // Two digits keep the names in the same form, so that g09 is the last of the first ten and g10
    // the first one cut.
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    obj += "g g" + n + "\nusemtl m" + n + "\nf 1 2 3\n";
    mtl += "newmtl m" + n + "\nmap_Kd t" + n + ".png\n";
  }
  WriteFile(directory / "many.obj", obj);
  WriteFile(directory / "many.mtl", mtl);

  const RunResult summary = Run({"--hierarchy", "group", PathOf("many.obj")});
  EXPECT_EQ(summary.status, 0);
  EXPECT_THAT(summary.out, HasSubstr("    mesh Mesh.g09 \"g09\"\n"));
  // Ten entries are shown, g00 to g09, and the remaining 12 - 10 = 2 are only counted.
  EXPECT_EQ(summary.out.find("Mesh.g10"), std::string::npos);
  EXPECT_THAT(summary.out, HasSubstr("\n    and 2 more meshes\n  total: 12 meshes,"));
  EXPECT_THAT(summary.out, HasSubstr("\n  style set: m00, m01, m02, m03, m04, m05, m06, m07, m08, m09, and 2 more\n"));
  EXPECT_THAT(summary.out, HasSubstr("\nrender styles (12)\n"));
  EXPECT_THAT(summary.out, HasSubstr("diffuse texture m09_t09.png\n  and 2 more\n\ntextures (12)\n"));
  EXPECT_THAT(summary.out, HasSubstr("\n  and 2 more\n\nevents (12)\n"));
  // Every event is listed, each with its texture, also of textures not shown.
  EXPECT_THAT(summary.out, HasSubstr("  11: exception (0), warning (1): Texture referencing image is not existed. "
                                     "(texture m11_t11.png, looked for " +
                                     PathOf("t11.png") + ")\n"));
  const RunResult segments = Run({"--hierarchy", "object", PathOf("many.obj")});
  EXPECT_THAT(segments.out, HasSubstr("      face segments: [0], [1], [2], [3], [4], [5], [6], [7], [8], [9], "
                                      "and 2 more\n"));
  const RunResult complete = Run({"--detail", "--hierarchy", "group", PathOf("many.obj")});
  EXPECT_THAT(complete.out, HasSubstr("    mesh Mesh.g11 \"g11\"\n"));

  const Json report = RunJson({"--json", "--hierarchy", "group", PathOf("many.obj")});
  EXPECT_EQ(report["meshes"].size(), 12u);
  EXPECT_EQ(report["styles"].size(), 12u);
  ASSERT_EQ(report["textures"].size(), 12u);
  ASSERT_EQ(report["events"].size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    // Each texture raises one event, in the order of the textures, so index i refers both ways.
    EXPECT_EQ(report["textures"][i]["events"], Json({i}));
    EXPECT_EQ(report["events"][i]["texture"], report["textures"][i]["id"]);
  }
}

TEST_F(ObjInspect, FaceSegmentWithoutDetailIsWrittenAsItsRuns) {
  // The polygons of a group come together in the object's mesh: 0-3 for a,
  // 4-5 for b.
  WriteFile(directory / "runs.obj",
            "v 0 0 0\nv 1 0 0\nv 1 1 0\no one\ng a\nf 1 2 3\nf 1 2 3\nf 1 2 3\ng b\nf 1 2 3\nf 1 2 3\n"
            "g a\nf 1 2 3\n");
  const Json runs = RunJson({"--json", "--hierarchy", "object", PathOf("runs.obj")});
  ASSERT_EQ(runs["meshes"].size(), 1u);
  // The sixth face of the file returns to group a and becomes polygon 3, which moves the two of b
  // to 4 and 5. A run is a pair of first and last index, so four polygons shrink to [0, 3].
  EXPECT_EQ(runs["meshes"][0]["faceSegments"], Json::parse("[[[0, 3]], [[4, 5]]]"));
  const Json every = RunJson({"--json", "--detail", "--hierarchy", "object", PathOf("runs.obj")});
  EXPECT_EQ(every["meshes"][0]["faceSegments"], Json::parse("[[0, 1, 2, 3], [4, 5]]"));
  const RunResult summary = Run({"--hierarchy", "object", PathOf("runs.obj")});
  EXPECT_THAT(summary.out, HasSubstr("      face segments: [0-3], [4-5]\n"));
}

}  // namespace

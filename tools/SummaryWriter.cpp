/*
 * Writes a finished JSON report as indented text to a stream. WriteSummary prints the heading and
 * passes the parts of the report to WriteTree, WriteStyles and WriteTextures; WriteTree calls
 * WriteMesh, which adds the element lists when the mesh carries them. The small functions above
 * them turn single JSON values into text, with "-" for null. The report is read through const
 * references, where operator[] does not create a missing key, so every key read without a contains
 * test must be present.
 */
#include "tools/SummaryWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Ovrin {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kNone = "-";

// Shortest text that reads back as the same value, never the locale's. A
// value that a single-precision float holds exactly (the colours, widened
// from the library's floats) is written as that float: 0.72, not
// 0.7200000286102295.
std::string Number(const Json& value) {
  if (value.is_null()) return std::string(kNone);
  // Returned without quotes, unlike what dump() would give, so identifiers read the same here as
  // elsewhere in the text.
  if (value.is_string()) return value.get<std::string>();
  // Must precede the integer test, which also accepts unsigned values: a count above the signed
  // 64-bit maximum would otherwise turn negative.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_float()) {
    const double number = value.get<double>();
    std::array<char, 32> text{};
    char* const first = text.data();
    char* const last = first + text.size();
    // The range test guards the cast, since converting a double beyond the range of float is
    // undefined. A value that changes in the round trip keeps its double digits.
    const bool fitsFloat = std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max()) &&
                           static_cast<double>(static_cast<float>(number)) == number;
    const auto written =
        fitsFloat ? std::to_chars(first, last, static_cast<float>(number)) : std::to_chars(first, last, number);
    return std::string(first, written.ptr);
  }
  // Reached by booleans, arrays and objects, which appear as JSON text.
  return value.dump();
}

// "x y z" for a list of numbers, "-" for null.
std::string Numbers(const Json& values) {
  // Anything but an array is treated as a single value, which is how null becomes "-". Within an
  // array, a null element gives its own "-".
  if (!values.is_array()) return Number(values);
  std::string text;
  for (const Json& value : values) {
    if (!text.empty()) text += ' ';
    text += Number(value);
  }
  return text;
}

std::string Quoted(const Json& text) { return "\"" + text.get<std::string>() + "\""; }

std::string Joined(const Json& ids) {
  // A JSON null counts as empty too, so it also gives "none".
  if (ids.empty()) return "none";
  std::string text;
  for (const Json& id : ids) {
    if (!text.empty()) text += ", ";
    text += id.get<std::string>();
  }
  return text;
}

std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Polygon indices as runs: "0-2, 5, 7-9"; long lists are cut short.
std::string Runs(const Json& indices) {
  constexpr std::size_t kShown = 8;
  std::string text;
  std::size_t runs = 0;
  std::size_t i = 0;
  while (i < indices.size()) {
    const std::uint64_t first = indices[i].get<std::uint64_t>();
    std::uint64_t last = first;
    // Extends the run while the next index is exactly one higher. For 0, 1, 2, 5 it stops with
    // last at 2 and i on the 2; the increment below moves on to the 5. A repeated or smaller index
    // starts a new run.
    while (i + 1 < indices.size() && indices[i + 1].get<std::uint64_t>() == last + 1)
      last = indices[++i].get<std::uint64_t>();
    ++i;
    // Tested after a further run has been found, so exactly eight runs are written in full and the
    // dots appear only when there is a ninth.
    if (runs == kShown) {
      text += ", ...";
      break;
    }
    if (runs++ > 0) text += ", ";
    text += std::to_string(first);
    if (last != first) text += "-" + std::to_string(last);
  }
  return text.empty() ? "empty" : text;
}

// The code is the position in names. With the image types, 4 gives "png (4)", while 14, one past
// the end, gives just "14".
std::string NameOf(const Json& code, const std::vector<std::string_view>& names) {
  if (code.is_null()) return std::string(kNone);
  const std::int64_t value = code.get<std::int64_t>();
  // The sign is tested before the cast, because a negative code would become a huge index. An
  // empty entry in the table counts as having no name.
  if (value >= 0 && static_cast<std::size_t>(value) < names.size() && !names[static_cast<std::size_t>(value)].empty()) {
    return std::string(names[static_cast<std::size_t>(value)]) + " (" + std::to_string(value) + ")";
  }
  return std::to_string(value);
}

// In these tables the order is the meaning: moving or inserting an entry renames the codes after
// it.
const std::vector<std::string_view> kImageTypeNames = {"unknown", "rgb", "rgba", "jpeg", "png", "tiff", "bmp",
                                                       "gif",     "sgi", "als",  "tga",  "hdr", "exr",  "iff"};
const std::vector<std::string_view> kTextureKindNames = {"image", "procedural"};
const std::vector<std::string_view> kEventTypeNames = {"exception", "progress", "message"};
const std::vector<std::string_view> kSeverityNames = {"information", "warning", "error"};

// Expects the normals, textureVertices, polygons and polygonStyleIndex lists beside the vertices,
// whose presence is all that WriteMesh tests.
void WriteMeshDetail(const Json& mesh, std::ostream& out) {
  const std::string indent(8, ' ');
  out << "      vertices:\n";
  for (std::size_t i = 0; i < mesh["vertices"].size(); ++i)
    out << indent << i << ": " << Numbers(mesh["vertices"][i]) << '\n';
  out << "      normals:\n";
  for (std::size_t i = 0; i < mesh["normals"].size(); ++i)
    out << indent << i << ": " << Numbers(mesh["normals"][i]) << '\n';
  for (std::size_t s = 0; s < mesh["textureVertices"].size(); ++s) {
    out << "      texture vertices of set " << s << ":\n";
    const Json& set = mesh["textureVertices"][s];
    for (std::size_t i = 0; i < set.size(); ++i) out << indent << i << ": " << Numbers(set[i]) << '\n';
  }
  out << "      polygons:\n";
  for (std::size_t i = 0; i < mesh["polygons"].size(); ++i) {
    const Json& polygon = mesh["polygons"][i];
    out << indent << i << ":";
    // A null polygon keeps its line, so the numbers remain the polygon indices.
    if (polygon.is_null()) {
      out << " -\n";
      continue;
    }
    // The style comes from a separate list that runs parallel to the polygons. Null normals,
    // texture vertices or style read "-".
    out << " v " << Numbers(polygon["v"]) << " | n " << Numbers(polygon["n"]) << " | t " << Numbers(polygon["t"])
        << " | style " << Number(mesh["polygonStyleIndex"][i]) << '\n';
  }
}

void WriteMesh(const Json& mesh, std::ostream& out) {
  out << "    mesh " << mesh["id"].get<std::string>() << ' ' << Quoted(mesh["name"]) << '\n';
  // The counts convert implicitly from JSON to unsigned integers, so a value of another kind, such
  // as a string, throws.
  out << "      " << Plural(mesh["vertexCount"], "vertex", "vertices") << ", "
      << Plural(mesh["normalCount"], "normal", "normals") << ", "
      << Plural(mesh["textureVertexSetCount"], "texture vertex set", "texture vertex sets");
  if (!mesh["textureVertexCounts"].empty()) out << " (" << Numbers(mesh["textureVertexCounts"]) << ")";
  out << ", " << Plural(mesh["polygonCount"], "polygon", "polygons")
      << ", all triangles: " << (mesh["allTriangles"] == 1 ? "yes" : "no") << ", length unit "
      << Number(mesh["lengthUnit"]) << '\n';

  const Json& segments = mesh["faceSegments"];
  out << "      face segments:";
  if (segments.empty()) out << " none";
  // A null segment reads [-] and one without polygons [empty], which keeps the two cases apart.
  for (const Json& segment : segments) out << " [" << (segment.is_null() ? std::string(kNone) : Runs(segment)) << "]";
  out << '\n';

  out << "      styles:";
  const Json& styles = mesh["polygonStyles"];
  if (styles.is_null()) out << " none";
  // The entry at k of polygonsPerStyleSet belongs to the style set at k, so it needs at least as
  // many entries as there are style sets.
  for (std::size_t k = 0; styles.is_array() && k < styles.size(); ++k) {
    out << (k == 0 ? " " : ", ") << Joined(styles[k]) << " ("
        << Plural(mesh["polygonsPerStyleSet"][k], "polygon", "polygons") << ")";
  }
  // Polygons without a style are mentioned only beside an array of styles; after a null the line
  // ends at "none".
  if (mesh["polygonsWithoutStyle"] != 0 && styles.is_array()) {
    out << ", no style (" << Plural(mesh["polygonsWithoutStyle"], "polygon", "polygons") << ")";
  }
  out << '\n';
  if (mesh.contains("vertices")) WriteMeshDetail(mesh, out);
}

void WriteTree(const Json& report, std::ostream& out) {
  const Json& file = report["file"];
  // Leaves before the part and the sets, which mean nothing without a file object. WriteSummary
  // still goes on to styles, textures and events.
  if (file.is_null()) {
    out << "no file object (root " << Number(report["root"]) << ")\n";
    return;
  }
  out << "file " << file["id"].get<std::string>() << ' ' << Quoted(file["name"]);
  if (file["children"].empty()) out << ", no children";
  out << '\n';
  const Json& part = report["part"];
  // Meshes are written only beneath a part, so a null part skips the mesh list while the file's
  // sets still follow.
  if (part.is_object()) {
    out << "  part " << part["id"].get<std::string>() << ' ' << Quoted(part["name"]) << ", "
        << Plural(part["children"].size(), "mesh", "meshes") << '\n';
    for (const Json& mesh : report["meshes"]) WriteMesh(mesh, out);
  }
  out << "  style set: " << Joined(file["styleSet"]) << '\n';
  out << "  texture set: " << Joined(file["textureSet"]) << '\n';
}

void WriteStyles(const Json& styles, std::ostream& out) {
  out << "\nrender styles (" << styles.size() << ")\n";
  for (const Json& style : styles) {
    out << "  " << style["id"].get<std::string>() << ' ' << Quoted(style["name"]) << '\n'
        << "    diffuse " << Numbers(style["diffuse"]) << ", ambient " << Numbers(style["ambient"]) << ", specular "
        << Numbers(style["specular"]) << ", transmission " << Numbers(style["transmission"]) << '\n'
        << "    shininess " << Number(style["shininess"]) << ", opacity " << Number(style["opacity"])
        << ", diffuse texture " << Number(style["diffuseTexture"]) << '\n';
  }
}

void WriteTextures(const Json& textures, std::ostream& out) {
  out << "\ntextures (" << textures.size() << ")\n";
  for (const Json& texture : textures) {
    out << "  " << texture["id"].get<std::string>() << ' ' << Quoted(texture["name"]) << '\n';
    // The flag must be a boolean. It is tested first because reading a null path as a string would
    // throw.
    if (texture["imageExists"].get<bool>()) {
      out << "    image " << texture["imagePath"].get<std::string>() << " (exists)\n";
    } else {
      out << "    image missing\n";
    }
    out << "    type " << NameOf(texture["imageType"], kImageTypeNames) << ", kind "
        << NameOf(texture["textureKind"], kTextureKindNames) << ", offset " << Numbers(texture["uvOffset"])
        << ", scale " << Numbers(texture["uvScale"]) << '\n';
  }
}

}  // namespace

void WriteSummary(const Json& report, std::ostream& out) {
  const Json& input = report["input"];
  out << "obj-inspect " << input["version"].get<std::string>() << ": " << input["path"].get<std::string>() << '\n';
  // The key tells whether there is a tree to write. A null file still counts as present and leads
  // to the "no file object" line, whereas a missing key skips the whole block.
  if (report.contains("file")) {
    out << "hierarchy " << input["hierarchy"].get<std::string>() << ", unit " << Number(input["unit"]) << "\n\n";
    WriteTree(report, out);
    WriteStyles(report["styles"], out);
    WriteTextures(report["textures"], out);
    out << "\nevents (" << report["events"].size() << ")\n";
    for (const Json& event : report["events"]) {
      out << "  " << NameOf(event["type"], kEventTypeNames) << ", " << NameOf(event["severity"], kSeverityNames) << ": "
          << event["message"].get<std::string>() << '\n';
    }
  }
  if (report.contains("modelSize"))
    out << (report.contains("file") ? "\n" : "") << "model size: " << Numbers(report["modelSize"]) << '\n';
  // A missing list and an empty one are treated alike, and neither leaves a heading.
  if (report.contains("errors") && !report["errors"].empty()) {
    out << "\nerrors (" << report["errors"].size() << ")\n";
    for (const Json& error : report["errors"]) {
      out << "  " << error["object"].get<std::string>() << ": " << error["message"].get<std::string>() << '\n';
    }
  }
}

}  // namespace Ovrin

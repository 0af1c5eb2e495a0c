/*
 * Turns the report pieces into indented text lines as the walk hands them over, so little is held
 * in memory. The free functions format single values and lists, and SummaryReport decides which
 * lines appear for the chosen length and sends them to the shared Output. Some state outlives a
 * call: the heading line grows in Begin and Import and is written by Root, the file object is
 * copied for the closing lines of EndMeshes, and counters track what a shortened list leaves out.
 * The calls must therefore come in the order ReportSink gives.
 */
#include "tools/SummaryReport.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/EditablePolygon.h"
#include "framework/IPolygonMesh.h"
#include "framework/TextureVertexSet2D.h"
#include "tools/EnumNames.h"
#include "tools/TextEscape.h"

namespace Ovrin {

namespace {

constexpr std::string_view kNone = "-";
// A list of exactly this many entries is shown whole; the "more" text starts with the eleventh.
constexpr std::size_t kShown = 10;

// Expects a value that is not finite: once NaN is ruled out, the sign alone tells the two
// infinities apart.
std::string NonFinite(double value) { return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf"; }

// Shortest text that reads back as the same value, never the locale's. A
// value that a single-precision float holds exactly (the colours, widened
// from the library's floats) is written as that float: 0.72, not
// 0.7200000286102295.
std::string Number(double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  std::array<char, 32> text{};
  char* const first = text.data();
  char* const last = first + text.size();
  // The range test must come first, because converting a double beyond the range of float is
  // undefined. The round trip then decides: 0.5 survives it and is written as a float, while the
  // double nearest 0.1 does not and is written as a double, which still gives 0.1.
  const bool fitsFloat = std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()) &&
                         static_cast<double>(static_cast<float>(value)) == value;
  const auto written =
      fitsFloat ? std::to_chars(first, last, static_cast<float>(value)) : std::to_chars(first, last, value);
  return std::string(first, written.ptr);
}

// Floats need no round-trip test, as to_chars already gives the shortest text for their own
// precision. The model size takes this path.
std::string Number(float value) {
  if (!std::isfinite(value)) return NonFinite(static_cast<double>(value));
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), written.ptr);
}

std::string Number(const std::optional<double>& value) { return value ? Number(*value) : std::string(kNone); }

// "x y z" for a list of numbers, "-" for none.
template <class T, std::size_t N>
std::string Numbers(const std::array<T, N>& values) {
  std::string text;
  for (const T value : values) {
    if (!text.empty()) text += ' ';
    text += Number(value);
  }
  return text;
}

// Tells an unanswered query from an answered one: no array gives a single "-", whatever its length
// would have been.
template <class T, std::size_t N>
std::string Numbers(const std::optional<std::array<T, N>>& values) {
  return values ? Numbers(*values) : std::string(kNone);
}

std::string Shown(std::string_view text) { return TerminalText(text); }
std::string Quoted(std::string_view text) { return "\"" + TerminalText(text) + "\""; }

std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string More(std::size_t count) { return "and " + std::to_string(count) + " more"; }

// Entries joined by ", ", the first ten when shortened.
template <class Range, class Show>
std::string Joined(const Range& entries, bool shortened, Show show) {
  // Covers an empty list only; callers that must tell an unanswered query from an empty answer
  // test for that before they call.
  if (entries.empty()) return "none";
  std::string text;
  std::size_t shown = 0;
  for (const auto& entry : entries) {
    // Tested before an entry is written, so the rest is counted exactly: with 12 entries, ten are
    // written, shown is 10, and the text ends in ", and 2 more".
    if (shortened && shown == kShown) {
      text += ", " + More(entries.size() - shown);
      break;
    }
    if (shown++ > 0) text += ", ";
    text += show(entry);
  }
  return text;
}

std::string JoinedIds(const std::vector<std::string>& ids, bool shortened) {
  return Joined(ids, shortened, [](const std::string& id) { return Shown(id); });
}

std::string Runs(const IndexRuns& runs, bool shortened) {
  // Differs from the "none" of Joined, so that a segment without polygons reads [empty] inside the
  // brackets that Mesh puts around it, while an unanswered one reads [-].
  if (runs.empty()) return "empty";
  // A run of one index is written as a single number: the pairs 0,2 and 5,5 become "0-2, 5".
  // Shortening counts runs, not polygons.
  return Joined(runs, shortened, [](const std::pair<std::uint32_t, std::uint32_t>& run) {
    return run.first == run.second ? std::to_string(run.first)
                                   : std::to_string(run.first) + "-" + std::to_string(run.second);
  });
}

// The code stays visible beside its name, and a code that the lookup does not know is written as
// the bare number, so new values still show up in the report.
std::string NameOf(const std::optional<std::int32_t>& code, std::optional<std::string_view> (*name)(std::int32_t)) {
  if (!code) return std::string(kNone);
  const std::optional<std::string_view> text = name(*code);
  return text ? std::string(*text) + " (" + std::to_string(*code) + ")" : std::to_string(*code);
}

std::string Bytes(std::uint64_t bytes) {
  // Rounds to tenths by scaling up, rounding and scaling back: 1572864 bytes are 1.5 MiB, which
  // becomes 15 and then 1.5 again. Number then writes no more digits than needed.
  return Number(static_cast<double>(std::llround(static_cast<double>(bytes) / (1 << 20) * 10.0)) / 10.0) + " MiB";
}

std::string Shapes(const PolygonStats& stats) {
  return Plural(stats.triangles, "triangle", "triangles") + ", " + Plural(stats.quads, "quad", "quads") + ", " +
         std::to_string(stats.larger) + " larger, " + std::to_string(stats.degenerate) + " degenerate";
}

std::string Box(const Bounds& bounds) {
  // Empty bounds are reported as "none" without reading min and max.
  return bounds.empty ? std::string("none") : Numbers(bounds.min) + " to " + Numbers(bounds.max);
}

// The text writer behind MakeSummaryReport. In the counts length most methods return early, but
// some record state first, because later calls read it in that length too.
class SummaryReport final : public ReportSink {
 public:
  SummaryReport(Output& output, SummaryLength summaryLength) : out(output), length(summaryLength) {}

  void Begin(const InputInfo& input) override {
    Line("obj-inspect " + input.version + ": " + Shown(input.path));
    if (length == SummaryLength::kCounts) return;
    // Held back rather than written, because Import still appends its figures. Root writes the
    // line, so without an import it does not appear.
    hierarchyLine = "hierarchy " + Shown(input.hierarchy) + ", unit " + std::to_string(input.unit);
  }

  void Import(const ImportFigures& figures) override {
    if (length == SummaryLength::kCounts) return;
    // Seconds are rounded to milliseconds before they are formatted: 1.23456 becomes 1235 and then
    // 1.235.
    hierarchyLine += ", import " + Number(std::round(figures.seconds * 1000.0) / 1000.0) + " s, peak memory " +
                     Bytes(figures.peakMemoryBytes);
  }

  void Root(const std::optional<std::string>& id) override {
    // Must be set before the early return: EndMeshes and ModelSize consult it in the counts length
    // as well.
    imported = true;
    if (length == SummaryLength::kCounts) return;
    Line(hierarchyLine);
    Line("");
    // Kept for File, which names the root when there is no file object.
    root = id ? Shown(*id) : std::string(kNone);
  }

  void File(const FileInfo* info) override {
    // Copied because the sink may not rely on the object after this call, while EndMeshes needs
    // its style and texture sets. With a null info the member stays empty, and EndMeshes then
    // leaves out the closing lines.
    if (info != nullptr) file = *info;
    if (length == SummaryLength::kCounts) return;
    if (info == nullptr) {
      Line("no file object (root " + root + ")");
      return;
    }
    Line("file " + Shown(info->id) + ' ' + Quoted(info->name) + (info->children.empty() ? ", no children" : ""));
  }

  void Part(const PartInfo* part) override {
    if (part == nullptr || length == SummaryLength::kCounts) return;
    Line("  part " + Shown(part->id) + ' ' + Quoted(part->name) + ", " +
         Plural(part->children.size(), "mesh", "meshes"));
  }

  void BeginMeshes(std::size_t) override {}

  void Mesh(const MeshInfo& info, const IPolygonMesh* mesh) override {
    // The counts length gives each mesh one line without a limit on meshes. Texture vertices are
    // summed over the sets in 64 bits: sets of 4 and 6 are reported as 10.
    if (length == SummaryLength::kCounts) {
      std::uint64_t uvs = 0;
      for (const std::uint32_t count : info.textureVertexCounts) uvs += count;
      Line(Shown(info.id) + ": " + Plural(info.vertexCount, "vertex", "vertices") + ", " +
           Plural(info.normalCount, "normal", "normals") + ", " + Plural(uvs, "texture vertex", "texture vertices") +
           ", " + Plural(info.polygonCount, "polygon", "polygons") + " (" + Shapes(info.stats) + ")");
      return;
    }
    // From the eleventh mesh on, a shortened report only counts. EndMeshes turns the count into
    // the closing "more" line.
    if (Shortened() && meshesShown == kShown) {
      ++meshesLeft;
      return;
    }
    ++meshesShown;
    const bool shortened = Shortened();
    Line("    mesh " + Shown(info.id) + ' ' + Quoted(info.name));
    std::string counts = "      " + Plural(info.vertexCount, "vertex", "vertices") + ", " +
                         Plural(info.normalCount, "normal", "normals") + ", " +
                         Plural(info.textureVertexCounts.size(), "texture vertex set", "texture vertex sets");
    if (!info.textureVertexCounts.empty()) {
      counts += " (";
      for (std::size_t s = 0; s < info.textureVertexCounts.size(); ++s)
        counts += (s == 0 ? "" : " ") + std::to_string(info.textureVertexCounts[s]);
      counts += ")";
    }
    counts += ", " + Plural(info.polygonCount, "polygon", "polygons") +
              ", all triangles: " + (info.allTriangles == 1 ? "yes" : "no") + ", length unit " +
              NameOf(info.lengthUnit, UnitName);
    Line(counts);
    Line("      polygons: " + Shapes(info.stats) + "; bounds " + Box(info.stats.bounds));
    // Two levels are shortened separately: at most ten segments per mesh, and at most ten runs
    // within each segment.
    Line("      face segments: " +
         (info.faceSegments.empty() ? std::string("none")
                                    : Joined(info.faceSegments, shortened, [&](const std::optional<IndexRuns>& runs) {
                                        return "[" + (runs ? Runs(*runs, shortened) : std::string(kNone)) + "]";
                                      })));
    std::string styles = "      styles: ";
    if (!info.polygonStyles) {
      styles += "none";
    } else {
      // Walks polygonsPerStyleSet in step with polygonStyles. This relies on Joined calling the
      // function once for each entry it shows, in order, and on the counts being at least as many
      // as the style sets shown.
      std::size_t k = 0;
      styles += Joined(*info.polygonStyles, shortened, [&](const std::vector<std::string>& set) {
        return JoinedIds(set, shortened) + " (" + Plural(info.polygonsPerStyleSet[k++], "polygon", "polygons") + ")";
      });
      // Sits inside the answered branch: when the styles query went unanswered, the line ends at
      // "none" and this count is not mentioned.
      if (info.polygonsWithoutStyle != 0) {
        styles += ", no style (" + Plural(info.polygonsWithoutStyle, "polygon", "polygons") + ")";
      }
    }
    Line(styles);
    // The caller asks for the element lists by passing the mesh; the chosen length is not
    // consulted here.
    if (mesh != nullptr) WriteElements(*mesh);
  }

  void EndMeshes(const PolygonStats& totals) override {
    const std::string total =
        Plural(totals.meshes, "mesh", "meshes") + ", " + Plural(totals.vertices, "vertex", "vertices") + ", " +
        Plural(totals.polygons, "polygon", "polygons") + " (" + Shapes(totals) + "), bounds " + Box(totals.bounds);
    if (length == SummaryLength::kCounts) {
      // Without an import there was nothing to add up, so no total is written.
      if (imported) Line("total: " + total);
      return;
    }
    if (meshesLeft > 0) Line("    " + More(meshesLeft) + " meshes");
    // The lines below belong to the file object, so they are left out when File received null.
    if (!file) return;
    Line("  total: " + total);
    Line("  style set: " + JoinedIds(file->styleSet, Shortened()));
    Line("  texture set: " + JoinedIds(file->textureSet, Shortened()));
  }

  void BeginStyles(std::size_t count) override {
    if (length == SummaryLength::kCounts) return;
    Line("");
    Line("render styles (" + std::to_string(count) + ")");
    // Styles and textures share these two counters. Without the reset, textures would inherit the
    // number of styles shown and be cut off too early.
    shown = 0;
    left = 0;
  }

  void Style(const StyleInfo& style) override {
    // Admit also does the counting, so it must be called exactly once for each style.
    if (!Admit()) return;
    Line("  " + Shown(style.id) + ' ' + Quoted(style.name));
    Line("    diffuse " + Numbers(style.diffuse) + ", ambient " + Numbers(style.ambient) + ", specular " +
         Numbers(style.specular) + ", transmission " + Numbers(style.transmission));
    Line("    shininess " + Number(style.shininess) + ", opacity " + Number(style.opacity) + ", diffuse texture " +
         (style.diffuseTexture ? Shown(*style.diffuseTexture) : std::string(kNone)));
  }

  void EndStyles() override { EndList(); }

  void BeginTextures(std::size_t count) override {
    if (length == SummaryLength::kCounts) return;
    Line("");
    Line("textures (" + std::to_string(count) + ")");
    shown = 0;
    left = 0;
  }

  void Texture(const TextureInfo& texture) override {
    if (!Admit()) return;
    Line("  " + Shown(texture.id) + ' ' + Quoted(texture.name));
    // The path is present only for an image that exists, so its absence is what reports the image
    // as missing.
    std::string image =
        texture.imagePath ? "    image " + Shown(*texture.imagePath) + " (exists)" : "    image missing";
    // These are positions in the event log, the same numbers that Events puts before its lines, so
    // a reader can look up "(event 3)" there.
    for (const std::size_t event : texture.events) image += " (event " + std::to_string(event) + ")";
    Line(image);
    Line("    type " + NameOf(texture.imageType, ImageTypeName) + ", kind " +
         NameOf(texture.textureKind, TextureKindName) + ", offset " + Numbers(texture.uvOffset) + ", scale " +
         Numbers(texture.uvScale));
  }

  void EndTextures() override { EndList(); }

  void Events(const std::vector<LoggedEvent>& events, const std::vector<std::string>& textureOfEvent) override {
    if (length == SummaryLength::kCounts) return;
    Line("");
    Line("events (" + std::to_string(events.size()) + ")");
    for (std::size_t e = 0; e < events.size(); ++e) {
      const LoggedEvent& event = events[e];
      std::string line = "  " + std::to_string(e) + ": " + NameOf(event.type, EventTypeName) + ", " +
                         NameOf(event.severity, SeverityName) + ": " + Shown(event.message);
      std::vector<std::string> about;
      // The vector runs parallel to events but may be shorter, and an empty entry means that no
      // texture is tied to the event.
      if (e < textureOfEvent.size() && !textureOfEvent[e].empty())
        about.push_back("texture " + Shown(textureOfEvent[e]));
      if (!event.files.empty()) {
        std::string lookedFor = "looked for " + Shown(event.files.front());
        for (std::size_t f = 1; f < event.files.size(); ++f) lookedFor += " and " + Shown(event.files[f]);
        about.push_back(std::move(lookedFor));
      }
      // The first remark opens the parenthesis and later ones follow a comma, giving for instance
      // " (texture t1, looked for a.png and b.png)". Without remarks neither bracket is written.
      for (std::size_t a = 0; a < about.size(); ++a) line += (a == 0 ? " (" : ", ") + about[a];
      if (!about.empty()) line += ')';
      Line(line);
    }
  }

  void Diagnostics(const std::vector<LoggedDiagnostic>& diagnostics) override {
    if (length == SummaryLength::kCounts) return;
    Line("");
    Line("diagnostics (" + std::to_string(diagnostics.size()) + ")");
    for (const LoggedDiagnostic& diagnostic : diagnostics) Line("  " + Shown(diagnostic.message));
  }

  void ModelSize(const std::optional<std::array<float, 3>>& extents) override {
    // The blank line sets the size apart from the tree. Without an import it directly follows the
    // heading.
    if (imported) Line("");
    Line("model size: " + Numbers(extents));
  }

  void End(const std::vector<ErrorInfo>& errors) override {
    // The counts length leaves the error list out even when there are errors.
    if (errors.empty() || length == SummaryLength::kCounts) return;
    Line("");
    Line("errors (" + std::to_string(errors.size()) + ")");
    for (const ErrorInfo& error : errors) Line("  " + Shown(error.object) + ": " + Shown(error.message));
  }

  // Output buffers its text, so a failure may show here only some lines after the text it
  // concerns.
  bool Stopped() const override { return !out.Failure().empty(); }

 private:
  bool Shortened() const { return length == SummaryLength::kShortened; }

  // Whether the next style or texture is shown; counts those that are not.
  bool Admit() {
    if (length == SummaryLength::kCounts) return false;
    // With 12 styles in a shortened report, the first ten are admitted and left ends at 2, which
    // EndList reports.
    if (Shortened() && shown == kShown) {
      ++left;
      return false;
    }
    ++shown;
    return true;
  }

  void EndList() {
    if (left > 0) Line("  " + More(left));
  }

  // Reads the elements from the mesh one at a time and writes each at once, so even a large mesh
  // is never collected in memory as text.
  void WriteElements(const IPolygonMesh& mesh) {
    Line("      vertices:");
    const std::uint32_t vertexCount = mesh.VertexCount();
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
      const PolygonVertex vertex = mesh.VertexAt(i);
      Element(i, Numbers(std::array<double, 3>{vertex.X(), vertex.Y(), vertex.Z()}));
    }
    Line("      normals:");
    const std::uint32_t normalCount = mesh.NormalCount();
    for (std::uint32_t i = 0; i < normalCount; ++i) {
      const Normal normal = mesh.NormalAt(i);
      Element(i, Numbers(std::array<double, 3>{normal.X(), normal.Y(), normal.Z()}));
    }
    const std::uint32_t setCount = mesh.TextureVertexSetCount();
    for (std::uint32_t s = 0; s < setCount; ++s) {
      Line("      texture vertices of set " + std::to_string(s) + ":");
      const TextureVertexSet2D* set = mesh.TextureVertexSetAt(s);
      for (std::uint32_t i = 0; i < set->VertexCount(); ++i) {
        const MeshTextureVertex2D& uv = set->VertexAt(i);
        Element(i, Numbers(std::array<double, 2>{uv.U(), uv.V()}));
      }
    }
    Line("      polygons:");
    const std::uint32_t polygonCount = mesh.PolygonCount();
    for (std::uint32_t i = 0; i < polygonCount; ++i) {
      const EditablePolygon* polygon = nullptr;
      // A polygon that cannot be read still gets its line, with "-", so that the numbers before
      // the lines remain the polygon indices.
      if (mesh.PolygonAt(i, polygon) != kValueSpecified || polygon == nullptr) {
        Element(i, std::string(kNone));
        continue;
      }
      const std::uint32_t corners = polygon->VertexCount();
      std::uint32_t styleIndex = 0;
      // The index is used only when the query answered; otherwise the style reads "-" instead of
      // the initial 0, which could pass for a real index.
      const bool hasStyle = mesh.PolygonStyleIndex(i, styleIndex) == kValueSpecified;
      // A null pointer stands for absent normals or texture vertices, which Indices shows as "-".
      // A triangle without normals may read "v 0 1 2 | n - | t 0 1 2 | style 1".
      Element(i, "v " + Indices(polygon->VertexIndices(), corners) + " | n " +
                     Indices(polygon->HasNormals() ? polygon->NormalIndices() : nullptr, corners) + " | t " +
                     Indices(polygon->HasTextureVertices() ? polygon->TextureVertexIndices() : nullptr, corners) +
                     " | style " + (hasStyle ? std::to_string(styleIndex) : std::string(kNone)));
    }
  }

  // All three index lists are read with the polygon's corner count, so each array that is not null
  // must hold at least that many entries.
  static std::string Indices(const std::uint32_t* indices, std::uint32_t count) {
    if (indices == nullptr) return std::string(kNone);
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i > 0) text += ' ';
      text += std::to_string(indices[i]);
    }
    return text;
  }

  void Element(std::uint32_t index, const std::string& text) {
    // Written in pieces, which spares building a joined string for every element of a mesh.
    out.Write("        ");
    out.Write(std::to_string(index));
    out.Write(": ");
    out.Write(text);
    out.Put('\n');
  }

  void Line(const std::string& text) {
    out.Write(text);
    out.Put('\n');
  }

  // Held by reference and not owned: the Output must outlive this report.
  Output& out;
  SummaryLength length;
  std::string hierarchyLine;
  std::string root;
  std::optional<FileInfo> file;
  bool imported = false;
  // Counters for the meshes, kept apart from the pair below, which serves styles and textures in
  // turn.
  std::size_t meshesShown = 0;
  std::size_t meshesLeft = 0;
  std::size_t shown = 0;
  std::size_t left = 0;
};

}  // namespace

std::unique_ptr<ReportSink> MakeSummaryReport(Output& out, SummaryLength length) {
  // The caller owns the report but must keep out alive for as long as the report is in use.
  return std::make_unique<SummaryReport>(out, length);
}

}  // namespace Ovrin

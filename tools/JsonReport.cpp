#include "tools/JsonReport.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include <rapidjson/prettywriter.h>

#include "framework/EditablePolygon.h"
#include "framework/IPolygonMesh.h"
#include "framework/TextureVertexSet2D.h"
#include "tools/EnumNames.h"
#include "tools/TextEscape.h"

namespace Ovrin {

namespace {

// Arrays on one line each: a vertex is "[0.5, 1.0, 2.0]", not four lines.
class Writer : public rapidjson::PrettyWriter<Output> {
 public:
  explicit Writer(Output& out) : PrettyWriter(out) {
    SetIndent(' ', 2);
    SetFormatOptions(rapidjson::kFormatSingleLineArray);
  }

  std::size_t Depth() const { return level_stack_.GetSize() / sizeof(Level); }

  // Closes what is open above depth, so that the document stays whole when
  // a query throws in the middle of a list.
  void CloseTo(std::size_t depth) {
    while (Depth() > depth) {
      if (level_stack_.Top<Level>()->inArray) {
        EndArray();
      } else {
        EndObject();
      }
    }
  }

  void Text(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  }
  void Number(double value) {
    if (std::isfinite(value)) {
      Double(value);
    } else {
      Text(std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
    }
  }
  // A single-precision result as its shortest decimal text, not as the
  // double it widens to (0.1f reads 0.1, not 0.10000000149011612).
  void Number(float value) {
    if (!std::isfinite(value)) return Number(static_cast<double>(value));
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0.0;
    std::from_chars(text, written.ptr, shortest);
    Double(shortest);
  }
  void Count(std::uint64_t value) { Uint64(value); }
  void Texts(const std::vector<std::string>& texts) {
    StartArray();
    for (const std::string& text : texts) Text(text);
    EndArray();
  }
  template <class T, std::size_t N>
  void Numbers(const std::array<T, N>& values) {
    StartArray();
    for (const T value : values) Number(value);
    EndArray();
  }
  template <class T, std::size_t N>
  void Numbers(const std::optional<std::array<T, N>>& values) {
    if (values) {
      Numbers(*values);
    } else {
      Null();
    }
  }
  void Number(const std::optional<double>& value) {
    if (value) {
      Number(*value);
    } else {
      Null();
    }
  }
  // The number and, under key + "Name", its name (null without one).
  void Enumeration(const char* key, const std::optional<std::int32_t>& value,
                   std::optional<std::string_view> (*name)(std::int32_t)) {
    Key(key);
    if (value) {
      Int(*value);
    } else {
      Null();
    }
    Key((std::string(key) + "Name").c_str());
    const std::optional<std::string_view> text = value ? name(*value) : std::nullopt;
    if (text) {
      Text(*text);
    } else {
      Null();
    }
  }
  void Indices(const std::uint32_t* indices, std::uint32_t count) {
    if (indices == nullptr) {
      Null();
      return;
    }
    StartArray();
    for (std::uint32_t i = 0; i < count; ++i) Uint(indices[i]);
    EndArray();
  }
  void Box(const Bounds& bounds) {
    if (bounds.empty) {
      Null();
      return;
    }
    StartObject();
    Key("min");
    Numbers(bounds.min);
    Key("max");
    Numbers(bounds.max);
    EndObject();
  }
  void Polygons(const PolygonStats& stats) {
    Key("triangleCount");
    Count(stats.triangles);
    Key("quadCount");
    Count(stats.quads);
    Key("largerPolygonCount");
    Count(stats.larger);
    Key("degeneratePolygonCount");
    Count(stats.degenerate);
    Key("boundingBox");
    Box(stats.bounds);
  }
};

class JsonReport final : public ReportSink {
 public:
  JsonReport(Output& output, bool sizeOnly) : out(output), writer(output), onlySize(sizeOnly) {}

  void Begin(const InputInfo& input) override {
    writer.StartObject();
    if (onlySize) return;
    writer.Key("input");
    writer.StartObject();
    writer.Key("path");
    writer.Text(input.path);
    writer.Key("version");
    writer.Text(input.version);
    writer.Key("plugInVersion");
    writer.Text(input.plugInVersion);
    writer.Key("hierarchy");
    writer.Text(input.hierarchy);
    writer.Key("unit");
    writer.Int(input.unit);
    writer.Key("detail");
    writer.Bool(input.detail);
    writer.EndObject();
  }

  void Import(const ImportFigures& figures) override {
    writer.Key("import");
    writer.StartObject();
    writer.Key("seconds");
    writer.Number(figures.seconds);
    writer.Key("peakMemoryBytes");
    writer.Count(figures.peakMemoryBytes);
    writer.EndObject();
  }

  void Root(const std::optional<std::string>& id) override {
    writer.Key("root");
    if (id) {
      writer.Text(*id);
    } else {
      writer.Null();
    }
  }

  void File(const FileInfo* file) override {
    writer.Key("file");
    if (file == nullptr) {
      writer.Null();
      return;
    }
    writer.StartObject();
    writer.Key("id");
    writer.Text(file->id);
    writer.Key("name");
    writer.Text(file->name);
    writer.Key("children");
    writer.Texts(file->children);
    writer.Key("styleSet");
    writer.Texts(file->styleSet);
    writer.Key("textureSet");
    writer.Texts(file->textureSet);
    writer.EndObject();
  }

  void Part(const PartInfo* part) override {
    writer.Key("part");
    if (part == nullptr) {
      writer.Null();
      return;
    }
    writer.StartObject();
    writer.Key("id");
    writer.Text(part->id);
    writer.Key("name");
    writer.Text(part->name);
    writer.Key("children");
    writer.Texts(part->children);
    writer.EndObject();
  }

  void BeginMeshes(std::size_t) override {
    writer.Key("meshes");
    writer.StartArray();
  }

  void Mesh(const MeshInfo& info, const IPolygonMesh* mesh) override {
    const std::size_t depth = writer.Depth();
    try {
      WriteMesh(info, mesh);
    } catch (...) {
      writer.CloseTo(depth);
      throw;
    }
  }

  void EndMeshes(const PolygonStats& totals) override {
    writer.EndArray();
    writer.Key("totals");
    writer.StartObject();
    writer.Key("meshCount");
    writer.Count(totals.meshes);
    writer.Key("vertexCount");
    writer.Count(totals.vertices);
    writer.Key("normalCount");
    writer.Count(totals.normals);
    writer.Key("polygonCount");
    writer.Count(totals.polygons);
    writer.Polygons(totals);
    writer.EndObject();
  }

  void BeginStyles(std::size_t) override {
    writer.Key("styles");
    writer.StartArray();
  }

  void Style(const StyleInfo& style) override {
    writer.StartObject();
    writer.Key("id");
    writer.Text(style.id);
    writer.Key("name");
    writer.Text(style.name);
    writer.Key("diffuse");
    writer.Numbers(style.diffuse);
    writer.Key("ambient");
    writer.Numbers(style.ambient);
    writer.Key("specular");
    writer.Numbers(style.specular);
    writer.Key("transmission");
    writer.Numbers(style.transmission);
    writer.Key("shininess");
    writer.Number(style.shininess);
    writer.Key("opacity");
    writer.Number(style.opacity);
    writer.Key("diffuseTexture");
    if (style.diffuseTexture) {
      writer.Text(*style.diffuseTexture);
    } else {
      writer.Null();
    }
    writer.EndObject();
  }

  void EndStyles() override { writer.EndArray(); }

  void BeginTextures(std::size_t) override {
    writer.Key("textures");
    writer.StartArray();
  }

  void Texture(const TextureInfo& texture) override {
    writer.StartObject();
    writer.Key("id");
    writer.Text(texture.id);
    writer.Key("name");
    writer.Text(texture.name);
    writer.Enumeration("textureKind", texture.textureKind, TextureKindName);
    writer.Key("imagePath");
    if (texture.imagePath) {
      writer.Text(*texture.imagePath);
    } else {
      writer.Null();
    }
    // The producer answers the path only for an image it found.
    writer.Key("imageExists");
    writer.Bool(texture.imagePath.has_value());
    writer.Enumeration("imageType", texture.imageType, ImageTypeName);
    writer.Key("uvOffset");
    writer.Numbers(texture.uvOffset);
    writer.Key("uvScale");
    writer.Numbers(texture.uvScale);
    writer.Key("events");
    writer.StartArray();
    for (const std::size_t event : texture.events) writer.Count(event);
    writer.EndArray();
    writer.EndObject();
  }

  void EndTextures() override { writer.EndArray(); }

  void Events(const std::vector<LoggedEvent>& events, const std::vector<std::string>& textureOfEvent) override {
    writer.Key("events");
    writer.StartArray();
    for (std::size_t e = 0; e < events.size(); ++e) {
      const LoggedEvent& event = events[e];
      writer.StartObject();
      writer.Enumeration("type", event.type, EventTypeName);
      writer.Enumeration("severity", event.severity, SeverityName);
      writer.Key("message");
      writer.Text(event.message);
      writer.Key("texture");
      if (e < textureOfEvent.size() && !textureOfEvent[e].empty()) {
        writer.Text(textureOfEvent[e]);
      } else {
        writer.Null();
      }
      writer.EndObject();
    }
    writer.EndArray();
  }

  void ModelSize(const std::optional<std::array<float, 3>>& extents) override {
    writer.Key("modelSize");
    writer.Numbers(extents);
  }

  void End(const std::vector<ErrorInfo>& errors) override {
    if (!onlySize) {
      writer.Key("errors");
      writer.StartArray();
      for (const ErrorInfo& error : errors) {
        writer.StartObject();
        writer.Key("object");
        writer.Text(error.object);
        writer.Key("message");
        writer.Text(error.message);
        writer.EndObject();
      }
      writer.EndArray();
    }
    writer.EndObject();
    out.Put('\n');
  }

 private:
  void WriteMesh(const MeshInfo& info, const IPolygonMesh* mesh) {
    writer.StartObject();
    writer.Key("id");
    writer.Text(info.id);
    writer.Key("name");
    writer.Text(info.name);
    writer.Key("vertexCount");
    writer.Count(info.vertexCount);
    writer.Key("normalCount");
    writer.Count(info.normalCount);
    writer.Key("textureVertexSetCount");
    writer.Count(info.textureVertexCounts.size());
    writer.Key("textureVertexCounts");
    writer.StartArray();
    for (const std::uint32_t count : info.textureVertexCounts) writer.Count(count);
    writer.EndArray();
    writer.Key("polygonCount");
    writer.Count(info.polygonCount);
    writer.Key("allTriangles");
    writer.Count(info.allTriangles);
    writer.Polygons(info.stats);

    // Runs without the detail, every index with it.
    writer.Key("faceSegments");
    writer.StartArray();
    for (const std::optional<IndexRuns>& segment : info.faceSegments) {
      if (!segment) {
        writer.Null();
        continue;
      }
      writer.StartArray();
      for (const auto& [first, last] : *segment) {
        if (mesh != nullptr) {
          for (std::uint64_t i = first; i <= last; ++i) writer.Uint64(i);
        } else {
          writer.StartArray();
          writer.Uint(first);
          writer.Uint(last);
          writer.EndArray();
        }
      }
      writer.EndArray();
    }
    writer.EndArray();

    writer.Enumeration("lengthUnit", info.lengthUnit, UnitName);
    writer.Key("polygonStyles");
    if (info.polygonStyles) {
      writer.StartArray();
      for (const std::vector<std::string>& set : *info.polygonStyles) writer.Texts(set);
      writer.EndArray();
    } else {
      writer.Null();
    }
    writer.Key("polygonsPerStyleSet");
    if (info.polygonStyles) {
      writer.StartArray();
      for (const std::uint64_t count : info.polygonsPerStyleSet) writer.Count(count);
      writer.EndArray();
    } else {
      writer.Null();
    }
    writer.Key("polygonsWithoutStyle");
    writer.Count(info.polygonsWithoutStyle);
    if (mesh != nullptr) WriteElements(*mesh);
    writer.EndObject();
  }

  void WriteElements(const IPolygonMesh& mesh) {
    writer.Key("vertices");
    writer.StartArray();
    const std::uint32_t vertexCount = mesh.VertexCount();
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
      const PolygonVertex vertex = mesh.VertexAt(i);
      writer.Numbers(std::array<double, 3>{vertex.X(), vertex.Y(), vertex.Z()});
    }
    writer.EndArray();
    writer.Key("normals");
    writer.StartArray();
    const std::uint32_t normalCount = mesh.NormalCount();
    for (std::uint32_t i = 0; i < normalCount; ++i) {
      const Normal normal = mesh.NormalAt(i);
      writer.Numbers(std::array<double, 3>{normal.X(), normal.Y(), normal.Z()});
    }
    writer.EndArray();
    writer.Key("textureVertices");
    writer.StartArray();
    const std::uint32_t setCount = mesh.TextureVertexSetCount();
    for (std::uint32_t s = 0; s < setCount; ++s) {
      const TextureVertexSet2D* set = mesh.TextureVertexSetAt(s);
      writer.StartArray();
      for (std::uint32_t i = 0; i < set->VertexCount(); ++i) {
        const MeshTextureVertex2D& uv = set->VertexAt(i);
        writer.Numbers(std::array<double, 2>{uv.U(), uv.V()});
      }
      writer.EndArray();
    }
    writer.EndArray();
    writer.Key("polygons");
    writer.StartArray();
    const std::uint32_t polygonCount = mesh.PolygonCount();
    for (std::uint32_t i = 0; i < polygonCount; ++i) {
      const EditablePolygon* polygon = nullptr;
      if (mesh.PolygonAt(i, polygon) != kValueSpecified || polygon == nullptr) {
        writer.Null();
        continue;
      }
      const std::uint32_t corners = polygon->VertexCount();
      writer.StartObject();
      writer.Key("v");
      writer.Indices(polygon->VertexIndices(), corners);
      writer.Key("n");
      writer.Indices(polygon->HasNormals() ? polygon->NormalIndices() : nullptr, corners);
      writer.Key("t");
      writer.Indices(polygon->HasTextureVertices() ? polygon->TextureVertexIndices() : nullptr, corners);
      writer.EndObject();
    }
    writer.EndArray();
    writer.Key("polygonStyleIndex");
    writer.StartArray();
    for (std::uint32_t i = 0; i < polygonCount; ++i) {
      std::uint32_t index = 0;
      if (mesh.PolygonStyleIndex(i, index) == kValueSpecified) {
        writer.Uint(index);
      } else {
        writer.Null();
      }
    }
    writer.EndArray();
  }

  Output& out;
  Writer writer;
  bool onlySize;
};

}  // namespace

std::unique_ptr<ReportSink> MakeJsonReport(Output& out) { return std::make_unique<JsonReport>(out, false); }

std::unique_ptr<ReportSink> MakeJsonModelSizeReport(Output& out) { return std::make_unique<JsonReport>(out, true); }

}  // namespace Ovrin

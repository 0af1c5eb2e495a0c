/*
 * Writes an inspection as one JSON document, piece by piece as the sink's methods are called. The
 * pretty writer lays out the document, while a mesh's long element lists go through the compact
 * writer and the list formatter, which reads the mesh in batches on the calling thread and may
 * format them on others. Both writers share one Output, so they take turns: CompactValue hands
 * over once the key is out, and the pretty writer goes on after the list is closed. A section's
 * Begin method opens an array that its End method has to close.
 */
#include "tools/JsonReport.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/EditablePolygon.h"
#include "framework/IPolygonMesh.h"
#include "framework/TextureVertexSet2D.h"
#include "tools/EnumNames.h"
#include "tools/JsonListFormatter.h"
#include "tools/JsonWriter.h"
#include "tools/TextEscape.h"

namespace Ovrin {

namespace {

using Json::ChunkWriter;
using Json::CompactWriter;
using Json::ListFormatter;
using Json::PrettyWriter;

// One instance writes one document. Begin opens its outermost object, End closes it, and the
// section methods called in between add their own keys, so the order of the calls is the order of
// the document.
class JsonReport final : public ReportSink {
 public:
  JsonReport(Output& output, bool sizeOnly, std::uint32_t threads)
      : out(output), writer(output), compact(output), lists(threads), onlySize(sizeOnly) {}

  void Begin(const InputInfo& input) override {
    writer.StartObject();
    // A size-only document gets no input member. The flag is looked at only here and in End; the
    // other methods write their keys whenever they are called, so the caller has to leave them
    // out.
    if (onlySize) return;
    writer.Key("input");
    writer.StartObject();
    writer.TextMember("path", input.path);
    writer.TextMember("version", input.version);
    writer.TextMember("plugInVersion", input.plugInVersion);
    writer.TextMember("hierarchy", input.hierarchy);
    writer.Key("unit");
    writer.Int(input.unit);
    writer.BoolMember("detail", input.detail);
    writer.EndObject();
  }

  void Import(const ImportFigures& figures) override {
    writer.Key("import");
    writer.StartObject();
    writer.NumberMember("seconds", figures.seconds);
    writer.CountMember("peakMemoryBytes", figures.peakMemoryBytes);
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
    // A missing file is written as null rather than skipped, so the key is present either way.
    // Part does the same.
    if (file == nullptr) {
      writer.Null();
      return;
    }
    writer.StartObject();
    writer.TextMember("id", file->id);
    writer.TextMember("name", file->name);
    writer.TextsMember("children", file->children);
    writer.TextsMember("styleSet", file->styleSet);
    writer.TextsMember("textureSet", file->textureSet);
    writer.EndObject();
  }

  void Part(const PartInfo* part) override {
    writer.Key("part");
    if (part == nullptr) {
      writer.Null();
      return;
    }
    writer.StartObject();
    writer.TextMember("id", part->id);
    writer.TextMember("name", part->name);
    writer.TextsMember("children", part->children);
    writer.EndObject();
  }

  // The count is not needed, as a JSON array does not state its length in advance.
  void BeginMeshes(std::size_t) override {
    writer.Key("meshes");
    writer.StartArray();
  }

  void Mesh(const MeshInfo& info, const IPolygonMesh* mesh) override {
    // The depth is taken before the mesh's object is opened, so that an exception part way through
    // closes what this mesh opened and leaves the meshes array open. The compact writer is closed
    // first because its lists lie inside that object. The exception then goes on to the caller,
    // which can still write further sections.
    const std::size_t depth = writer.Depth();
    try {
      WriteMesh(info, mesh);
    } catch (...) {
      compact.CloseTo(0);
      writer.CloseTo(depth);
      throw;
    }
  }

  void EndMeshes(const PolygonStats& totals) override {
    // Closes the array from BeginMeshes first, so that totals stands beside meshes and not inside
    // it.
    writer.EndArray();
    writer.Key("totals");
    writer.StartObject();
    writer.CountMember("meshCount", totals.meshes);
    writer.CountMember("vertexCount", totals.vertices);
    writer.CountMember("normalCount", totals.normals);
    writer.CountMember("polygonCount", totals.polygons);
    writer.Polygons(totals);
    writer.EndObject();
  }

  void BeginStyles(std::size_t) override {
    writer.Key("styles");
    writer.StartArray();
  }

  void Style(const StyleInfo& style) override {
    writer.StartObject();
    writer.TextMember("id", style.id);
    writer.TextMember("name", style.name);
    writer.NumbersMember("diffuse", style.diffuse);
    writer.NumbersMember("ambient", style.ambient);
    writer.NumbersMember("specular", style.specular);
    writer.NumbersMember("transmission", style.transmission);
    writer.NumberMember("shininess", style.shininess);
    writer.NumberMember("opacity", style.opacity);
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
    writer.TextMember("id", texture.id);
    writer.TextMember("name", texture.name);
    writer.Enumeration("textureKind", texture.textureKind, TextureKindName);
    writer.Key("imagePath");
    if (texture.imagePath) {
      writer.Text(*texture.imagePath);
    } else {
      writer.Null();
    }
    // The producer answers the path only for an image it found.
    writer.BoolMember("imageExists", texture.imagePath.has_value());
    writer.Enumeration("imageType", texture.imageType, ImageTypeName);
    writer.NumbersMember("uvOffset", texture.uvOffset);
    writer.NumbersMember("uvScale", texture.uvScale);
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
      writer.TextMember("message", event.message);
      writer.Key("texture");
      // textureOfEvent runs parallel to events but may be shorter. An entry that is missing or
      // empty means no texture and becomes null.
      if (e < textureOfEvent.size() && !textureOfEvent[e].empty()) {
        writer.Text(textureOfEvent[e]);
      } else {
        writer.Null();
      }
      writer.Key("filesLookedFor");
      writer.StartArray();
      for (const std::string& file : event.files) writer.Text(file);
      writer.EndArray();
      writer.EndObject();
    }
    writer.EndArray();
  }

  void Diagnostics(const std::vector<LoggedDiagnostic>& diagnostics) override {
    writer.Key("diagnostics");
    writer.StartArray();
    for (const LoggedDiagnostic& diagnostic : diagnostics) {
      writer.StartObject();
      writer.TextMember("kind", diagnostic.kind);
      writer.Key("file");
      if (diagnostic.file.empty()) {
        writer.Null();
      } else {
        writer.Text(diagnostic.file);
      }
      writer.Key("line");
      if (diagnostic.line == 0) {
        writer.Null();
      } else {
        writer.Count(diagnostic.line);
      }
      writer.TextMember("text", diagnostic.message);
      writer.CountMember("count", diagnostic.count);
      writer.BoolMember("summary", diagnostic.summary);
      writer.EndObject();
    }
    writer.EndArray();
  }

  void ModelSize(const std::optional<std::array<float, 3>>& extents) override {
    writer.NumbersMember("modelSize", extents);
  }

  void End(const std::vector<ErrorInfo>& errors) override {
    // Errors handed over for a size-only document are not written.
    if (!onlySize) {
      writer.Key("errors");
      writer.StartArray();
      for (const ErrorInfo& error : errors) {
        writer.StartObject();
        writer.TextMember("object", error.object);
        writer.TextMember("message", error.message);
        writer.EndObject();
      }
      writer.EndArray();
    }
    writer.EndObject();
    // Put directly on the output, since the newline lies outside the JSON value; it has to follow
    // the closing brace.
    out.Put('\n');
  }

  // The writing methods return nothing, so a failed output shows here, through the failure text of
  // the shared Output.
  bool Stopped() const override { return !out.Failure().empty(); }

 private:
  // The figures come from info in either case. A mesh that is not null asks for the detail: it
  // changes the form of the face segments and adds the element lists at the end.
  void WriteMesh(const MeshInfo& info, const IPolygonMesh* mesh) {
    writer.StartObject();
    writer.TextMember("id", info.id);
    writer.TextMember("name", info.name);
    writer.CountMember("vertexCount", info.vertexCount);
    writer.CountMember("normalCount", info.normalCount);
    writer.CountMember("textureVertexSetCount", info.textureVertexCounts.size());
    writer.Key("textureVertexCounts");
    writer.StartArray();
    for (const std::uint32_t count : info.textureVertexCounts) writer.Count(count);
    writer.EndArray();
    writer.CountMember("polygonCount", info.polygonCount);
    writer.CountMember("allTriangles", info.allTriangles);
    writer.Polygons(info.stats);

    // Runs without the detail, every index with it.
    writer.Key("faceSegments");
    writer.StartArray();
    for (const std::optional<IndexRuns>& segment : info.faceSegments) {
      // A segment without runs keeps its place as null, so positions in the array still match
      // those in info.faceSegments.
      if (!segment) {
        writer.Null();
        continue;
      }
      writer.StartArray();
      for (const auto& [first, last] : *segment) {
        if (mesh != nullptr) {
          // Runs include both ends: 3 to 5 is written as 3, 4, 5 here and as the pair 3, 5 in the
          // other branch. The 64-bit counter matters for a run ending at 4294967295, where a
          // 32-bit one would wrap to 0 and the loop would not end.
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
    // Tied to polygonStyles and not to its own contents, so the two keys are either both arrays or
    // both null.
    if (info.polygonStyles) {
      writer.StartArray();
      for (const std::uint64_t count : info.polygonsPerStyleSet) writer.Count(count);
      writer.EndArray();
    } else {
      writer.Null();
    }
    writer.CountMember("polygonsWithoutStyle", info.polygonsWithoutStyle);
    if (mesh != nullptr) WriteElements(*mesh);
    writer.EndObject();
  }

  // The value under key, written by fill with the compact writer: the
  // document's writer puts the separator and indentation before it.
  template <class Fill>
  void CompactValue(const char* key, Fill&& fill) {
    writer.Key(key);
    // The empty raw value adds no characters of its own, but makes the pretty writer emit what
    // precedes a value and count the key as answered. Without it the next key would be taken for
    // this one's value. The compact writer is then reset, since a RapidJSON writer takes one root
    // value at a time and each list is a new root.
    writer.RawValue("", 0, rapidjson::kArrayType);
    compact.Reset(out);
    fill(compact);
  }

  // Each list is given by two functions: the first copies a batch from the mesh into the vectors
  // of a slot, the second writes element k of that slot, where k counts from the start of the
  // batch. The second may run on several threads at once, so it reads the slot and changes nothing
  // in it.
  void WriteElements(const IPolygonMesh& mesh) {
    // Shared by vertices and normals. Both can use triples because Write returns only after its
    // last batch has been formatted and handed to the list.
    const auto formatTriple = [&](ChunkWriter& element, std::size_t slot, std::uint32_t k) {
      element.Numbers(triples[slot][k]);
    };
    CompactValue("vertices", [&](CompactWriter& list) {
      lists.Write(
          list, mesh.VertexCount(),
          [&](std::size_t slot, std::uint32_t first, std::uint32_t size) {
            // Resize this slot alone: the other may still be in formatting. For 70000 vertices the
            // batches hold 32768, 32768 and 4464 elements in slots 0, 1 and 0, and k = 10 of the
            // second batch is vertex 32778.
            triples[slot].resize(size);
            for (std::uint32_t k = 0; k < size; ++k) {
              const PolygonVertex vertex = mesh.VertexAt(first + k);
              triples[slot][k] = {vertex.X(), vertex.Y(), vertex.Z()};
            }
          },
          formatTriple);
    });
    CompactValue("normals", [&](CompactWriter& list) {
      lists.Write(
          list, mesh.NormalCount(),
          [&](std::size_t slot, std::uint32_t first, std::uint32_t size) {
            triples[slot].resize(size);
            for (std::uint32_t k = 0; k < size; ++k) {
              const Normal normal = mesh.NormalAt(first + k);
              triples[slot][k] = {normal.X(), normal.Y(), normal.Z()};
            }
          },
          formatTriple);
    });
    CompactValue("textureVertices", [&](CompactWriter& list) {
      // The outer array is opened by hand, and each Write adds one inner array to it, so a mesh
      // without sets gives an empty array.
      list.StartArray();
      const std::uint32_t setCount = mesh.TextureVertexSetCount();
      for (std::uint32_t s = 0; s < setCount; ++s) {
        const TextureVertexSet2D* set = mesh.TextureVertexSetAt(s);
        lists.Write(
            list, set->VertexCount(),
            [&](std::size_t slot, std::uint32_t first, std::uint32_t size) {
              pairs[slot].resize(size);
              for (std::uint32_t k = 0; k < size; ++k) {
                const MeshTextureVertex2D& uv = set->VertexAt(first + k);
                pairs[slot][k] = {uv.U(), uv.V()};
              }
            },
            [&](ChunkWriter& element, std::size_t slot, std::uint32_t k) { element.Numbers(pairs[slot][k]); });
      }
      list.EndArray();
    });
    const std::uint32_t polygonCount = mesh.PolygonCount();
    CompactValue("polygons", [&](CompactWriter& list) {
      lists.Write(
          list, polygonCount,
          [&](std::size_t slot, std::uint32_t first, std::uint32_t size) {
            std::vector<const EditablePolygon*>& batch = polygons[slot];
            batch.resize(size);
            for (std::uint32_t k = 0; k < size; ++k) {
              const EditablePolygon* polygon = nullptr;
              // A polygon the mesh does not answer is kept as a null pointer and written as null,
              // as is one without vertex indices. The array thus has one element for each polygon
              // number.
              batch[k] = mesh.PolygonAt(first + k, polygon) == kValueSpecified ? polygon : nullptr;
            }
          },
          [&](ChunkWriter& element, std::size_t slot, std::uint32_t k) {
            const EditablePolygon* polygon = polygons[slot][k];
            if (polygon == nullptr || polygon->VertexIndices() == nullptr) {
              element.Null();
              return;
            }
            const std::uint32_t corners = polygon->VertexCount();
            element.StartObject();
            element.Key("v");
            element.Indices(polygon->VertexIndices(), corners);
            element.Key("n");
            // The same corner count serves all three lists, so entry c of n and of t belongs to
            // corner c of v. A polygon without normals or texture vertices passes a null pointer
            // in place of the indices.
            element.Indices(polygon->HasNormals() ? polygon->NormalIndices() : nullptr, corners);
            element.Key("t");
            element.Indices(polygon->HasTextureVertices() ? polygon->TextureVertexIndices() : nullptr, corners);
            element.EndObject();
          });
    });
    CompactValue("polygonStyleIndex", [&](CompactWriter& list) {
      lists.Write(
          list, polygonCount,
          [&](std::size_t slot, std::uint32_t first, std::uint32_t size) {
            styleIndices[slot].resize(size);
            for (std::uint32_t k = 0; k < size; ++k) {
              std::uint32_t index = 0;
              // The signed 64-bit element holds any 32-bit index and still leaves -1 free, so
              // index 4294967295 is not mistaken for a polygon without a style.
              styleIndices[slot][k] =
                  mesh.PolygonStyleIndex(first + k, index) == kValueSpecified ? std::int64_t{index} : -1;
            }
          },
          [&](ChunkWriter& element, std::size_t slot, std::uint32_t k) {
            if (styleIndices[slot][k] < 0) {
              element.Null();
            } else {
              element.Uint64(static_cast<std::uint64_t>(styleIndices[slot][k]));
            }
          });
    });
  }

  // Held by reference, so the output has to outlive the report.
  Output& out;
  PrettyWriter writer;
  CompactWriter compact;
  ListFormatter lists;
  // The batch of elements the lists are formatted from, kept for the next.
  std::array<std::vector<std::array<double, 3>>, 2> triples;
  std::array<std::vector<std::array<double, 2>>, 2> pairs;
  // A polygon's indices are read where its element is formatted: the
  // polygon is the mesh's, unchanged while the mesh lives.
  std::array<std::vector<const EditablePolygon*>, 2> polygons;
  std::array<std::vector<std::int64_t>, 2> styleIndices;  // -1 for none
  bool onlySize;
};

}  // namespace

// The thread count goes to the list formatter alone; 1 formats everything on the calling thread.
std::unique_ptr<ReportSink> MakeJsonReport(Output& out, std::uint32_t threads) {
  return std::make_unique<JsonReport>(out, false, threads);
}

// A count of 1 keeps the list formatter from setting up a task arena.
std::unique_ptr<ReportSink> MakeJsonModelSizeReport(Output& out) { return std::make_unique<JsonReport>(out, true, 1); }

}  // namespace Ovrin

#include "tools/JsonReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "framework/EditablePolygon.h"
#include "framework/IPolygonMesh.h"
#include "framework/TextureVertexSet2D.h"
#include "tools/EnumNames.h"
#include "tools/TextEscape.h"

namespace Ovrin {

namespace {

// The library's writers with what the report needs of them. Base is the
// pretty writer for the document or the compact one for element lists.
template <class Base>
class Writer : public Base {
 public:
  using Level = typename Base::Level;

  template <class Stream>
  explicit Writer(Stream& out) : Base(out) {}

  std::size_t Depth() const { return this->level_stack_.GetSize() / sizeof(Level); }

  // Closes what is open above depth, so that the document stays whole when
  // a query throws in the middle of a list.
  void CloseTo(std::size_t depth) {
    while (Depth() > depth) {
      if (this->level_stack_.template Top<Level>()->inArray) {
        this->EndArray();
      } else {
        this->EndObject();
      }
    }
  }

  // A value the library wrote before, taken over whole: the library's
  // RawValue with one copy of the bytes instead of a loop over them.
  void WrittenValue(std::string_view json) {
    this->Prefix(rapidjson::kArrayType);
    this->os_->Write(json);
    this->EndValue(true);
  }

  void Text(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    this->String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  }
  void Number(double value) {
    if (std::isfinite(value)) {
      this->Double(value);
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
    this->Double(shortest);
  }
  void Count(std::uint64_t value) { this->Uint64(value); }
  void Texts(const std::vector<std::string>& texts) {
    this->StartArray();
    for (const std::string& text : texts) Text(text);
    this->EndArray();
  }
  template <class T, std::size_t N>
  void Numbers(const std::array<T, N>& values) {
    this->StartArray();
    for (const T value : values) Number(value);
    this->EndArray();
  }
  template <class T, std::size_t N>
  void Numbers(const std::optional<std::array<T, N>>& values) {
    if (values) {
      Numbers(*values);
    } else {
      this->Null();
    }
  }
  void Number(const std::optional<double>& value) {
    if (value) {
      Number(*value);
    } else {
      this->Null();
    }
  }
  // The number and, under key + "Name", its name (null without one).
  void Enumeration(const char* key, const std::optional<std::int32_t>& value,
                   std::optional<std::string_view> (*name)(std::int32_t)) {
    this->Key(key);
    if (value) {
      this->Int(*value);
    } else {
      this->Null();
    }
    this->Key((std::string(key) + "Name").c_str());
    const std::optional<std::string_view> text = value ? name(*value) : std::nullopt;
    if (text) {
      Text(*text);
    } else {
      this->Null();
    }
  }
  void Indices(const std::uint32_t* indices, std::uint32_t count) {
    if (indices == nullptr) {
      this->Null();
      return;
    }
    this->StartArray();
    for (std::uint32_t i = 0; i < count; ++i) this->Uint(indices[i]);
    this->EndArray();
  }
  void Box(const Bounds& bounds) {
    if (bounds.empty) {
      this->Null();
      return;
    }
    this->StartObject();
    this->Key("min");
    Numbers(bounds.min);
    this->Key("max");
    Numbers(bounds.max);
    this->EndObject();
  }
  void Polygons(const PolygonStats& stats) {
    this->Key("triangleCount");
    Count(stats.triangles);
    this->Key("quadCount");
    Count(stats.quads);
    this->Key("largerPolygonCount");
    Count(stats.larger);
    this->Key("degeneratePolygonCount");
    Count(stats.degenerate);
    this->Key("boundingBox");
    Box(stats.bounds);
  }
};

// The document: indented objects, arrays on one line each (a vertex is
// "[0.5, 1.0, 2.0]", not four lines).
class PrettyWriter : public Writer<rapidjson::PrettyWriter<Output>> {
 public:
  explicit PrettyWriter(Output& out) : Writer(out) {
    SetIndent(' ', 2);
    SetFormatOptions(rapidjson::kFormatSingleLineArray);
  }
};

// An element list of --detail as one compact value, the bulk of the
// document: half the bytes of the indented form and quicker to write.
using CompactWriter = Writer<rapidjson::Writer<Output>>;
using ChunkWriter = Writer<rapidjson::Writer<rapidjson::StringBuffer>>;

// Writes the elements of a long list with the threads of the budget, each
// element by the library's writer. The calling thread reads batches of
// elements from the mesh (the plug-in's objects are read from one thread)
// into one of two slots; a batch is cut into chunks formatted at once on
// the other threads, each element a value of its own in its chunk's buffer,
// while the calling thread hands the previous batch to the list and reads
// the next. Memory stays that of two batches whatever the list's length.
class ListFormatter {
 public:
  explicit ListFormatter(std::uint32_t threads) {
    if (threads == 1) return;
    arena.emplace(threads == 0 ? tbb::task_arena::automatic : static_cast<int>(threads));
    group = std::make_unique<tbb::task_group>();
  }

  // read(slot, first, size) reads elements first to first + size - 1 into
  // the caller's batch of that slot (0 or 1); format(writer, slot, k) writes
  // element k of it.
  template <class Read, class Format>
  void Write(CompactWriter& list, std::uint32_t count, Read&& read, Format&& format) {
    list.StartArray();
    std::size_t batch = 0;
    for (std::uint32_t first = 0; first < count; first += kBatch, ++batch) {
      const std::size_t slot = batch % 2;
      const std::uint32_t size = std::min(kBatch, count - first);
      try {
        read(slot, first, size);
      } catch (...) {
        // The batch in formatting uses what is about to be unwound.
        Wait();
        throw;
      }
      Wait();
      Prepare(slots[slot], size);
      const auto formatSlot = [this, &format, slot] { FormatSlot(slots[slot], slot, format); };
      if (arena) {
        arena->execute([&] { group->run(formatSlot); });
      } else {
        formatSlot();
      }
      if (batch > 0) Emit(slots[1 - slot], list);
    }
    Wait();
    if (batch > 0) Emit(slots[(batch - 1) % 2], list);
    list.EndArray();
  }

 private:
  static constexpr std::uint32_t kBatch = 1u << 14;
  static constexpr std::uint32_t kChunk = 1u << 10;

  struct Chunk {
    rapidjson::StringBuffer text;
    ChunkWriter writer{text};
    std::vector<std::size_t> ends;
  };
  struct Slot {
    std::uint32_t size = 0;
    std::size_t chunkCount = 0;
    std::vector<std::unique_ptr<Chunk>> chunks;
  };

  void Wait() {
    if (arena) arena->execute([&] { group->wait(); });
  }

  static void Prepare(Slot& slot, std::uint32_t size) {
    slot.size = size;
    slot.chunkCount = (size + kChunk - 1) / kChunk;
    while (slot.chunks.size() < slot.chunkCount) slot.chunks.push_back(std::make_unique<Chunk>());
  }

  template <class FormatElement>
  void FormatSlot(Slot& slot, std::size_t slotIndex, FormatElement& format) {
    const auto formatChunk = [&](std::size_t c) {
      Chunk& chunk = *slot.chunks[c];
      chunk.text.Clear();
      chunk.ends.clear();
      const std::uint32_t end = std::min<std::uint32_t>(slot.size, static_cast<std::uint32_t>((c + 1) * kChunk));
      for (std::uint32_t k = static_cast<std::uint32_t>(c * kChunk); k < end; ++k) {
        chunk.writer.Reset(chunk.text);
        format(chunk.writer, slotIndex, k);
        chunk.ends.push_back(chunk.text.GetSize());
      }
    };
    if (arena && slot.chunkCount > 1) {
      tbb::parallel_for(std::size_t{0}, slot.chunkCount, formatChunk);
    } else {
      for (std::size_t c = 0; c < slot.chunkCount; ++c) formatChunk(c);
    }
  }

  static void Emit(const Slot& slot, CompactWriter& list) {
    for (std::size_t c = 0; c < slot.chunkCount; ++c) {
      const Chunk& chunk = *slot.chunks[c];
      std::size_t start = 0;
      for (const std::size_t end : chunk.ends) {
        list.WrittenValue(std::string_view(chunk.text.GetString() + start, end - start));
        start = end;
      }
    }
  }

  std::optional<tbb::task_arena> arena;
  std::unique_ptr<tbb::task_group> group;  // held apart: its destructor may throw
  std::array<Slot, 2> slots;
};

class JsonReport final : public ReportSink {
 public:
  JsonReport(Output& output, bool sizeOnly, std::uint32_t threads)
      : out(output), writer(output), compact(output), lists(threads), onlySize(sizeOnly) {}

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
      compact.CloseTo(0);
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
      writer.Key("kind");
      writer.Text(diagnostic.kind);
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
      writer.Key("text");
      writer.Text(diagnostic.message);
      writer.Key("count");
      writer.Count(diagnostic.count);
      writer.Key("summary");
      writer.Bool(diagnostic.summary);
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

  bool Stopped() const override { return !out.Failure().empty(); }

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

  // The value under key, written by fill with the compact writer: the
  // document's writer puts the separator and indentation before it.
  template <class Fill>
  void CompactValue(const char* key, Fill&& fill) {
    writer.Key(key);
    writer.RawValue("", 0, rapidjson::kArrayType);
    compact.Reset(out);
    fill(compact);
  }

  void WriteElements(const IPolygonMesh& mesh) {
    const auto formatTriple = [&](ChunkWriter& element, std::size_t slot, std::uint32_t k) {
      element.Numbers(triples[slot][k]);
    };
    CompactValue("vertices", [&](CompactWriter& list) {
      lists.Write(
          list, mesh.VertexCount(),
          [&](std::size_t slot, std::uint32_t first, std::uint32_t size) {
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
          [&](std::size_t slot, std::uint32_t first, std::uint32_t size) { ReadPolygons(mesh, slot, first, size); },
          [&](ChunkWriter& element, std::size_t slot, std::uint32_t k) {
            const PolygonEntry& entry = polygonEntries[slot][k];
            if (!entry.answered) {
              element.Null();
              return;
            }
            const std::uint32_t* indices = cornerIndices[slot].data() + entry.start;
            element.StartObject();
            element.Key("v");
            element.Indices(indices, entry.corners);
            element.Key("n");
            element.Indices(entry.normals ? indices + entry.corners : nullptr, entry.corners);
            element.Key("t");
            element.Indices(entry.textures ? indices + (entry.normals ? 2 : 1) * std::size_t{entry.corners} : nullptr,
                            entry.corners);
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

  // Copies the corners of a batch of polygons: vertex, normal and texture
  // vertex indices one after the other, those a polygon has.
  void ReadPolygons(const IPolygonMesh& mesh, std::size_t slot, std::uint32_t first, std::uint32_t size) {
    std::vector<PolygonEntry>& entries = polygonEntries[slot];
    std::vector<std::uint32_t>& indices = cornerIndices[slot];
    entries.resize(size);
    indices.clear();
    for (std::uint32_t k = 0; k < size; ++k) {
      const EditablePolygon* polygon = nullptr;
      PolygonEntry& entry = entries[k];
      entry = {};
      if (mesh.PolygonAt(first + k, polygon) != kValueSpecified || polygon == nullptr ||
          polygon->VertexIndices() == nullptr) {
        continue;
      }
      entry.answered = true;
      entry.corners = polygon->VertexCount();
      entry.start = indices.size();
      entry.normals = polygon->HasNormals() && polygon->NormalIndices() != nullptr;
      entry.textures = polygon->HasTextureVertices() && polygon->TextureVertexIndices() != nullptr;
      const auto append = [&](const std::uint32_t* from) { indices.insert(indices.end(), from, from + entry.corners); };
      append(polygon->VertexIndices());
      if (entry.normals) append(polygon->NormalIndices());
      if (entry.textures) append(polygon->TextureVertexIndices());
    }
  }

  Output& out;
  PrettyWriter writer;
  CompactWriter compact;
  ListFormatter lists;
  // The batch of elements the lists are formatted from, kept for the next.
  std::array<std::vector<std::array<double, 3>>, 2> triples;
  std::array<std::vector<std::array<double, 2>>, 2> pairs;
  struct PolygonEntry {
    bool answered;
    bool normals;
    bool textures;
    std::uint32_t corners;
    std::size_t start;  // of its vertex indices in cornerIndices; normals and texture vertices follow
  };
  std::array<std::vector<PolygonEntry>, 2> polygonEntries;
  std::array<std::vector<std::uint32_t>, 2> cornerIndices;
  std::array<std::vector<std::int64_t>, 2> styleIndices;  // -1 for none
  bool onlySize;
};

}  // namespace

std::unique_ptr<ReportSink> MakeJsonReport(Output& out, std::uint32_t threads) {
  return std::make_unique<JsonReport>(out, false, threads);
}

std::unique_ptr<ReportSink> MakeJsonModelSizeReport(Output& out) { return std::make_unique<JsonReport>(out, true, 1); }

}  // namespace Ovrin

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/EventLog.h"
#include "tools/MeshStats.h"

namespace Ovrin {

class IPolygonMesh;

// What the report says about one object, as the walk asked it; every string
// is as the plug-in answered it (the writers escape). An unanswered query is
// an empty optional.
struct FileInfo {
  std::string id;
  std::string name;
  std::vector<std::string> children;
  std::vector<std::string> styleSet;
  std::vector<std::string> textureSet;
};

struct PartInfo {
  std::string id;
  std::string name;
  std::vector<std::string> children;
};

// A face segment as its runs of consecutive polygon indices, first and last.
using IndexRuns = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct MeshInfo {
  std::string id;
  std::string name;
  std::uint32_t vertexCount = 0;
  std::uint32_t normalCount = 0;
  std::vector<std::uint32_t> textureVertexCounts;  // per set
  std::uint32_t polygonCount = 0;
  std::uint32_t allTriangles = 0;
  std::vector<std::optional<IndexRuns>> faceSegments;
  std::optional<std::int32_t> lengthUnit;
  std::optional<std::vector<std::vector<std::string>>> polygonStyles;
  std::vector<std::uint64_t> polygonsPerStyleSet;
  std::uint64_t polygonsWithoutStyle = 0;
  PolygonStats stats;
};

struct StyleInfo {
  std::string id;
  std::string name;
  std::optional<std::array<double, 3>> diffuse, ambient, specular, transmission;
  std::optional<double> shininess, opacity;
  std::optional<std::string> diffuseTexture;
};

struct TextureInfo {
  std::string id;
  std::string name;
  std::optional<std::int32_t> textureKind;
  std::optional<std::string> imagePath;  // answered only for an image that exists
  std::optional<std::int32_t> imageType;
  std::optional<std::array<double, 2>> uvOffset, uvScale;
  std::vector<std::size_t> events;  // positions in the event log of what its ImagePath query raised
};

struct ErrorInfo {
  std::string object;
  std::string message;
};

struct ImportFigures {
  double seconds = 0.0;
  std::uint64_t peakMemoryBytes = 0;  // of the whole process when the import returned
};

struct InputInfo {
  std::string path;
  std::string version;
  std::string plugInVersion;
  std::string hierarchy;
  std::int32_t unit = 0;
  bool detail = false;
};

// Receives the report piece by piece, in this order, as the walk goes:
// Begin, then (after an import) Import, Root, File, Part, BeginMeshes, Mesh
// for each, EndMeshes, BeginStyles, Style for each, EndStyles, the same for
// textures, Events, Diagnostics; then ModelSize when asked; End last. Nothing of the tree
// is kept beyond the call that hands it over, so a writer writes as it goes.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void Begin(const InputInfo& input) = 0;
  virtual void Import(const ImportFigures& figures) = 0;
  virtual void Root(const std::optional<std::string>& id) = 0;
  virtual void File(const FileInfo* file) = 0;  // null: no file object
  virtual void Part(const PartInfo* part) = 0;  // null: no part
  virtual void BeginMeshes(std::size_t count) = 0;
  // With mesh given, the writer also lists its elements, querying it.
  virtual void Mesh(const MeshInfo& info, const IPolygonMesh* mesh) = 0;
  virtual void EndMeshes(const PolygonStats& totals) = 0;
  virtual void BeginStyles(std::size_t count) = 0;
  virtual void Style(const StyleInfo& style) = 0;
  virtual void EndStyles() = 0;
  virtual void BeginTextures(std::size_t count) = 0;
  virtual void Texture(const TextureInfo& texture) = 0;
  virtual void EndTextures() = 0;
  virtual void Events(const std::vector<LoggedEvent>& events, const std::vector<std::string>& textureOfEvent) = 0;
  virtual void Diagnostics(const std::vector<LoggedDiagnostic>& diagnostics) = 0;
  virtual void ModelSize(const std::optional<std::array<float, 3>>& extents) = 0;
  virtual void End(const std::vector<ErrorInfo>& errors) = 0;
  // True once the output has failed: the walk need not go on.
  virtual bool Stopped() const = 0;
};

}  // namespace Ovrin

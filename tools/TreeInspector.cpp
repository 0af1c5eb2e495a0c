#include "tools/TreeInspector.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Color.h"
#include "framework/EditablePolygon.h"
#include "framework/Exception.h"
#include "framework/FaceSegmentInfo.h"
#include "framework/IFile.h"
#include "framework/IMaterialTexture.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/IRenderStyle.h"
#include "framework/IdSetSet.h"
#include "framework/TextureVertexSet2D.h"
#include "tools/JsonNumber.h"

namespace Ovrin {

using Json = nlohmann::ordered_json;

namespace {

// Runs one step of the walk; an exception out of the producer is recorded
// with the object it concerns, and the walk goes on with the next object.
template <class Step>
bool Attempt(Json& errors, const std::string& object, Step&& step) {
  try {
    step();
    return true;
  } catch (const Exception& exception) {
    errors.push_back({{"object", object}, {"message", exception.Message().Str()}});
  } catch (const std::exception& exception) {
    errors.push_back({{"object", object}, {"message", exception.what()}});
  } catch (...) {
    errors.push_back({{"object", object}, {"message", "unknown exception"}});
  }
  return false;
}

Json IdList(const IdSet& ids) {
  Json list = Json::array();
  for (const UTF8String& id : ids.Ids()) list.push_back(id.Str());
  return list;
}

Json ColorOrNull(IsValueSpecifiedEnum answer, const Color& color) {
  if (answer != kValueSpecified) return nullptr;
  return Json::array({JsonDouble(color.Red()), JsonDouble(color.Green()), JsonDouble(color.Blue())});
}

Json DoubleOrNull(IsValueSpecifiedEnum answer, double value) {
  return answer == kValueSpecified ? JsonDouble(value) : Json(nullptr);
}

Json PairOrNull(IsValueSpecifiedEnum answer, double u, double v) {
  return answer == kValueSpecified ? Json::array({JsonDouble(u), JsonDouble(v)}) : Json(nullptr);
}

Json IndexList(const std::uint32_t* indices, std::uint32_t count) {
  if (indices == nullptr) return nullptr;
  Json list = Json::array();
  for (std::uint32_t i = 0; i < count; ++i) list.push_back(indices[i]);
  return list;
}

}  // namespace

TreeInspector::TreeInspector(IProducer& inspected, bool withDetail) : producer(inspected), detail(withDetail) {}

template <class Interface>
Interface* TreeInspector::LoadAs(const UTF8String& id, const char* kind, Json& errors) {
  IObject* object = nullptr;
  if (!Attempt(errors, id.Str(), [&] { object = producer.Load(id); })) return nullptr;
  if (object == nullptr) {
    errors.push_back({{"object", id.Str()}, {"message", "Load answers no object"}});
    return nullptr;
  }
  auto* typed = dynamic_cast<Interface*>(object);
  if (typed == nullptr) errors.push_back({{"object", id.Str()}, {"message", std::string("not a ") + kind}});
  return typed;
}

void TreeInspector::Inspect(Json& report, Json& errors) {
  report["root"] = nullptr;
  report["file"] = nullptr;
  report["part"] = nullptr;
  report["meshes"] = Json::array();
  report["styles"] = Json::array();
  report["textures"] = Json::array();

  std::optional<RootId> root;
  if (!Attempt(errors, "RootObjectId", [&] { root = producer.RootObjectId(); })) return;
  report["root"] = root->Id().Str();
  const IFile* file = LoadAs<IFile>(root->Id(), "file", errors);
  if (file == nullptr) return;
  Json fileReport;
  if (!Attempt(errors, root->Id().Str(), [&] { fileReport = FileReport(*file); })) return;
  report["file"] = fileReport;

  Json partReport = nullptr;
  if (!fileReport["children"].empty()) {
    const UTF8String partId(fileReport["children"][0].get<std::string>());
    if (const IPart* part = LoadAs<IPart>(partId, "part", errors)) {
      Attempt(errors, partId.Str(), [&] { partReport = PartReport(*part); });
    }
  }
  report["part"] = partReport;
  if (partReport.is_object()) {
    for (const Json& child : partReport["children"]) {
      const UTF8String meshId(child.get<std::string>());
      if (const IPolygonMesh* mesh = LoadAs<IPolygonMesh>(meshId, "polygon mesh", errors)) {
        Attempt(errors, meshId.Str(), [&] { report["meshes"].push_back(MeshReport(*mesh)); });
      }
    }
  }
  for (const Json& entry : fileReport["styleSet"]) {
    const UTF8String styleId(entry.get<std::string>());
    if (const IRenderStyle* style = LoadAs<IRenderStyle>(styleId, "render style", errors)) {
      Attempt(errors, styleId.Str(), [&] { report["styles"].push_back(StyleReport(*style)); });
    }
  }
  for (const Json& entry : fileReport["textureSet"]) {
    const UTF8String textureId(entry.get<std::string>());
    if (const IMaterialTexture* texture = LoadAs<IMaterialTexture>(textureId, "texture", errors)) {
      Attempt(errors, textureId.Str(), [&] { report["textures"].push_back(TextureReport(*texture)); });
    }
  }
}

Json TreeInspector::FileReport(const IFile& file) const {
  Json children = Json::array();
  const std::uint64_t count = file.ChildCount();
  for (std::uint64_t i = 0; i < count; ++i) children.push_back(file.ChildIdAt(i).Id().Str());
  return {
      {"id", file.ObjectId().Str()},         {"name", file.ObjectName().ToUTF8()},      {"children", children},
      {"styleSet", IdList(file.StyleSet())}, {"textureSet", IdList(file.TextureSet())},
  };
}

Json TreeInspector::PartReport(const IPart& part) const {
  Json children = Json::array();
  const std::uint64_t count = part.ChildCount();
  for (std::uint64_t i = 0; i < count; ++i) children.push_back(part.ChildIdAt(i).Id().Str());
  return {{"id", part.ObjectId().Str()}, {"name", part.ObjectName().ToUTF8()}, {"children", children}};
}

Json TreeInspector::MeshReport(const IPolygonMesh& mesh) const {
  Json report;
  report["id"] = mesh.ObjectId().Str();
  report["name"] = mesh.ObjectName().ToUTF8();
  const std::uint32_t vertexCount = mesh.VertexCount();
  const std::uint32_t normalCount = mesh.NormalCount();
  const std::uint32_t setCount = mesh.TextureVertexSetCount();
  const std::uint32_t polygonCount = mesh.PolygonCount();
  report["vertexCount"] = vertexCount;
  report["normalCount"] = normalCount;
  report["textureVertexSetCount"] = setCount;
  Json setSizes = Json::array();
  for (std::uint32_t s = 0; s < setCount; ++s) setSizes.push_back(mesh.TextureVertexSetAt(s)->VertexCount());
  report["textureVertexCounts"] = setSizes;
  report["polygonCount"] = polygonCount;
  report["allTriangles"] = mesh.AllTriangles();

  Json segments = Json::array();
  const std::uint32_t segmentCount = mesh.FaceSegmentCount();
  for (std::uint32_t i = 0; i < segmentCount; ++i) {
    FaceSegmentInfo segment;
    if (mesh.FaceSegmentAt(i, segment) == kValueSpecified) {
      segments.push_back(segment.PolygonIndices().ToVector());
    } else {
      segments.push_back(nullptr);
    }
  }
  report["faceSegments"] = segments;

  UnitTypeEnum unit = kUnitUnknown;
  report["lengthUnit"] = mesh.LengthUnit(unit) == kValueSpecified ? Json(unit) : Json(nullptr);

  IdSetSet styleSets;
  std::vector<std::uint64_t> polygonsPerSet;
  if (mesh.PolygonStyles(styleSets) == kValueSpecified) {
    Json sets = Json::array();
    for (std::size_t k = 0; k < styleSets.Size(); ++k) sets.push_back(IdList(styleSets.At(k)));
    report["polygonStyles"] = sets;
    polygonsPerSet.resize(styleSets.Size());
  } else {
    report["polygonStyles"] = nullptr;
  }
  // Asked once per polygon: the counts go to the summary, the indices to the
  // detail.
  std::uint64_t withoutStyle = 0;
  Json styleIndices = Json::array();
  for (std::uint32_t i = 0; i < polygonCount; ++i) {
    std::uint32_t index = 0;
    if (mesh.PolygonStyleIndex(i, index) == kValueSpecified) {
      if (index < polygonsPerSet.size()) ++polygonsPerSet[index];
      if (detail) styleIndices.push_back(index);
    } else {
      ++withoutStyle;
      if (detail) styleIndices.push_back(nullptr);
    }
  }
  report["polygonsPerStyleSet"] = report["polygonStyles"].is_null() ? Json(nullptr) : Json(polygonsPerSet);
  report["polygonsWithoutStyle"] = withoutStyle;
  if (!detail) return report;

  Json vertices = Json::array();
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    const PolygonVertex vertex = mesh.VertexAt(i);
    vertices.push_back({JsonDouble(vertex.X()), JsonDouble(vertex.Y()), JsonDouble(vertex.Z())});
  }
  report["vertices"] = vertices;
  Json normals = Json::array();
  for (std::uint32_t i = 0; i < normalCount; ++i) {
    const Normal normal = mesh.NormalAt(i);
    normals.push_back({JsonDouble(normal.X()), JsonDouble(normal.Y()), JsonDouble(normal.Z())});
  }
  report["normals"] = normals;
  Json textureVertices = Json::array();
  for (std::uint32_t s = 0; s < setCount; ++s) {
    const TextureVertexSet2D* set = mesh.TextureVertexSetAt(s);
    Json uvs = Json::array();
    for (std::uint32_t i = 0; i < set->VertexCount(); ++i) {
      const MeshTextureVertex2D& uv = set->VertexAt(i);
      uvs.push_back({JsonDouble(uv.U()), JsonDouble(uv.V())});
    }
    textureVertices.push_back(uvs);
  }
  report["textureVertices"] = textureVertices;
  Json polygons = Json::array();
  for (std::uint32_t i = 0; i < polygonCount; ++i) {
    const EditablePolygon* polygon = nullptr;
    if (mesh.PolygonAt(i, polygon) != kValueSpecified || polygon == nullptr) {
      polygons.push_back(nullptr);
      continue;
    }
    const std::uint32_t corners = polygon->VertexCount();
    polygons.push_back({
        {"v", IndexList(polygon->VertexIndices(), corners)},
        {"n", polygon->HasNormals() ? IndexList(polygon->NormalIndices(), corners) : Json(nullptr)},
        {"t", polygon->HasTextureVertices() ? IndexList(polygon->TextureVertexIndices(), corners) : Json(nullptr)},
    });
  }
  report["polygons"] = polygons;
  report["polygonStyleIndex"] = styleIndices;
  return report;
}

Json TreeInspector::StyleReport(const IRenderStyle& style) const {
  Color diffuse;
  Color ambient;
  Color specular;
  Color transmission;
  double shininess = 0.0;
  double opacity = 0.0;
  UTF8String texture;
  // Each query before its answer is read: arguments of one call are
  // evaluated in no fixed order.
  const IsValueSpecifiedEnum hasDiffuse = style.DiffuseColor(diffuse);
  const IsValueSpecifiedEnum hasAmbient = style.AmbientColor(ambient);
  const IsValueSpecifiedEnum hasSpecular = style.SpecularColor(specular);
  const IsValueSpecifiedEnum hasTransmission = style.TransmissionColor(transmission);
  const IsValueSpecifiedEnum hasShininess = style.Shininess(shininess);
  const IsValueSpecifiedEnum hasOpacity = style.Opacity(opacity);
  const IsValueSpecifiedEnum hasTexture = style.DiffuseTexture(texture);
  return {
      {"id", style.ObjectId().Str()},
      {"name", style.ObjectName().ToUTF8()},
      {"diffuse", ColorOrNull(hasDiffuse, diffuse)},
      {"ambient", ColorOrNull(hasAmbient, ambient)},
      {"specular", ColorOrNull(hasSpecular, specular)},
      {"transmission", ColorOrNull(hasTransmission, transmission)},
      {"shininess", DoubleOrNull(hasShininess, shininess)},
      {"opacity", DoubleOrNull(hasOpacity, opacity)},
      {"diffuseTexture", hasTexture == kValueSpecified ? Json(texture.Str()) : Json(nullptr)},
  };
}

Json TreeInspector::TextureReport(const IMaterialTexture& texture) const {
  TextureKindEnum kind = kTextureKindImage;
  UTF16String path;
  ImageTypeEnum type = kImageTypeUnknown;
  double offsetU = 0.0;
  double offsetV = 0.0;
  double scaleU = 0.0;
  double scaleV = 0.0;
  const IsValueSpecifiedEnum hasKind = texture.TextureKind(kind);
  const IsValueSpecifiedEnum hasPath = texture.ImagePath(path);
  const IsValueSpecifiedEnum hasType = texture.ImageType(type);
  const IsValueSpecifiedEnum hasOffset = texture.UVOffset(offsetU, offsetV);
  const IsValueSpecifiedEnum hasScale = texture.UVScale(scaleU, scaleV);
  return {
      {"id", texture.ObjectId().Str()},
      {"name", texture.ObjectName().ToUTF8()},
      {"textureKind", hasKind == kValueSpecified ? Json(kind) : Json(nullptr)},
      {"imagePath", hasPath == kValueSpecified ? Json(path.ToUTF8()) : Json(nullptr)},
      // The producer answers the path only for an image it found.
      {"imageExists", hasPath == kValueSpecified},
      {"imageType", hasType == kValueSpecified ? Json(type) : Json(nullptr)},
      {"uvOffset", PairOrNull(hasOffset, offsetU, offsetV)},
      {"uvScale", PairOrNull(hasScale, scaleU, scaleV)},
  };
}

}  // namespace Ovrin

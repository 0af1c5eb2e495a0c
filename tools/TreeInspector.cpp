/*
 * Walks from the root file to its first child, the part, then through the part's meshes, and last
 * through the styles and textures the file lists, passing each result to the sink. Each object is
 * loaded through LoadAs, turned into a plain report struct by its own method, and handed on inside
 * Attempt, so a failure costs one object and leaves an entry in errors. The sink's calls come in a
 * fixed order even when the file or part is absent. Texture reports also fill textureOfEvent,
 * which the end of the walk brings to the length of the event log.
 */
#include "tools/TreeInspector.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Color.h"
#include "framework/Exception.h"
#include "framework/FaceSegmentInfo.h"
#include "framework/IFile.h"
#include "framework/IMaterialTexture.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/IRenderStyle.h"
#include "framework/IdSetSet.h"
#include "framework/TextureVertexSet2D.h"

namespace Ovrin {

namespace {

// Runs one step of the walk; an exception out of the producer is recorded
// with the object it concerns, and the walk goes on with the next object.
template <class Step>
bool Attempt(std::vector<ErrorInfo>& errors, const std::string& object, Step&& step) {
  // The handlers are tried in order, so Exception comes first to have its own message recorded.
  // What the step changed before it threw stays changed; callers therefore use its result only
  // when it was set or when this returns true.
  try {
    step();
    return true;
  } catch (const Exception& exception) {
    errors.push_back({object, exception.Message().Str()});
  } catch (const std::exception& exception) {
    errors.push_back({object, exception.what()});
  } catch (...) {
    errors.push_back({object, "unknown exception"});
  }
  return false;
}

std::vector<std::string> IdList(const IdSet& ids) {
  std::vector<std::string> list;
  for (const UTF8String& id : ids.Ids()) list.push_back(id.Str());
  return list;
}

std::optional<std::array<double, 3>> ColorOrNone(IsValueSpecifiedEnum answer, const Color& color) {
  // The colour is read only after a kValueSpecified answer, so the default a caller starts with
  // never reaches the report as if it were a real value. DoubleOrNone and PairOrNone keep the same
  // rule.
  if (answer != kValueSpecified) return std::nullopt;
  return std::array<double, 3>{color.Red(), color.Green(), color.Blue()};
}

std::optional<double> DoubleOrNone(IsValueSpecifiedEnum answer, double value) {
  if (answer != kValueSpecified) return std::nullopt;
  return value;
}

std::optional<std::array<double, 2>> PairOrNone(IsValueSpecifiedEnum answer, double u, double v) {
  if (answer != kValueSpecified) return std::nullopt;
  return std::array<double, 2>{u, v};
}

// Runs of consecutive indices, in the order of the set: expanding them gives
// the set's indices back as they were.
IndexRuns RunsOf(const PolygonIndexSet& set) {
  IndexRuns runs;
  const std::size_t size = set.Size();
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t index = set.At(i);
    // Indices 4, 5, 6, 2, 2, 3 give the runs 4-6, 2-2 and 2-3: a repeated or falling index opens a
    // new run, which keeps order and duplicates. Without the UINT32_MAX test the sum would wrap to
    // 0, and a following index 0 would be joined to a run that ends at the maximum.
    if (!runs.empty() && runs.back().second != UINT32_MAX && runs.back().second + 1 == index) {
      runs.back().second = index;
    } else {
      runs.emplace_back(index, index);
    }
  }
  return runs;
}

}  // namespace

// Producer and event log are held by reference, so both must outlive the inspector.
TreeInspector::TreeInspector(IProducer& inspected, const EventLog& eventLog, bool withDetail)
    : producer(inspected), events(eventLog), detail(withDetail) {}

template <class Interface>
Interface* TreeInspector::LoadAs(const UTF8String& id, const char* kind, std::vector<ErrorInfo>& errors) {
  // Gives null in three cases, each with one entry in errors: Load throws, Load answers null, or
  // the object is of another type. Callers need only test the pointer and must not report the
  // failure again.
  IObject* object = nullptr;
  if (!Attempt(errors, id.Str(), [&] { object = producer.Load(id); })) return nullptr;
  if (object == nullptr) {
    errors.push_back({id.Str(), "Load answers no object"});
    return nullptr;
  }
  auto* typed = dynamic_cast<Interface*>(object);
  if (typed == nullptr) errors.push_back({id.Str(), std::string("not a ") + kind});
  return typed;
}

void TreeInspector::Inspect(ReportSink& sink, std::vector<ErrorInfo>& errors) {
  std::optional<RootId> root;
  std::optional<FileInfo> file;
  std::optional<PartInfo> part;
  if (Attempt(errors, "RootObjectId", [&] { root = producer.RootObjectId(); })) {
    if (const IFile* loaded = LoadAs<IFile>(root->Id(), "file", errors)) {
      Attempt(errors, root->Id().Str(), [&] { file = FileReport(*loaded); });
    }
  }
  sink.Root(root ? std::optional<std::string>(root->Id().Str()) : std::nullopt);
  sink.File(file ? &*file : nullptr);
  // Only the first child is inspected as the part; further children appear just as identifiers in
  // the file's report.
  if (file && !file->children.empty()) {
    const UTF8String partId(file->children.front());
    if (const IPart* loaded = LoadAs<IPart>(partId, "part", errors)) {
      Attempt(errors, partId.Str(), [&] { part = PartReport(*loaded); });
    }
  }
  sink.Part(part ? &*part : nullptr);

  PolygonStats totals;
  // Announces the number of children, not of reports to come: a mesh that fails to load or to be
  // measured brings no Mesh call, and a stop ends the loop early.
  sink.BeginMeshes(part ? part->children.size() : 0);
  if (part) {
    for (const std::string& child : part->children) {
      // Asked before each load, so a stopped sink costs no further mesh. The totals then cover
      // only the meshes visited, and the style and texture calls still follow.
      if (sink.Stopped()) break;
      const UTF8String meshId(child);
      if (const IPolygonMesh* mesh = LoadAs<IPolygonMesh>(meshId, "polygon mesh", errors)) {
        Attempt(errors, child, [&] {
          // The report lives only until this step ends and the mesh is disposed of right after, so
          // the sink must finish with both inside Mesh. A mesh whose report throws adds nothing to
          // the totals.
          const MeshInfo info = MeshReport(*mesh);
          totals.Add(info.stats);
          // The mesh itself goes along only when detail is asked for; otherwise the sink gets
          // null.
          sink.Mesh(info, detail ? mesh : nullptr);
        });
        // Done with: the host's way of keeping memory to one mesh at a time.
        Attempt(errors, child, [&] { producer.Dispose(meshId); });
      }
    }
  }
  sink.EndMeshes(totals);

  // A named empty list, so that the references below bind to a living object when there is no
  // file, and the loops simply run zero times.
  const std::vector<std::string> none;
  const std::vector<std::string>& styleIds = file ? file->styleSet : none;
  sink.BeginStyles(styleIds.size());
  for (const std::string& id : styleIds) {
    if (const IRenderStyle* style = LoadAs<IRenderStyle>(UTF8String(id), "render style", errors)) {
      Attempt(errors, id, [&] { sink.Style(StyleReport(*style)); });
    }
  }
  sink.EndStyles();
  const std::vector<std::string>& textureIds = file ? file->textureSet : none;
  sink.BeginTextures(textureIds.size());
  for (const std::string& id : textureIds) {
    if (const IMaterialTexture* texture = LoadAs<IMaterialTexture>(UTF8String(id), "texture", errors)) {
      Attempt(errors, id, [&] { sink.Texture(TextureReport(*texture)); });
    }
  }
  sink.EndTextures();
  // Events logged after the last texture report, or with no texture at all, get an empty entry
  // here, so an event's index is valid in both lists.
  textureOfEvent.resize(events.Events().size());
}

FileInfo TreeInspector::FileReport(const IFile& file) const {
  // The braces fill the struct by position; the empty pair holds the place of the children, which
  // are added below.
  FileInfo info{
      file.ObjectId().Str(), file.ObjectName().ToUTF8(), {}, IdList(file.StyleSet()), IdList(file.TextureSet())};
  const std::uint64_t count = file.ChildCount();
  for (std::uint64_t i = 0; i < count; ++i) info.children.push_back(file.ChildIdAt(i).Id().Str());
  return info;
}

PartInfo TreeInspector::PartReport(const IPart& part) const {
  PartInfo info{part.ObjectId().Str(), part.ObjectName().ToUTF8(), {}};
  const std::uint64_t count = part.ChildCount();
  for (std::uint64_t i = 0; i < count; ++i) info.children.push_back(part.ChildIdAt(i).Id().Str());
  return info;
}

MeshInfo TreeInspector::MeshReport(const IPolygonMesh& mesh) {
  MeshInfo info;
  info.id = mesh.ObjectId().Str();
  info.name = mesh.ObjectName().ToUTF8();
  info.vertexCount = mesh.VertexCount();
  info.normalCount = mesh.NormalCount();
  const std::uint32_t setCount = mesh.TextureVertexSetCount();
  for (std::uint32_t s = 0; s < setCount; ++s)
    info.textureVertexCounts.push_back(mesh.TextureVertexSetAt(s)->VertexCount());
  info.polygonCount = mesh.PolygonCount();
  info.allTriangles = mesh.AllTriangles();

  const std::uint32_t segmentCount = mesh.FaceSegmentCount();
  for (std::uint32_t i = 0; i < segmentCount; ++i) {
    FaceSegmentInfo segment;
    if (mesh.FaceSegmentAt(i, segment) == kValueSpecified) {
      info.faceSegments.emplace_back(RunsOf(segment.PolygonIndices()));
    } else {
      // An unanswered segment still takes its place, so that entry i remains segment i.
      info.faceSegments.emplace_back(std::nullopt);
    }
  }

  UnitTypeEnum unit = kUnitUnknown;
  if (mesh.LengthUnit(unit) == kValueSpecified) info.lengthUnit = unit;

  IdSetSet styleSets;
  if (mesh.PolygonStyles(styleSets) == kValueSpecified) {
    info.polygonStyles.emplace();
    for (std::size_t k = 0; k < styleSets.Size(); ++k) info.polygonStyles->push_back(IdList(styleSets.At(k)));
    // One counter per style set, starting at zero; the loop below uses the polygon's style index
    // as the position in this list.
    info.polygonsPerStyleSet.resize(styleSets.Size());
  }
  for (std::uint32_t i = 0; i < info.polygonCount; ++i) {
    std::uint32_t index = 0;
    if (mesh.PolygonStyleIndex(i, index) == kValueSpecified) {
      // An index beyond the list is counted neither here nor among the polygons without style, so
      // the counts need not add up to polygonCount.
      if (index < info.polygonsPerStyleSet.size()) ++info.polygonsPerStyleSet[index];
    } else {
      ++info.polygonsWithoutStyle;
    }
  }
  // An exception here, as in any query above, drops the whole mesh report, because nothing is
  // returned.
  info.stats = measure.Measure(mesh);
  return info;
}

StyleInfo TreeInspector::StyleReport(const IRenderStyle& style) const {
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
  StyleInfo info;
  info.id = style.ObjectId().Str();
  info.name = style.ObjectName().ToUTF8();
  info.diffuse = ColorOrNone(hasDiffuse, diffuse);
  info.ambient = ColorOrNone(hasAmbient, ambient);
  info.specular = ColorOrNone(hasSpecular, specular);
  info.transmission = ColorOrNone(hasTransmission, transmission);
  info.shininess = DoubleOrNone(hasShininess, shininess);
  info.opacity = DoubleOrNone(hasOpacity, opacity);
  // The texture is recorded by identifier only; it is not loaded from here.
  if (hasTexture == kValueSpecified) info.diffuseTexture = texture.Str();
  return info;
}

TextureInfo TreeInspector::TextureReport(const IMaterialTexture& texture) {
  TextureKindEnum kind = kTextureKindImage;
  UTF16String path;
  ImageTypeEnum type = kImageTypeUnknown;
  double offsetU = 0.0;
  double offsetV = 0.0;
  double scaleU = 0.0;
  double scaleV = 0.0;
  const IsValueSpecifiedEnum hasKind = texture.TextureKind(kind);
  // The log's length on both sides of ImagePath marks the events that call sent, so no other query
  // may be moved between the two readings.
  const std::size_t eventsBefore = events.Events().size();
  const IsValueSpecifiedEnum hasPath = texture.ImagePath(path);
  const std::size_t eventsAfter = events.Events().size();
  const IsValueSpecifiedEnum hasType = texture.ImageType(type);
  const IsValueSpecifiedEnum hasOffset = texture.UVOffset(offsetU, offsetV);
  const IsValueSpecifiedEnum hasScale = texture.UVScale(scaleU, scaleV);
  TextureInfo info;
  info.id = texture.ObjectId().Str();
  info.name = texture.ObjectName().ToUTF8();
  if (hasKind == kValueSpecified) info.textureKind = kind;
  if (hasPath == kValueSpecified) info.imagePath = path.ToUTF8();
  if (hasType == kValueSpecified) info.imageType = type;
  info.uvOffset = PairOrNone(hasOffset, offsetU, offsetV);
  info.uvScale = PairOrNone(hasScale, scaleU, scaleV);
  textureOfEvent.resize(eventsAfter);
  // With lengths 3 before and 5 after, events 3 and 4 are tied to this texture. The resize must
  // come first, since it makes room for these indices and leaves empty entries for earlier events
  // tied to none.
  for (std::size_t e = eventsBefore; e < eventsAfter; ++e) {
    info.events.push_back(e);
    textureOfEvent[e] = info.id;
  }
  return info;
}

}  // namespace Ovrin

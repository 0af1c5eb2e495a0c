/*
 * Turns one fuzz input into a whole import and notes a fault wherever an answer breaks the
 * expected contract. RunImport first compares a serial with a chunked OBJFileReader, then drives
 * an OBJProducer through BeginProcess, an ImportWalk, optional disposal and EndProcess, and at
 * last repeats the import with threads. The walk goes from file to part to mesh and on to styles
 * and textures, passing what it reads to Sink. Sink's digest is shared by the whole program, so it
 * must be reset before each walk and two walks must not run at once. Faults and counts gather in
 * the FuzzOutcome handed down by reference.
 */
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "diagnostics/DiagnosticLog.h"
#include "framework/Color.h"
#include "framework/DiagnosticEvent.h"
#include "framework/EditablePolygon.h"
#include "framework/Event.h"
#include "framework/EventManager.h"
#include "framework/FaceSegmentInfo.h"
#include "framework/GeneralException.h"
#include "framework/IFile.h"
#include "framework/IMaterialTexture.h"
#include "framework/IObjectVisitor.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/IRenderStyle.h"
#include "framework/IdSet.h"
#include "framework/IdSetSet.h"
#include "framework/TextureVertexSet2D.h"
#include "framework/UnicodeConversion.h"
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzScratch.h"
#include "objects/OBJLibraryTable.h"
#include "objects/OBJPart.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"
#include "producer/WorkThreads.h"
#include "reader/OBJFileReader.h"
#include "tests/support/ModelDifference.h"

namespace Ovrin {

namespace {

// Compared as a whole with the text of each event that is no diagnostic, so its wording must match
// what the import sends letter for letter.
constexpr std::string_view kMissingImageMessage = "Texture referencing image is not existed.";

// Every value the walk reads is added here, so that no query is optimised away.
volatile double valueSink = 0.0;

// And mixed into one number, so that two walks of the same tree agree on it.
std::uint64_t walkDigest = 0;

// Works on the raw bits, so 0.0 and -0.0 count as different. Xor followed by a multiplication
// makes the order of the values matter too. The multiplier is odd, which makes each step
// one-to-one in 64 bits: two walks that differ in a single value cannot end on the same digest.
void Sink(double value) {
  valueSink = valueSink + value;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  walkDigest = (walkDigest ^ bits) * 0x100000001B3u;
}
void Sink(const Color& color) { Sink(color.Red() + color.Green() + color.Blue()); }

std::string Quoted(const UTF8String& id) { return "\"" + id.Str() + "\""; }

// Which Visit an object's AcceptVisitor chose, and with what.
class KindVisitor : public IObjectVisitor {
 public:
  void Visit(IFile* file) override { seen = file; }
  void Visit(IPart* part) override { seen = part; }
  void Visit(IPolygonMesh* mesh) override { seen = mesh; }
  void Visit(IRenderStyle* style) override { seen = style; }
  void Visit(IMaterialTexture* texture) override { seen = texture; }
  // The fallback needs a flag of its own, since the address alone could equal the expected one and
  // hide that no specific Visit was chosen.
  void VisitOther(IObject* object) override {
    seen = object;
    other = true;
  }

  // Holds the address of the pointer type that the chosen Visit received. An object with several
  // bases can have a different address for each, so this may only be compared with a pointer of
  // that same interface type.
  const void* seen = nullptr;
  bool other = false;
};

// Walks a finished run the way a thorough host would: every object reachable
// from the root, every query of each, the rejected indices just past each
// range, and, when the input asks, every identifier disposed of.
class ImportWalk {
 public:
  // Keeps references to the producer and the outcome, so both must outlive the walk.
  ImportWalk(OBJProducer& walkedProducer, FuzzOutcome& walkOutcome, UnitTypeEnum runUnit)
      : producer(walkedProducer), outcome(walkOutcome), unit(runUnit) {}

  // Needs a producer after BeginProcess, because RootObjectId throws before it.
  void FromRoot();
  // Works from the identifiers that FromRoot collected, so it does nothing unless the walk came
  // first.
  void DisposeAll();
  std::size_t MissingImageAnswers() const noexcept { return missingImageAnswers; }

 private:
  // Loads `id` and casts it to the kind its referrer promised; null when it
  // is another kind. Identifiers of different kinds may coincide (a material
  // named like the file or like another material's texture). The file, the
  // part and the meshes must keep theirs, or the host loses their geometry;
  // a style or texture that loses its identifier is counted, not a fault.
  template <class Kind>
  Kind* LoadAs(const UTF8String& id, std::string_view referrer);

  template <class Query>
  void ExpectRejected(std::string_view query, std::string_view message, Query&& run);

  void WalkFile(IFile& file);
  void WalkPart(IPart& part);
  void WalkMesh(IPolygonMesh& mesh);
  void WalkPolygons(IPolygonMesh& mesh, std::uint32_t vertexCount, std::uint32_t normalCount,
                    std::uint32_t textureVertexCount);
  void WalkStyle(const UTF8String& id, std::string_view referrer);
  void WalkTexture(const UTF8String& id, std::string_view referrer);

  OBJProducer& producer;
  FuzzOutcome& outcome;
  UnitTypeEnum unit;
  // The file's texture set, which WalkStyle checks each diffuse texture against. It must be filled
  // before the first mesh is walked, as meshes lead to styles.
  IdSet runTextures;
  // Identifiers in the order they were found, including those that turned out to be another kind.
  // One may stand here twice, for example when a style is named like the file, and is then
  // disposed of twice.
  std::vector<UTF8String> loaded;
  // Shared by WalkStyle and WalkTexture: an identifier is walked once, by whichever meets it
  // first, however many polygons refer to it. This also keeps a missing image from being counted
  // twice.
  std::unordered_set<UTF8String> walked;
  std::size_t missingImageAnswers = 0;
};

template <class Kind>
Kind* ImportWalk::LoadAs(const UTF8String& id, std::string_view referrer) {
  // A null result covers both an unknown identifier and a wrong kind, so callers simply skip the
  // object; the fault or clash has been recorded by then.
  IObject* object = producer.Load(id);
  if (!object) {
    outcome.Fault(std::string(referrer) + " names " + Quoted(id) + ", which Load does not find");
    return nullptr;
  }
  // Noted before the cast, so that DisposeAll also covers objects of an unexpected kind.
  loaded.push_back(id);
  if (object->ObjectId() != id) {
    outcome.Fault("Load(" + Quoted(id) + ") gives the object " + Quoted(object->ObjectId()));
  }
  Kind* typed = dynamic_cast<Kind*>(object);
  if (!typed) {
    // Decides between fault and clash at compile time. A style identifier that resolves to the
    // file raises outcome.clashes, while a part's child that resolves to a style is a fault.
    constexpr bool kTreeObject =
        std::is_same_v<Kind, IFile> || std::is_same_v<Kind, IPart> || std::is_same_v<Kind, IPolygonMesh>;
    if (kTreeObject) {
      outcome.Fault(std::string(referrer) + " " + Quoted(id) + " resolves to an object of another kind");
    } else {
      ++outcome.clashes;
    }
    return nullptr;
  }
  // The cast shows what the object is, the visitor what it presents itself as. Both must name the
  // same interface, or code that dispatches through AcceptVisitor would treat the object
  // differently from code that casts.
  KindVisitor visitor;
  object->AcceptVisitor(&visitor);
  if (visitor.other || visitor.seen != static_cast<const void*>(typed)) {
    outcome.Fault("AcceptVisitor of " + Quoted(id) + " does not visit it as the kind it is");
  }
  return typed;
}

// Passes only when the call throws a GeneralException with exactly this text. An exception of an
// unrelated type is not caught here and ends the whole run in RunImportInput.
template <class Query>
void ImportWalk::ExpectRejected(std::string_view query, std::string_view message, Query&& run) {
  try {
    run();
    outcome.Fault(std::string(query) + " past the end answered instead of throwing");
  } catch (const GeneralException& error) {
    if (error.Message().View() != message) {
      outcome.Fault(std::string(query) + " past the end threw \"" + error.Message().Str() + "\"");
    }
  }
}

void ImportWalk::FromRoot() {
  const RootId root = producer.RootObjectId();
  if (auto* file = LoadAs<IFile>(root.Id(), "RootObjectId")) WalkFile(*file);
  if (producer.Load(UTF8String("\x01 no such object")) != nullptr) outcome.Fault("Load finds an unknown identifier");
}

void ImportWalk::WalkFile(IFile& file) {
  Sink(static_cast<double>(file.ObjectName().Length()));
  const IdSet styles = file.StyleSet();
  // Must precede the loop over the children, which reaches WalkStyle through the meshes; with the
  // set still empty, each textured style would be a fault.
  runTextures = file.TextureSet();
  const std::uint64_t children = file.ChildCount();
  if (children > 1) outcome.Fault("the file has " + std::to_string(children) + " children");
  for (std::uint64_t i = 0; i < children; ++i) {
    const FileChildId child = file.ChildIdAt(i);
    if (auto* part = LoadAs<IPart>(child.Id(), "the file's child")) WalkPart(*part);
  }
  // The count itself is the first index out of range; for a file without children that is index 0.
  ExpectRejected("OBJFile::ChildIdAt", "Invalid index to child of OBJFile.", [&] { (void)file.ChildIdAt(children); });
  // Styles used by polygons were walked through their meshes already and return at once. These
  // loops add those that no polygon or style refers to.
  for (const UTF8String& id : styles.Ids()) WalkStyle(id, "the file's style set");
  for (const UTF8String& id : runTextures.Ids()) WalkTexture(id, "the file's texture set");
  // Taken from the sets and not from the walk, so identifiers that clash are counted as well.
  outcome.styles = styles.Size();
  outcome.textures = runTextures.Size();
}

void ImportWalk::WalkPart(IPart& part) {
  Sink(static_cast<double>(part.ObjectName().Length()));
  const std::uint64_t children = part.ChildCount();
  for (std::uint64_t i = 0; i < children; ++i) {
    const PartChildId child = part.ChildIdAt(i);
    if (auto* mesh = LoadAs<IPolygonMesh>(child.Id(), "the part's child")) WalkMesh(*mesh);
  }
  ExpectRejected("OBJPart::ChildIdAt", "Invalid index to child of OBJPart.", [&] { (void)part.ChildIdAt(children); });
}

void ImportWalk::WalkMesh(IPolygonMesh& mesh) {
  ++outcome.meshes;
  Sink(static_cast<double>(mesh.ObjectName().Length()));
  Sink(mesh.SurfaceArea() + mesh.Volume() + mesh.ChordTolerance());

  const std::uint32_t vertexCount = mesh.VertexCount();
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    const PolygonVertex vertex = mesh.VertexAt(v);
    Sink(vertex.X() + vertex.Y() + vertex.Z());
  }
  // Added up over all meshes, unlike the local count, which bounds the vertex indices of this mesh
  // alone.
  outcome.vertices += vertexCount;
  ExpectRejected("VertexAt", "Invalid vertex index.", [&] { (void)mesh.VertexAt(vertexCount); });

  const std::uint32_t normalCount = mesh.NormalCount();
  for (std::uint32_t n = 0; n < normalCount; ++n) {
    const Normal normal = mesh.NormalAt(n);
    Sink(normal.X() + normal.Y() + normal.Z());
  }
  ExpectRejected("NormalAt", "Invalid vertex normal index.", [&] { (void)mesh.NormalAt(normalCount); });

  const std::uint32_t setCount = mesh.TextureVertexSetCount();
  if (setCount > 1) outcome.Fault("a mesh has " + std::to_string(setCount) + " texture vertex sets");
  // Stays 0 when the mesh has no set, so that a polygon which still carries texture indices is
  // reported for each of them.
  std::uint32_t textureVertexCount = 0;
  for (std::uint32_t s = 0; s < setCount; ++s) {
    const TextureVertexSet2D* set = mesh.TextureVertexSetAt(s);
    if (!set) {
      outcome.Fault("TextureVertexSetAt(" + std::to_string(s) + ") is null");
      continue;
    }
    // The polygons' texture indices are checked against the first set only.
    if (s == 0) textureVertexCount = set->VertexCount();
    for (std::uint32_t t = 0; t < set->VertexCount(); ++t) {
      const MeshTextureVertex2D& vertex = set->VertexAt(t);
      Sink(vertex.U() + vertex.V());
    }
  }
  ExpectRejected("TextureVertexSetAt", "Invalid vertex texture index.",
                 [&] { (void)mesh.TextureVertexSetAt(setCount); });

  WalkPolygons(mesh, vertexCount, normalCount, textureVertexCount);

  // Both start as unknown and both queries must answer. The expected unit is whatever the settings
  // byte held, so with bits 4 to 6 equal to 5 the mesh must report 5 for each.
  UnitTypeEnum lengthUnit = kUnitUnknown;
  UnitTypeEnum displayUnit = kUnitUnknown;
  if (mesh.LengthUnit(lengthUnit) != kValueSpecified || lengthUnit != unit ||
      mesh.DisplayLengthUnit(displayUnit) != kValueSpecified || displayUnit != unit) {
    outcome.Fault("a mesh does not report the run's unit " + std::to_string(unit));
  }
}

void ImportWalk::WalkPolygons(IPolygonMesh& mesh, std::uint32_t vertexCount, std::uint32_t normalCount,
                              std::uint32_t textureVertexCount) {
  const std::string meshId = Quoted(mesh.ObjectId());
  IdSetSet styleSets;
  // Remembered for the polygon loop: a style index is a fault when the mesh gives no style sets,
  // whatever its value.
  const bool hasStyles = mesh.PolygonStyles(styleSets) == kValueSpecified;
  if (hasStyles) {
    for (std::size_t k = 0; k < styleSets.Size(); ++k) {
      for (const UTF8String& id : styleSets.At(k).Ids()) {
        // Mixes the set's position with its content. The remainder keeps the hash below 1000003,
        // where a double is exact; a full 64-bit hash would lose its low bits. std::hash need only
        // be stable within one run of the program, as digests are not kept.
        Sink(static_cast<double>(k) + static_cast<double>(std::hash<std::string>{}(id.Str()) % 1000003));
        WalkStyle(id, "the style sets of mesh " + meshId);
      }
    }
  }

  const std::uint32_t polygonCount = mesh.PolygonCount();
  std::uint32_t mostCorners = 0;
  for (std::uint32_t p = 0; p < polygonCount; ++p) {
    const std::string where = "polygon " + std::to_string(p) + " of mesh " + meshId;
    const EditablePolygon* polygon = nullptr;
    if (mesh.PolygonAt(p, polygon) != kValueSpecified || !polygon) {
      outcome.Fault(where + " is not answered");
      // Without a polygon there is nothing to check, and it must not count towards mostCorners.
      continue;
    }
    const std::uint32_t corners = polygon->VertexCount();
    if (corners < 3) outcome.Fault(where + " has " + std::to_string(corners) + " corners");
    mostCorners = std::max(mostCorners, corners);
    const std::uint32_t* vertices = polygon->VertexIndices();
    // From here on a null pointer means that the polygon has no such indices, so the corner loop
    // needs no further flags.
    const std::uint32_t* normals = polygon->HasNormals() ? polygon->NormalIndices() : nullptr;
    const std::uint32_t* textures = polygon->HasTextureVertices() ? polygon->TextureVertexIndices() : nullptr;
    if (polygon->HasNormals() && !normals) outcome.Fault(where + " has normals but no normal indices");
    if (polygon->HasTextureVertices() && !textures) outcome.Fault(where + " has texture vertices but no indices");
    for (std::uint32_t c = 0; c < corners; ++c) {
      // The negative constants keep an absent index apart from index 0. Vertex 7 with normal 4 and
      // texture vertex 8 adds 7 + 2 + 2 = 11; vertex 7 with neither adds 7 - 1 - 2 = 4.
      Sink(vertices[c] + (normals ? 0.5 * normals[c] : -1.0) + (textures ? 0.25 * textures[c] : -2.0));
      // Indices count from 0, so one equal to the count is already out of range. The same holds
      // for normals and texture vertices below.
      if (vertices[c] >= vertexCount) {
        outcome.Fault(where + " uses vertex " + std::to_string(vertices[c]) + " of " + std::to_string(vertexCount));
      }
      if (normals && normals[c] >= normalCount) {
        outcome.Fault(where + " uses normal " + std::to_string(normals[c]) + " of " + std::to_string(normalCount));
      }
      if (textures && textures[c] >= textureVertexCount) {
        outcome.Fault(where + " uses texture vertex " + std::to_string(textures[c]) + " of " +
                      std::to_string(textureVertexCount));
      }
    }
    std::uint32_t styleIndex = 0;
    const IsValueSpecifiedEnum styleAnswer = mesh.PolygonStyleIndex(p, styleIndex);
    // A polygon without a style adds -1, which no unsigned index can equal.
    Sink(styleAnswer == kValueSpecified ? styleIndex : -1.0);
    if (styleAnswer == kValueSpecified && (!hasStyles || styleIndex >= styleSets.Size())) {
      outcome.Fault(where + " has style index " + std::to_string(styleIndex) + " of " +
                    std::to_string(styleSets.Size()));
    }
  }
  outcome.polygons += polygonCount;
  // Polygons of 3 and 3 corners expect 1, polygons of 3 and 4 expect 0. A mesh without polygons
  // leaves mostCorners at 0 and so expects 1.
  const std::uint32_t expectedTriangles = mostCorners <= 3 ? 1 : 0;
  if (mesh.AllTriangles() != expectedTriangles) {
    outcome.Fault("mesh " + meshId + " answers AllTriangles " + std::to_string(mesh.AllTriangles()) +
                  " with polygons of up to " + std::to_string(mostCorners) + " corners");
  }
  ExpectRejected("PolygonAt", "Invalid polygon index.", [&] {
    const EditablePolygon* polygon = nullptr;
    (void)mesh.PolygonAt(polygonCount, polygon);
  });
  // Unlike PolygonAt, this query refuses a bad index by its return value. The marker proves that
  // it also leaves the caller's variable alone.
  std::uint32_t untouched = 0xABCDu;
  if (mesh.PolygonStyleIndex(polygonCount, untouched) != kValueNotSpecified || untouched != 0xABCDu) {
    outcome.Fault("PolygonStyleIndex past the last polygon of mesh " + meshId + " answers");
  }

  const std::uint32_t segmentCount = mesh.FaceSegmentCount();
  for (std::uint32_t s = 0; s < segmentCount; ++s) {
    FaceSegmentInfo segment;
    if (mesh.FaceSegmentAt(s, segment) != kValueSpecified) {
      outcome.Fault("face segment " + std::to_string(s) + " of mesh " + meshId + " is not answered");
      continue;
    }
    const PolygonIndexSet& indices = segment.PolygonIndices();
    // A segment has to name at least one polygon, and each index must lie inside this mesh.
    if (indices.IsEmpty()) outcome.Fault("face segment " + std::to_string(s) + " of mesh " + meshId + " is empty");
    for (std::size_t i = 0; i < indices.Size(); ++i) {
      if (indices.At(i) >= polygonCount) {
        outcome.Fault("face segment " + std::to_string(s) + " of mesh " + meshId + " names polygon " +
                      std::to_string(indices.At(i)) + " of " + std::to_string(polygonCount));
      }
    }
  }
  FaceSegmentInfo pastEnd;
  if (mesh.FaceSegmentAt(segmentCount, pastEnd) != kValueNotSpecified) {
    outcome.Fault("FaceSegmentAt past the end of mesh " + meshId + " answers");
  }
}

void ImportWalk::WalkStyle(const UTF8String& id, std::string_view referrer) {
  // Entered before loading, so an identifier that cannot be found or clashes is reported once,
  // under the first referrer, and not for every polygon that uses it.
  if (!walked.insert(id).second) return;
  auto* style = LoadAs<IRenderStyle>(id, referrer);
  if (!style) return;
  Sink(static_cast<double>(style->ObjectName().Length()));
  Color color;
  double value = 0.0;
  // The variables are reused from query to query, so a value counts only when its own query
  // answers; otherwise the one before would enter the digest again.
  if (style->DiffuseColor(color)) Sink(color);
  if (style->AmbientColor(color)) Sink(color);
  if (style->SpecularColor(color)) Sink(color);
  if (style->TransmissionColor(color)) Sink(color);
  if (style->EmissionColor(color)) Sink(color);
  if (style->Shininess(value)) Sink(value);
  if (style->Opacity(value)) Sink(value);
  if (style->DiffuseFactor(value)) Sink(value);
  UTF8String textureId;
  if (style->DiffuseTexture(textureId)) {
    if (textureId.IsEmpty()) outcome.Fault("style " + Quoted(id) + " answers an empty diffuse texture");
    // The host learns of textures through the file's set, so a style may not name one that is
    // absent from it.
    if (!runTextures.Contains(textureId)) {
      outcome.Fault("style " + Quoted(id) + " names texture " + Quoted(textureId) + ", not in the file's texture set");
    }
    WalkTexture(textureId, "style " + Quoted(id));
  }
}

void ImportWalk::WalkTexture(const UTF8String& id, std::string_view referrer) {
  if (!walked.insert(id).second) return;
  auto* texture = LoadAs<IMaterialTexture>(id, referrer);
  if (!texture) return;
  Sink(static_cast<double>(texture->ObjectName().Length()));
  UTF16String path;
  if (texture->ImagePath(path) == kValueSpecified) {
    if (path.IsEmpty()) outcome.Fault("texture " + Quoted(id) + " answers an empty image path");
    Sink(static_cast<double>(path.Length()));
  } else {
    // RunImport compares this count with the events received: each missing image must have been
    // reported exactly once.
    ++missingImageAnswers;
  }
  TextureKindEnum kind = kTextureKindProcedural;
  if (texture->TextureKind(kind)) Sink(kind);
  ImageTypeEnum type = kImageTypeUnknown;
  if (texture->ImageType(type)) Sink(type);
  double u = 0.0;
  double v = 0.0;
  if (texture->UVOffset(u, v)) Sink(u + v);
  if (texture->UVScale(u, v)) Sink(u + v);
  const unsigned char* bytes = nullptr;
  std::uint64_t size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TextureWrapEnum wrapU = kTextureWrapRepeat;
  TextureWrapEnum wrapV = kTextureWrapRepeat;
  double matrix[9] = {};
  // None of these may answer. The chain stops at the first that does, so the fault tells which
  // texture is concerned but not which query.
  if (texture->ImageData(bytes, size) || texture->ImageDimensions(width, height) || texture->WrapMode(wrapU, wrapV) ||
      texture->UVRotation(u) || texture->TextureTransform(matrix)) {
    outcome.Fault("texture " + Quoted(id) + " answers a query it has no value for");
  }
}

void ImportWalk::DisposeAll() {
  // Everything is disposed of before anything is looked up, so the check sees the final state
  // whatever the order of the identifiers.
  for (const UTF8String& id : loaded) producer.Dispose(id);
  for (const UTF8String& id : loaded) {
    if (producer.Load(id) != nullptr) outcome.Fault("Load still finds " + Quoted(id) + " after Dispose");
  }
}

// One event of the account of what the import did not take as written.
struct NotedEvent {
  std::string kind;
  // Zero in a summary; an occurrence may have zero only if its kind begins with "file-".
  std::uint64_t line;
  // One for an occurrence; in a summary the total, including the occurrences already shown.
  std::uint64_t count;
  bool summary;
  std::string message;
};

// Whatever the input, the account is bounded: per kind at most the first
// occurrences shown and one summary that counts them all, each with a text.
void CheckAccount(const std::vector<NotedEvent>& account, std::string_view source, FuzzOutcome& outcome) {
  const auto fault = [&](const std::string& text) { outcome.Fault(std::string(source) + ": " + text); };
  // The one added per kind leaves room for its summary.
  if (account.size() > kDiagnosticKinds * (DiagnosticLog::kShownPerKind + 1)) {
    fault(std::to_string(account.size()) + " diagnostics, past the bound");
  }
  struct PerKind {
    std::size_t shown = 0;
    std::size_t summaries = 0;
  };
  std::map<std::string, PerKind> kinds;
  for (const NotedEvent& noted : account) {
    PerKind& kind = kinds[noted.kind];
    if (noted.message.empty() || !Unicode::IsValidUTF8(noted.message)) fault("a diagnostic text is empty or no UTF-8");
    if (noted.summary) {
      ++kind.summaries;
      // A summary is due only once the limit is passed: it must come after exactly kShownPerKind
      // occurrences and count at least one more than that.
      if (noted.line != 0 || noted.count <= DiagnosticLog::kShownPerKind ||
          kind.shown != DiagnosticLog::kShownPerKind) {
        fault("the summary of " + noted.kind + " does not follow " + std::to_string(kind.shown) + " occurrences");
      }
      continue;
    }
    ++kind.shown;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    if (noted.count != 1 || (noted.line == 0 && noted.kind.rfind("file-", 0) != 0)) {
      fault("an occurrence of " + noted.kind + " without its line");
    }
  }
  for (const auto& [name, kind] : kinds) {
    // Catches what the loop lets by, such as an occurrence after the summary, which lifts shown
    // above the limit, or a second summary.
    if (kind.shown > DiagnosticLog::kShownPerKind || kind.summaries > 1) fault(name + " is not bounded");
  }
}

void RunImport(std::span<const std::uint8_t> input, FuzzOutcome& outcome) {
  // Empty input runs as settings 0 with an empty OBJ file.
  const std::uint8_t settings = input.empty() ? 0 : input[0];
  const std::span<const std::uint8_t> rest = input.empty() ? input : input.subspan(1);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  const std::size_t split = text.find(kFuzzLibrarySeparator);
  // Without a separator the position is npos and the whole text is the OBJ file. The separator
  // takes the line breaks on both sides with it: "f 1 2 3", separator, "newmtl a" gives exactly
  // those two texts.
  const std::string_view objText = text.substr(0, split);
  const std::string_view mtlText =
      split == std::string_view::npos ? std::string_view() : text.substr(split + kFuzzLibrarySeparator.size());

  const FuzzScratch& scratch = FuzzScratch::Instance();
  // Mixed case, so that the lower-cased identifiers differ from the name.
  const std::string objPath = scratch.Write("Fuzz.OBJ", objText);
  // Both libraries are written on every run, empty if need be, so that a run does not depend on
  // the input before it.
  scratch.Write("m.mtl", mtlText);
  scratch.Write("my lib.mtl", mtlText);

  // Settings 0x87, for example, give hierarchy -1, as 135 % 4 is 3, with disposal, diagnostics and
  // an event manager, and unit 0.
  const int hierarchy = settings % 4 == 3 ? -1 : settings % 4;
  const bool disposeAll = (settings & 0x04) != 0;
  const bool diagnose = (settings & 0x80) != 0;

  // The thread count and the chunk size come from the input's size, as its
  // text stays as it is: cut into chunks of a few bytes and read with up to
  // four threads, the text must give the model that one thread gives.
  {
    const OBJReadScope scope = ReadScopeFor(static_cast<OBJProducerOptions::HierarchyTypeEnum>(hierarchy));
    // Each reader gets its own table, so the second has to read the libraries itself and cannot
    // profit from the first.
    OBJLibraryTable serialLibraries;
    OBJFileReader serial(scope, &serialLibraries);
    // An OBJ text of 10 bytes gives 1 + 10 % 4 = 3 threads and, below, chunks of 1 + 2 % 64 = 3
    // bytes.
    WorkThreads threads(1 + static_cast<std::uint32_t>(objText.size() % 4));
    OBJLibraryTable chunkedLibraries;
    OBJFileReader chunked(scope, &chunkedLibraries);
    chunked.SetThreads(&threads);
    // Noting what is not taken as written must not change what is.
    DiagnosticLog chunkedNotes;
    if (diagnose) chunked.SetDiagnostics(&chunkedNotes);
    chunked.SetChunkBytes(1 + (objText.size() / 4) % 64);
    const UTF16String path = UTF16String::FromUTF8(objPath);
    // Two failures agree and are no fault; only a difference is. The models are compared in either
    // case.
    if (serial.Read(path) != chunked.Read(path)) outcome.Fault("reading in chunks succeeds differently");
    const std::string difference = TestSupport::FirstModelDifference(*serial.ModelData(), *chunked.ModelData());
    if (!difference.empty()) outcome.Fault("reading in chunks gives other " + difference);
    std::vector<NotedEvent> account;
    for (const Diagnostic& noted : chunkedNotes.Account()) {
      account.push_back(
          {std::string(DiagnosticCode(noted.kind)), noted.line, noted.count, noted.summary, noted.message});
    }
    CheckAccount(account, "the reader's account", outcome);
  }
  const bool withEvents = (settings & 0x08) == 0;
  const auto unit = static_cast<UnitTypeEnum>((settings >> 4) & 0x7);

  EventManager events;
  std::vector<NotedEvent> account;
  // Diagnostics and other events are counted apart, because only the latter are set against the
  // number of missing images.
  events.AddListener([&outcome, &account, diagnose](const Event& event) {
    if (const auto* diagnostic = dynamic_cast<const DiagnosticEvent*>(&event)) {
      if (!diagnose) outcome.Fault("a diagnostic the host did not ask for");
      if (event.Severity() != kSeverityWarning) outcome.Fault("a diagnostic that is no warning");
      ++outcome.diagnostics;
      account.push_back({diagnostic->Kind().Str(), diagnostic->Line(), diagnostic->Count(), diagnostic->IsSummary(),
                         diagnostic->Message().Str()});
      return;
    }
    ++outcome.events;
    if (event.Message().View() != kMissingImageMessage || event.Type() != kEventException) {
      outcome.Fault("unexpected event \"" + event.Message().Str() + "\" of type " + std::to_string(event.Type()));
    }
  });

  OBJProducerOptions options;
  options.SetRespectHierarchy(static_cast<OBJProducerOptions::HierarchyTypeEnum>(hierarchy));
  options.SetUnitType(unit);
  options.SetReportDiagnostics(diagnose);
  OBJProducer producer(UTF16String::FromUTF8(objPath), &options);
  try {
    (void)producer.RootObjectId();
    outcome.Fault("RootObjectId answers before BeginProcess");
  } catch (const GeneralException& error) {
    if (error.Message().View() != "Could not find the root object id.") {
      outcome.Fault("RootObjectId before BeginProcess threw \"" + error.Message().Str() + "\"");
    }
  }

  producer.BeginProcess(IdSet(), nullptr, withEvents ? &events : nullptr);
  CheckAccount(account, "the import's diagnostics", outcome);
  if (producer.LoadUniverse() != nullptr || producer.WorkdataForAnalytics() != nullptr) {
    outcome.Fault("the producer answers a universe or analytics work data");
  }
  producer.WorkflowId(UTF8String("fuzz"));
  (void)producer.ParseSerializedJournalString(producer.SerializedJournalString());
  // Leaves out whatever was mixed in before, so that the digest covers this walk alone.
  walkDigest = 0;
  ImportWalk walk(producer, outcome, unit);
  walk.FromRoot();
  const std::uint64_t oneThreadDigest = walkDigest;
  // Possible only after the walk, which counts the missing images. Without an event manager no
  // event arrives, so there is nothing to compare.
  if (withEvents && outcome.events != walk.MissingImageAnswers()) {
    outcome.Fault(std::to_string(walk.MissingImageAnswers()) + " missing images reported " +
                  std::to_string(outcome.events) + " events");
  }
  if (disposeAll) walk.DisposeAll();
  producer.EndProcess();

  // The same import with 2 to 4 threads, the file cut into chunks of a few
  // bytes and the whole-file mesh into ranges of a few faces (both taken from
  // the input's size), must walk as the one-thread tree does.
  options.SetThreadBudget(2 + static_cast<std::uint32_t>(objText.size() % 3));
  // An OBJ text of 10 bytes gives a budget of 2 + 10 % 3 = 3 threads, chunks of 1 + 3 % 48 = 4
  // bytes and ranges of 1 + 1 % 5 = 2 faces.
  WorkThreads::ForcePieceSizes(1 + (objText.size() / 3) % 48, 1 + static_cast<std::uint32_t>(objText.size() / 7 % 5));
  // The forced sizes belong to the class and not to one producer. The destructor resets them even
  // when the import throws, so the next input's first import is not cut up as well; declared
  // before the producer, it runs after the producer is gone.
  struct Unforce {
    ~Unforce() { WorkThreads::ForcePieceSizes(0, 0); }
  } unforce;
  OBJProducer parallel(UTF16String::FromUTF8(objPath), &options);
  parallel.BeginProcess(IdSet(), nullptr, nullptr);
  walkDigest = 0;
  // A separate outcome keeps meshes, polygons and the other counts from being added twice; only
  // the fault text is carried over.
  FuzzOutcome parallelOutcome;
  ImportWalk parallelWalk(parallel, parallelOutcome, unit);
  parallelWalk.FromRoot();
  if (!parallelOutcome.Sound()) outcome.Fault("with threads: " + parallelOutcome.FaultText());
  if (walkDigest != oneThreadDigest) outcome.Fault("an import with threads gives another tree");
  parallel.EndProcess();
}

}  // namespace

FuzzOutcome RunImportInput(std::span<const std::uint8_t> input) {
  FuzzOutcome outcome;
  try {
    // The outcome lives outside the try block, so faults noted before an exception are still
    // returned.
    RunImport(input, outcome);
  } catch (const std::exception& error) {
    outcome.Fault(std::string("exception escaped the run: ") + error.what());
  }
  return outcome;
}

}  // namespace Ovrin

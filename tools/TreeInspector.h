#pragma once

#include <string>
#include <vector>

#include "framework/IProducer.h"
#include "framework/UTF8String.h"
#include "tools/EventLog.h"
#include "tools/MeshStats.h"
#include "tools/Report.h"

namespace Ovrin {

class IFile;
class IMaterialTexture;
class IPart;
class IPolygonMesh;
class IRenderStyle;

// Walks the tree of a producer that has begun, from RootObjectId through
// Load and the child queries, and hands every object with the answers of
// its queries to a sink as it goes: a mesh is handed over, and released by
// the sink, before the next is loaded. Every query is asked once per object
// for the report (the element lists of --detail ask again); a texture's
// ImagePath among them sends the producer's missing-image event, which is
// tied to that texture. An exception out of the producer ends only the
// object it came from: it is recorded in errors.
class TreeInspector {
 public:
  TreeInspector(IProducer& inspected, const EventLog& eventLog, bool withDetail);

  // Calls the sink from Root through EndTextures; appends to errors.
  void Inspect(ReportSink& sink, std::vector<ErrorInfo>& errors);

  // The texture each logged event is tied to, or empty; as long as the log.
  const std::vector<std::string>& TextureOfEvent() const noexcept { return textureOfEvent; }

 private:
  template <class Interface>
  Interface* LoadAs(const UTF8String& id, const char* kind, std::vector<ErrorInfo>& errors);

  FileInfo FileReport(const IFile& file) const;
  PartInfo PartReport(const IPart& part) const;
  MeshInfo MeshReport(const IPolygonMesh& mesh);
  StyleInfo StyleReport(const IRenderStyle& style) const;
  TextureInfo TextureReport(const IMaterialTexture& texture);

  IProducer& producer;
  const EventLog& events;
  bool detail;
  PolygonMeasure measure;
  std::vector<std::string> textureOfEvent;
};

}  // namespace Ovrin

#pragma once

#include <nlohmann/json.hpp>

#include "framework/IProducer.h"
#include "framework/UTF8String.h"

namespace Ovrin {

class IFile;
class IMaterialTexture;
class IPart;
class IPolygonMesh;
class IRenderStyle;

// Walks the tree of a producer that has begun, from RootObjectId through
// Load and the child queries, and writes every object with the answers of
// its queries into a report. Every query is asked once per object; a texture's
// ImagePath among them sends the producer's missing-image event. An
// exception out of the producer ends only the object it came from: it is
// recorded under "errors".
class TreeInspector {
 public:
  TreeInspector(IProducer& inspected, bool withDetail);

  // Sets root, file, part, meshes, styles and textures of report; appends to
  // errors.
  void Inspect(nlohmann::ordered_json& report, nlohmann::ordered_json& errors);

 private:
  template <class Interface>
  Interface* LoadAs(const UTF8String& id, const char* kind, nlohmann::ordered_json& errors);

  nlohmann::ordered_json FileReport(const IFile& file) const;
  nlohmann::ordered_json PartReport(const IPart& part) const;
  nlohmann::ordered_json MeshReport(const IPolygonMesh& mesh) const;
  nlohmann::ordered_json StyleReport(const IRenderStyle& style) const;
  nlohmann::ordered_json TextureReport(const IMaterialTexture& texture) const;

  IProducer& producer;
  bool detail;
};

}  // namespace Ovrin

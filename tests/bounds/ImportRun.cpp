/*
 * Drives one import through OBJProducer from the root file down to single polygons and counts what
 * comes back. The counts stay zero when the root does not load as an IFile.
 */
#include "tests/bounds/ImportRun.h"

#include "framework/EditablePolygon.h"
#include "framework/IFile.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/IdSet.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"

namespace Ovrin {

ImportSummary ImportAndWalk(const UTF16String& objPath, int hierarchy) {
  OBJProducerOptions options;
  options.SetRespectHierarchy(static_cast<OBJProducerOptions::HierarchyTypeEnum>(hierarchy));
  OBJProducer producer(objPath, &options);
  producer.BeginProcess(IdSet(), nullptr, nullptr);
  ImportSummary summary;
  auto* file = dynamic_cast<IFile*>(producer.Load(producer.RootObjectId().Id()));
  // The 1 is the file itself: with 2 styles and 1 texture the count starts at 4.
  if (file) summary.objects = 1 + file->StyleSet().Size() + file->TextureSet().Size();
  for (std::uint64_t p = 0; file && p < file->ChildCount(); ++p) {
    auto* part = dynamic_cast<IPart*>(producer.Load(file->ChildIdAt(p).Id()));
    if (!part) continue;
    // Meshes are counted by their ids, so one that fails to load below is still an object in the
    // sum.
    summary.objects += 1 + part->ChildCount();
    for (std::uint64_t m = 0; m < part->ChildCount(); ++m) {
      auto* mesh = dynamic_cast<IPolygonMesh*>(producer.Load(part->ChildIdAt(m).Id()));
      if (!mesh) continue;
      for (std::uint32_t i = 0; i < mesh->PolygonCount(); ++i) {
        const EditablePolygon* polygon = nullptr;
        if (mesh->PolygonAt(i, polygon) == kValueSpecified && polygon) ++summary.polygons;
      }
    }
  }
  producer.EndProcess();
  return summary;
}

}  // namespace Ovrin

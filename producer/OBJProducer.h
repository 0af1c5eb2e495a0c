#pragma once

#include <memory>

#include "framework/IProducer.h"
#include "producer/OBJProducerExport.h"
#include "producer/OBJProducerOptions.h"

namespace Ovrin {

class OBJProducerImpl;

// The plug-in's entry object: imports one OBJ file, with the material
// libraries it names, into a tree of objects served by identifier. The
// options object must stay valid until BeginProcess has returned.
//
// Producers are independent: any number may be alive, each object answers
// from the producer that made it, and producers on different threads may
// run every call at the same time, ModelSize too. One producer, with the
// objects it serves, is used by one thread at a time: a host that shares one
// between threads serialises the calls itself. Events are reported on the
// thread that asks; an event manager or options object shared by producers
// on several threads must allow that.
class OVRIN_OBJ_API OBJProducer : public IProducer {
 public:
  OBJProducer(const UTF16String& path, OBJProducerOptions* options);
  ~OBJProducer() override;

  // Throws GeneralException before a BeginProcess that completed.
  RootId RootObjectId() const override;
  const IUniverse* LoadUniverse() override;
  const ProducerWorkdata* WorkdataForAnalytics() override;
  // Ownership stays with the producer; null for an unknown identifier.
  IObject* Load(const UTF8String& id) override;
  void Dispose(const UTF8String& id) override;
  // Reads the whole file and builds every object before it returns; the
  // identifier set and the filter are ignored.
  void BeginProcess(const IdSet& ids, const FilterOptions* filter, const EventManager* events) override;
  void EndProcess() override;
  void WorkflowId(const UTF8String& id) override;
  UTF8String SerializedJournalString() const override;
  IsValueSpecifiedEnum ParseSerializedJournalString(const UTF8String& journal) override;

  // Extents of the bounding box of the file's vertex positions along x, y
  // and z, written to out[0..2]; large files are sampled. No import run is
  // needed. out is left untouched when the file cannot be opened.
  static void ModelSize(const UTF16String& path, float* const out);

 private:
  std::unique_ptr<OBJProducerImpl> impl;
};

}  // namespace Ovrin

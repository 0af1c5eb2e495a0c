/*
 * Runs one import and answers the host from its result, with all state kept in the
 * OBJProducerImpl. BeginProcess does the whole import: it builds an OBJFile, lets it load itself,
 * derives the root id from it and registers the tree with the collector. RootObjectId, Load and
 * Dispose then work on that state, so BeginProcess comes first.
 */
#include "producer/OBJProducer.h"

#include <memory>
#include <utility>

#include "framework/GeneralException.h"
#include "modelsize/ModelSizeScan.h"
#include "objects/OBJFile.h"
#include "objects/OBJFileNames.h"
#include "objects/OBJTreeRegistration.h"
#include "producer/OBJProducerImpl.h"

namespace Ovrin {

OBJProducer::OBJProducer(const UTF16String& path, OBJProducerOptions* options)
    : impl(std::make_unique<OBJProducerImpl>(path, options)) {}

OBJProducer::~OBJProducer() { impl.reset(); }

RootId OBJProducer::RootObjectId() const {
  if (impl->rootId == nullptr) throw GeneralException("Could not find the root object id.");
  return *impl->rootId;
}

const IUniverse* OBJProducer::LoadUniverse() { return nullptr; }

const ProducerWorkdata* OBJProducer::WorkdataForAnalytics() { return nullptr; }

IObject* OBJProducer::Load(const UTF8String& id) { return impl->collector->QueryObject(id); }

void OBJProducer::Dispose(const UTF8String& id) { impl->collector->Dispose(id); }

void OBJProducer::BeginProcess(const IdSet& /*ids*/, const FilterOptions* /*filter*/, const EventManager* events) {
  impl->eventManager = events;
  auto file = std::make_unique<OBJFile>(*impl);
  file->LoadPart();
  // Taken before the move below, which leaves file null. The old id goes only once this one
  // exists, so a load that throws keeps it.
  auto root = std::make_unique<RootId>(file.get());
  delete impl->rootId;
  impl->rootId = root.release();
  RegisterTreeObject(*impl->collector, std::move(file));
}

void OBJProducer::EndProcess() {}

void OBJProducer::WorkflowId(const UTF8String& /*id*/) {}

UTF8String OBJProducer::SerializedJournalString() const { return IProducer::SerializedJournalString(); }

IsValueSpecifiedEnum OBJProducer::ParseSerializedJournalString(const UTF8String& journal) {
  return IProducer::ParseSerializedJournalString(journal);
}

void OBJProducer::ModelSize(const UTF16String& path, float* const out) { ScanModelSize(path, out); }

}  // namespace Ovrin

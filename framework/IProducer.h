#pragma once

#include "framework/Enums.h"
#include "framework/Export.h"
#include "framework/IdSet.h"
#include "framework/RootId.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"

namespace Ovrin {

class EventManager;
class FilterOptions;
class IObject;
class IUniverse;
class ProducerWorkdata;

// A source of objects for the host: BeginProcess builds a run, Load hands
// out its objects by identifier.
class OVRIN_API IProducer {
 public:
  IProducer() = default;
  IProducer(const IProducer&) = delete;
  IProducer& operator=(const IProducer&) = delete;
  virtual ~IProducer();

  // The file the producer reads, when it knows one; the default does not.
  virtual IsValueSpecifiedEnum QueryFile(UTF16String& path) const;
  virtual RootId RootObjectId() const = 0;
  virtual const IUniverse* LoadUniverse() = 0;
  virtual const ProducerWorkdata* WorkdataForAnalytics() = 0;
  virtual IObject* Load(const UTF8String& id) = 0;
  // The default keeps the object: unloading is a hint only.
  virtual void Unload(const UTF8String& id);
  virtual void Dispose(const UTF8String& id) = 0;
  virtual void BeginProcess(const IdSet& ids, const FilterOptions* filter, const EventManager* events) = 0;
  virtual void EndProcess() = 0;
  virtual void WorkflowId(const UTF8String& id) = 0;
  // Journal of the run for replay; the default journal is empty.
  virtual UTF8String SerializedJournalString() const;
  virtual IsValueSpecifiedEnum ParseSerializedJournalString(const UTF8String& journal);
};

}  // namespace Ovrin

#pragma once

#include "framework/EventManager.h"
#include "framework/IdSet.h"
#include "framework/ObjectCollector.h"
#include "framework/RootId.h"
#include "framework/UTF16String.h"
#include "producer/OBJProducerOptions.h"

namespace Ovrin {

// The state of one import run. Every object the run produces is handed it
// when built and reaches the run through it alone, so that runs of any number
// of producers, on any threads, stay apart.
class OBJProducerImpl {
 public:
  OBJProducerImpl(const UTF16String& filePath, OBJProducerOptions* producerOptions);
  ~OBJProducerImpl();
  OBJProducerImpl(const OBJProducerImpl&) = delete;
  OBJProducerImpl& operator=(const OBJProducerImpl&) = delete;

  UTF16String path;
  RootId* rootId = nullptr;
  ObjectCollector* collector = nullptr;
  OBJProducerOptions* options = nullptr;
  IdSet* styleIds = nullptr;
  IdSet* textureIds = nullptr;
  const EventManager* eventManager = nullptr;
};

}  // namespace Ovrin

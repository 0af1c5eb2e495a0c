#pragma once

#include "framework/EventManager.h"
#include "framework/IdSet.h"
#include "framework/ObjectCollector.h"
#include "framework/RootId.h"
#include "framework/UTF16String.h"
#include "producer/OBJProducerOptions.h"

namespace Ovrin {

// The state of one import run. Produced objects reach it through Instance(),
// which designates the implementation of the producer that began last.
class OBJProducerImpl {
 public:
  OBJProducerImpl(const UTF16String& filePath, OBJProducerOptions* producerOptions);
  ~OBJProducerImpl();
  OBJProducerImpl(const OBJProducerImpl&) = delete;
  OBJProducerImpl& operator=(const OBJProducerImpl&) = delete;

  static OBJProducerImpl* Instance() noexcept;
  static void SetInstance(OBJProducerImpl* impl) noexcept;

  UTF16String path;
  RootId* rootId = nullptr;
  ObjectCollector* collector = nullptr;
  OBJProducerOptions* options = nullptr;
  IdSet* styleIds = nullptr;
  IdSet* textureIds = nullptr;
  const EventManager* eventManager = nullptr;
};

}  // namespace Ovrin

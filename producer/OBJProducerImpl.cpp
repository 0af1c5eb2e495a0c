#include "producer/OBJProducerImpl.h"

#include <memory>

namespace Ovrin {

OBJProducerImpl::OBJProducerImpl(const UTF16String& filePath, OBJProducerOptions* producerOptions)
    : path(filePath), options(producerOptions) {
  // Held by smart pointers until all three exist, so that a failed allocation
  // leaks none of them.
  auto newCollector = std::make_unique<ObjectCollector>();
  auto newStyleIds = std::make_unique<IdSet>();
  auto newTextureIds = std::make_unique<IdSet>();
  collector = newCollector.release();
  styleIds = newStyleIds.release();
  textureIds = newTextureIds.release();
}

OBJProducerImpl::~OBJProducerImpl() {
  delete collector;
  delete styleIds;
  delete textureIds;
  delete rootId;
}

}  // namespace Ovrin

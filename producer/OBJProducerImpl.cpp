#include "producer/OBJProducerImpl.h"

#include <memory>

namespace Ovrin {

namespace {
// The implementation of the producer that began last; produced objects reach
// their run through it.
OBJProducerImpl* currentImpl = nullptr;
}  // namespace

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
  // Only our own run is forgotten: an earlier producer destroyed while a later
  // one serves its objects must not cut the later one off.
  if (currentImpl == this) currentImpl = nullptr;
  delete collector;
  delete styleIds;
  delete textureIds;
  delete rootId;
}

OBJProducerImpl* OBJProducerImpl::Instance() noexcept { return currentImpl; }

void OBJProducerImpl::SetInstance(OBJProducerImpl* impl) noexcept { currentImpl = impl; }

}  // namespace Ovrin

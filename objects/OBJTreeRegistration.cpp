#include "objects/OBJTreeRegistration.h"

#include "framework/IMaterialTexture.h"
#include "framework/IRenderStyle.h"

namespace Ovrin {

bool RegisterTreeObject(ObjectCollector& collector, std::unique_ptr<IObject> object) {
  const UTF8String id = object->ObjectId();
  const IObject* holder = collector.QueryObject(id);
  if (dynamic_cast<const IRenderStyle*>(holder) != nullptr ||
      dynamic_cast<const IMaterialTexture*>(holder) != nullptr) {
    collector.Dispose(id);
  }
  return collector.AddObject(object.release());
}

}  // namespace Ovrin

/*
 * Adds tree objects to the collector, letting them displace a holder of their identifier only if
 * its dynamic type is a style or a texture.
 */
#include "objects/OBJTreeRegistration.h"

#include "framework/IMaterialTexture.h"
#include "framework/IRenderStyle.h"

namespace Ovrin {

namespace {

bool YieldsToTreeObject(const IObject& holder) {
  return dynamic_cast<const IRenderStyle*>(&holder) != nullptr ||
         dynamic_cast<const IMaterialTexture*>(&holder) != nullptr;
}

}  // namespace

bool RegisterTreeObject(ObjectCollector& collector, std::unique_ptr<IObject> object) {
  // Ownership leaves the caller here, whatever the result.
  return collector.AddObject(object.release(), YieldsToTreeObject);
}

bool RegisterTreeObject(ObjectCollector& collector, std::unique_ptr<IObject> object, const UTF8String& heldId) {
  return collector.AddObjectHoldingId(object.release(), heldId, YieldsToTreeObject);
}

}  // namespace Ovrin

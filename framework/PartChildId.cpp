/*
 * Copies an object's registered identifier, or a default one for null.
 */
#include "framework/PartChildId.h"

#include "framework/IObject.h"

namespace Ovrin {

PartChildId PartChildId::Create(IObject* object) { return PartChildId(object ? object->ObjectId() : UTF8String()); }

}  // namespace Ovrin

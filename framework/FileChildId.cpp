/*
 * Turns a component's object identifier into a child identifier; a null component gives one built
 * from an empty string.
 */
#include "framework/FileChildId.h"

#include "framework/IComponent.h"

namespace Ovrin {

FileChildId::FileChildId(const IComponent* component)
    : ObjectIdentifier(component ? component->ObjectId() : UTF8String()) {}

}  // namespace Ovrin

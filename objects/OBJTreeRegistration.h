#pragma once

#include <memory>

#include "framework/IObject.h"
#include "framework/ObjectCollector.h"

namespace Ovrin {

// Registers the file, the part or a mesh. Styles and textures are registered
// first and are named by the file's materials; a style named like a tree
// object takes another identifier (OBJTreeIds), but a texture, named by its
// material and image, may still hold the identifier. It gives the identifier
// up: without the file, the part or the mesh the host reaches none of their
// geometry, without the texture only one image. False when the registry
// kept an object of its own under the identifier (the new one is deleted).
bool RegisterTreeObject(ObjectCollector& collector, std::unique_ptr<IObject> object);
// The same for an object that holds its identifier as heldId, unchanged while
// it is registered: the registry keeps no copy of it.
bool RegisterTreeObject(ObjectCollector& collector, std::unique_ptr<IObject> object, const UTF8String& heldId);

}  // namespace Ovrin

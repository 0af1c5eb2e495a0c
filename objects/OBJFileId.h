#pragma once

#include <memory>

#include "framework/IObject.h"
#include "framework/ObjectCollector.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// The file name of path with extension, lower-cased: the identifier of the
// file object and the tail of the part's. Valid UTF-8 whatever the name's
// bytes, read as ReadableName reads them.
UTF8String LowerCaseFileName(const UTF16String& path);

// A name taken from a path, for showing: as it is when its bytes are UTF-8,
// read as Windows-1252 when they are not.
UTF16String ReadableName(const UTF16String& name);

// Registers the file, the part or a mesh. Styles and textures are registered
// first and are named by the file's materials; a style named like a tree
// object takes another identifier (OBJTreeIds), but a texture, named by its
// material and image, may still hold the identifier. It gives the identifier
// up: without the file, the part or the mesh the host reaches none of their
// geometry, without the texture only one image.
void RegisterTreeObject(ObjectCollector& collector, std::unique_ptr<IObject> object);

}  // namespace Ovrin

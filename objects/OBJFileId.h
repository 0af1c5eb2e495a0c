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
// first and are named by the file's materials, so one may already hold the
// identifier (a material named like the file, the part or a mesh); it gives
// the identifier up: without the file, the part or the mesh the host reaches
// none of their geometry, without the style only one material's looks.
void RegisterTreeObject(ObjectCollector& collector, std::unique_ptr<IObject> object);

}  // namespace Ovrin

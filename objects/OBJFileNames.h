#pragma once

#include "framework/UTF16String.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// Names and identifiers taken from the path of the OBJ file.

// The file name of path with extension, lower-cased: the identifier of the
// file object and the tail of the part's. Valid UTF-8 whatever the name's
// bytes, read as ReadableName reads them.
UTF8String LowerCaseFileName(const UTF16String& path);

// A name taken from a path, for showing: as it is when its bytes are UTF-8,
// read as Windows-1252 when they are not.
UTF16String ReadableName(const UTF16String& name);

}  // namespace Ovrin

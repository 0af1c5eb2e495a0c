#pragma once

#include "framework/UTF16String.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// The file name of path with extension, lower-cased: the identifier of the
// file object and the tail of the part's.
UTF8String LowerCaseFileName(const UTF16String& path);

}  // namespace Ovrin

/*
 * Takes the identifier from the file, or a default one for null.
 */
#include "framework/RootId.h"

#include "framework/IFile.h"

namespace Ovrin {

RootId::RootId(const IFile* file) : ObjectIdentifier(file ? file->ObjectId() : UTF8String()) {}

}  // namespace Ovrin

/*
 * Clones with the derived type, so the file name and error code survive.
 */
#include "framework/FileException.h"

namespace Ovrin {

FileException::~FileException() = default;

std::unique_ptr<Exception> FileException::Clone() const { return std::make_unique<FileException>(*this); }

}  // namespace Ovrin

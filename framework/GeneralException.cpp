/*
 * Clones with the derived type, so a handler for GeneralException still matches when the copy is
 * rethrown as its own type.
 */
#include "framework/GeneralException.h"

namespace Ovrin {

GeneralException::~GeneralException() = default;

std::unique_ptr<Exception> GeneralException::Clone() const { return std::make_unique<GeneralException>(*this); }

}  // namespace Ovrin

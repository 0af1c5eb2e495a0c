/*
 * Clones an exception by copying it as exactly this base class.
 */
#include "framework/Exception.h"

namespace Ovrin {

Exception::~Exception() = default;

// A subclass that doesn't override this is cut down to a plain Exception when cloned.
std::unique_ptr<Exception> Exception::Clone() const { return std::make_unique<Exception>(*this); }

}  // namespace Ovrin

/*
 * Reports no transform by default and leaves the caller's 16 values unwritten.
 */
#include "framework/ITransformable.h"

namespace Ovrin {

ITransformable::~ITransformable() = default;

IsValueSpecifiedEnum ITransformable::Transform(double (&)[16]) const { return kValueNotSpecified; }

}  // namespace Ovrin

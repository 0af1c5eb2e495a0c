/*
 * Defines the virtual destructor out of line, giving the class one home for it.
 */
#include "framework/BaseOptions.h"

namespace Ovrin {

BaseOptions::~BaseOptions() = default;

}  // namespace Ovrin

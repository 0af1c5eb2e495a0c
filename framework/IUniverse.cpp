#include "framework/IUniverse.h"

namespace Ovrin {

IUniverse::~IUniverse() = default;

}  // namespace Ovrin

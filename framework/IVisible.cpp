/*
 * Makes objects visible unless a subclass overrides the query.
 */
#include "framework/IVisible.h"

namespace Ovrin {

IVisible::~IVisible() = default;

bool IVisible::IsVisible() const { return true; }

}  // namespace Ovrin

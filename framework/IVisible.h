/*
 * Lets an object state its own visibility; IGeometry adds a separate net query.
 */
#pragma once

#include "framework/Export.h"

namespace Ovrin {

class OVRIN_API IVisible {
 public:
  virtual bool IsVisible() const;  // true
  virtual ~IVisible();
};

}  // namespace Ovrin

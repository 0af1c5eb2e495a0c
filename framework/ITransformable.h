#pragma once

#include "framework/Enums.h"
#include "framework/Export.h"

namespace Ovrin {

class OVRIN_API ITransformable {
 public:
  // Row-major 4x4 matrix; the default answers not specified (identity).
  virtual IsValueSpecifiedEnum Transform(double (&matrix)[16]) const;
  virtual ~ITransformable();
};

}  // namespace Ovrin

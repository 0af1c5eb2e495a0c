#pragma once

#include "framework/Enums.h"
#include "framework/Export.h"

namespace Ovrin {

// Units of an object's coordinates; every default answers not specified.
class OVRIN_API IUnit {
 public:
  virtual IsValueSpecifiedEnum LengthUnit(UnitTypeEnum& unit) const;
  virtual IsValueSpecifiedEnum DisplayAngleUnit(AngleUnitEnum& unit) const;
  virtual IsValueSpecifiedEnum DisplayLengthUnit(UnitTypeEnum& unit) const;
  virtual ~IUnit();
};

}  // namespace Ovrin

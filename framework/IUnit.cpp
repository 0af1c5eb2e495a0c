/*
 * Leaves all three units unspecified and the output arguments unchanged, so a caller must not read
 * a unit without checking the result.
 */
#include "framework/IUnit.h"

namespace Ovrin {

IUnit::~IUnit() = default;

IsValueSpecifiedEnum IUnit::LengthUnit(UnitTypeEnum&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IUnit::DisplayAngleUnit(AngleUnitEnum&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IUnit::DisplayLengthUnit(UnitTypeEnum&) const { return kValueNotSpecified; }

}  // namespace Ovrin

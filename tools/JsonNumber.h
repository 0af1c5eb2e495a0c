#pragma once

#include <nlohmann/json.hpp>

namespace Ovrin {

// A number for the report. JSON has no infinities or NaN: they are written
// as the strings "inf", "-inf" and "nan".
nlohmann::ordered_json JsonDouble(double value);
// The same for a single-precision result, written as its shortest decimal
// text rather than as the double it widens to (0.1f reads 0.1, not
// 0.10000000149011612).
nlohmann::ordered_json JsonFloat(float value);

}  // namespace Ovrin

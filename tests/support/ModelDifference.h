#pragma once

#include <string>

#include "reader/OBJModelData.h"

namespace Ovrin::TestSupport {

// Where two models differ, for tests and fuzzing that read one file two ways;
// empty when they are the same bit for bit (NaN coordinates included).
std::string FirstModelDifference(const OBJModelData& expected, const OBJModelData& actual);

}  // namespace Ovrin::TestSupport

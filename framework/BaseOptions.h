#pragma once

#include "framework/Export.h"

namespace Ovrin {

// Base of every producer's options object.
class OVRIN_API BaseOptions {
 public:
  BaseOptions() = default;
  BaseOptions(const BaseOptions&) = default;
  BaseOptions& operator=(const BaseOptions&) = default;
  virtual ~BaseOptions();
};

}  // namespace Ovrin

#pragma once

#include "framework/Export.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// A scope in which the calling thread's C locale is the named one ("C" for an
// empty name, or when the name is unknown). Only the calling thread is
// affected: the process-wide locale of the host is never changed.
class OVRIN_API LocaleHelper {
 public:
  explicit LocaleHelper(const UTF8String& name);
  ~LocaleHelper();
  LocaleHelper(const LocaleHelper&) = delete;
  LocaleHelper& operator=(const LocaleHelper&) = delete;

 private:
  void* scopedLocale = nullptr;
  void* previousLocale = nullptr;
};

}  // namespace Ovrin

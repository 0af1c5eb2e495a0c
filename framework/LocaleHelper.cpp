#include "framework/LocaleHelper.h"

#include <locale.h>
#include <clocale>

namespace Ovrin {

LocaleHelper::LocaleHelper(const UTF8String& name) {
  locale_t scoped = static_cast<locale_t>(0);
  if (!name.IsEmpty()) scoped = newlocale(LC_ALL_MASK, name.Value(), static_cast<locale_t>(0));
  if (!scoped) scoped = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // Without even a "C" locale object the thread keeps its locale; the scope
  // is then empty.
  if (!scoped) return;
  scopedLocale = scoped;
  previousLocale = uselocale(scoped);
}

LocaleHelper::~LocaleHelper() {
  if (!scopedLocale) return;
  uselocale(static_cast<locale_t>(previousLocale));
  freelocale(static_cast<locale_t>(scopedLocale));
}

}  // namespace Ovrin

/*
 * Checks that a LocaleHelper puts the calling thread in the named locale until its scope ends, and
 * in the "C" locale when the name is empty or unknown. The fixture first moves the thread to
 * C.UTF-8, so that a switch shows in the code set. Further tests cover nesting, other threads and
 * number parsing; they skip where the machine lacks the locale they need.
 */
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/LocaleHelper.h"

namespace Ovrin {
namespace {

// nl_langinfo reads the calling thread's locale, so a switch made by uselocale shows here.
std::string Codeset() { return nl_langinfo(CODESET); }

// Puts the calling thread in a UTF-8 locale for the test's lifetime, so that
// the switch to "C" and back can be seen through the code set.
class ThreadInUTF8 : public ::testing::Test {
 protected:
  void SetUp() override {
    utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
    original = uselocale(utf8);
  }
  // Runs even when SetUp has skipped, hence the null check. The earlier locale goes back in use
  // before utf8 is freed, since a locale in use must not be freed.
  void TearDown() override {
    if (!utf8) return;
    uselocale(original);
    freelocale(utf8);
  }

  locale_t utf8 = static_cast<locale_t>(0);
  locale_t original = static_cast<locale_t>(0);
};

TEST_F(ThreadInUTF8, EmptyAndUnknownNamesGiveTheCLocaleForTheScopeOnly) {
  const std::string processLocale = std::setlocale(LC_ALL, nullptr);
  for (const char* name : {"", "xx_NOWHERE.UTF-8", "C"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Codeset(), "UTF-8");
    {
      LocaleHelper scope{UTF8String(name)};
      EXPECT_EQ(Codeset(), "ANSI_X3.4-1968");
      EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
      EXPECT_STREQ(localeconv()->decimal_point, ".");
      EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale);
    }
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), utf8);
  }
}

TEST_F(ThreadInUTF8, ScopesNestAndRestoreInTurn) {
  LocaleHelper outer{UTF8String("C.UTF-8")};
  EXPECT_EQ(Codeset(), "UTF-8");
  // The name is the same but the handle differs: the helper works with a locale object of its own.
  EXPECT_NE(uselocale(static_cast<locale_t>(0)), utf8);
  {
    LocaleHelper inner{UTF8String("")};
    EXPECT_EQ(Codeset(), "ANSI_X3.4-1968");
  }
  EXPECT_EQ(Codeset(), "UTF-8");
}

TEST_F(ThreadInUTF8, OtherThreadsKeepTheirLocale) {
  LocaleHelper scope{UTF8String("")};
  std::string otherCodeset;
  bool otherUsesGlobal = false;
  std::thread other([&] {
    otherUsesGlobal = uselocale(static_cast<locale_t>(0)) == LC_GLOBAL_LOCALE;
    // A new thread starts on the global locale, so it has to enter utf8 itself before its code set
    // can be compared.
    const locale_t own = uselocale(utf8);
    otherCodeset = Codeset();
    uselocale(own);
  });
  other.join();
  EXPECT_TRUE(otherUsesGlobal);
  EXPECT_EQ(otherCodeset, "UTF-8");
  EXPECT_EQ(Codeset(), "ANSI_X3.4-1968");
}

// A locale with a decimal comma shows that the scope is what the number
// conversions see; such locales are not installed everywhere.
TEST(LocaleHelper, DecimalCommaLocaleIsReplacedByTheCLocale) {
  const char* commaLocale = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
    if (locale_t probe = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) {
      freelocale(probe);
      commaLocale = name;
      break;
    }
  }
  if (!commaLocale) GTEST_SKIP() << "no locale with a decimal comma installed";
  LocaleHelper comma{UTF8String(commaLocale)};
  EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);
  {
    LocaleHelper plain{UTF8String("")};
    // Parsing stops at the comma, which leaves 1.
    EXPECT_EQ(std::strtod("1,5", nullptr), 1.0);
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
  }
  EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);
}

}  // namespace
}  // namespace Ovrin

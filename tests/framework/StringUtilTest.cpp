/*
 * Checks how StringUtil takes paths apart and turns text into doubles. Path cases come from a
 * table that holds the expected parts, while number texts are mostly judged against std::strtod at
 * run time, so the C library supplies the expected value and status. A second numeric test pins
 * literal results, the string types accepted, null input and the optional status pointer. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/StringUtil.h"

namespace Ovrin {
namespace {

// One path with the three parts expected from it. For "a/b\c.d" the cut falls at the last
// separator of either style, which leaves "c.d", "c" and "a/b".
struct PathCase {
  std::u16string path;
  std::u16string fileName;
  std::u16string withoutExtension;
  std::u16string branch;
};

TEST(StringUtilPaths, SplitBothSeparatorStyles) {
  const std::vector<PathCase> cases = {
      {u"dir/name.ext", u"name.ext", u"name", u"dir"},
      {u"C:\\dir\\name.obj", u"name.obj", u"name", u"C:\\dir"},
      {u"E:\\models\\car.obj", u"car.obj", u"car", u"E:\\models"},
      {u"a/b\\c.d", u"c.d", u"c", u"a/b"},
      {u"a\\b/c", u"c", u"c", u"a\\b"},
      // A bare name resolves against the working directory.
      {u"name.obj", u"name.obj", u"name", u"."},
      {u"", u"", u"", u"."},
      {u"/name", u"name", u"name", u"/"},
      {u"\\name", u"name", u"name", u"\\"},
      {u"//name", u"name", u"name", u"/"},
      {u"C:\\name.obj", u"name.obj", u"name", u"C:\\"},
      {u"C:/name.obj", u"name.obj", u"name", u"C:/"},
      {u"dir//name", u"name", u"name", u"dir"},
      {u"dir/sub/", u"", u"", u"dir/sub"},
      {u"./name", u"name", u"name", u"."},
      {u"../x.y", u"x.y", u"x", u".."},
      // Only the last extension goes; a leading dot is a hidden file's name.
      {u"dir/archive.tar.gz", u"archive.tar.gz", u"archive.tar", u"dir"},
      {u"dir/.obj", u".obj", u".obj", u"dir"},
      {u".hidden.obj", u".hidden.obj", u".hidden", u"."},
      {u"dir/name.", u"name.", u"name", u"dir"},
      {u"dir.v2/name", u"name", u"name", u"dir.v2"},
      {u"dir/..", u"..", u"..", u"dir"},
      {u"d/caf\x00E9.OBJ", u"caf\x00E9.OBJ", u"caf\x00E9", u"d"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(UTF16String(c.path).ToUTF8());
    // Both sides are turned into UTF-8 so that a mismatch prints as readable text.
    EXPECT_EQ(StringUtil::ExtractFileName(c.path).ToUTF8(), UTF16String(c.fileName).ToUTF8());
    EXPECT_EQ(StringUtil::ExtractFileNameNoExtension(c.path).ToUTF8(), UTF16String(c.withoutExtension).ToUTF8());
    EXPECT_EQ(StringUtil::ExtractBranchPath(c.path).ToUTF8(), UTF16String(c.branch).ToUTF8());
  }
}

// The conversion must take exactly what strtod takes in the "C" locale (the
// test program never changes its locale), failures included.
TEST(StringUtilToDouble, AgreesWithStrtodBitForBit) {
  // The long entries have exponents that cancel hundreds of digits: a 1 with 400 zeros and e-400
  // is 1, and the one with 400 zeros after the point and 1e400 is 0.1. Overflow or underflow must
  // therefore be judged on the whole number, not on the digits or the exponent alone.
  const std::vector<std::string> cases = {
      "0", "1", "-1", "+1", " \t\n\v\f\r42", "1.5e3", "1e", "1e+", "1e-", "1e+5x", ".5", "-.5", "+.5", "5.", "5.e",
      "0.e5", ".", "-.", "+", "-", "", "  ", "+-1", "-+1", "--1", "e5", "-e5", ".e5", "1..2", "1.5e3.2", "12abc", "1,5",
      "1 2", "00000123", "-0", "-0.0", "123456789012345678901234567890",
      // Hexadecimal floating point, with and without digits after "0x".
      "0x", "0x1", "0X1P3", "0x1p", "0x1p+", "0x.8", "0x.", "0x.p1", "-0x1.8p1", "0xg", "0x1.fffffffffffffp1023",
      "0x1p1024", "0x1p-1074", "0x1p-1075", "0x1p-1076", "0x1.8p-1075", "0x0p99999",
      // Infinity and not-a-number, case-insensitive, with payloads.
      "inf", "-inf", "INF", "Infinity", "infinit", "infinityx", "nan", "NaN", "-nan", "nan(123)", "nan(", "nan(abc",
      "nan()", "nanx", "in", "na", "i", "n",
      // Range edges: largest finite, overflow, smallest normal and subnormal, underflow.
      "1e308", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e309", "-1e309", "1e999",
      "2.2250738585072014e-308", "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
      "3e-324", "1e-324", "1e-400", "-1e-400", "1e99999999999999999999", "1e-99999999999999999999", "0e99999",
      std::string(400, '9'), "1" + std::string(400, '0') + "e-400", "0." + std::string(400, '0') + "1e400",
      "0." + std::string(400, '0') + "1", "-" + std::string(320, '1')};
  for (const std::string& text : cases) {
    SCOPED_TRACE("\"" + text.substr(0, 60) + "\"");
    char* end = nullptr;
    const double expected = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start of the text when it converts nothing. Success thus means that
    // some prefix was a number: "12abc" succeeds with 12, "e5" fails.
    const bool expectedOk = end != text.c_str();
    // Starts as the opposite of the expected answer, so a call that never writes the status fails
    // the test.
    bool ok = !expectedOk;
    const double value = StringUtil::ToDouble(std::string_view(text), &ok);
    EXPECT_EQ(ok, expectedOk);
    // NaN equals nothing, itself included, so only its kind and sign are compared; its payload
    // bits are left open.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(value));
      EXPECT_EQ(std::signbit(value), std::signbit(expected));
    } else {
      // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
      EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " vs " << expected;
    }
  }
}

TEST(StringUtilToDouble, GivesPlainValuesAndFailures) {
  bool ok = false;
  EXPECT_EQ(StringUtil::ToDouble("  -2.5e1 tail", &ok), -25.0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StringUtil::ToDouble(UTF8String("0x10"), &ok), 16.0);
  EXPECT_TRUE(ok);
  // Overflow counts as a conversion: the value is infinity and the status stays true.
  EXPECT_EQ(StringUtil::ToDouble(std::string("1e400"), &ok), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(ok);
  // Set to true beforehand, so the failing call has to clear it.
  ok = true;
  EXPECT_EQ(StringUtil::ToDouble("x1", &ok), 0.0);
  EXPECT_FALSE(ok);
  ok = true;
  EXPECT_EQ(StringUtil::ToDouble(static_cast<const char*>(nullptr), &ok), 0.0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StringUtil::ToDouble("7"), 7.0);  // no status wanted
}

}  // namespace
}  // namespace Ovrin

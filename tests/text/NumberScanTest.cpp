/*
 * Holds ScanDouble to std::stod: the same status for a text and, on success, the same length read
 * and the same bits. ReferenceDouble turns the exceptions of stod into a DoubleScan, and
 * ExpectSameAsStod compares the two results. The tests feed it hand-picked tables, very long
 * numbers and random texts from fixed seeds. Two of the tables also state their results outright,
 * so a C library that disagrees with them fails too. ExactDecimal supplies all the digits of a
 * double for cases at the subnormal range, where a single digit can decide the status.
 */
#include "text/NumberScan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ovrin {
namespace {

// What std::stod (strtod of the "C" locale) makes of a text.
DoubleScan ReferenceDouble(const std::string& text) {
  DoubleScan result;
  try {
    // stod follows the current C locale, which is "C" until setlocale changes it; under a locale
    // with a decimal comma, "1,5" would no longer stop after the 1. It throws out_of_range when
    // strtod reports ERANGE, which covers results too small as well as too large.
    result.value = std::stod(text, &result.used);
    result.status = ScanStatus::kOk;
  } catch (const std::invalid_argument&) {
    result.status = ScanStatus::kInvalid;
  } catch (const std::out_of_range&) {
    result.status = ScanStatus::kOutOfRange;
  }
  return result;
}

// Failures carry no value or length; a success must match bit for bit, so
// signed zeros and NaN payloads count.
void ExpectSameAsStod(const std::string& text) {
  SCOPED_TRACE("text: \"" + text + "\"");
  const DoubleScan expected = ReferenceDouble(text);
  const DoubleScan actual = ScanDouble(text);
  // Ends only this helper, not the calling test, so loops that should stop at a failure have to
  // check for it themselves.
  ASSERT_EQ(static_cast<int>(expected.status), static_cast<int>(actual.status));
  if (expected.status == ScanStatus::kOk) {
    EXPECT_EQ(expected.used, actual.used);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(expected.value), std::bit_cast<std::uint64_t>(actual.value))
        << "expected " << expected.value << ", got " << actual.value;
  }
}

// The exact decimal expansion of a double, trailing zeros removed.
std::string ExactDecimal(double value) {
  // A double has at most 767 significant digits, so 800 after the point print it without rounding.
  // The buffer has room for these, the sign, the point and the exponent.
  char buffer[1300];
  const auto printed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 800);
  std::string text(buffer, printed.ptr);
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  // Ends at the point at the latest, so the mantissa never runs empty: 1.0 becomes "1.e+00".
  while (mantissa.back() == '0') {
    mantissa.pop_back();
  }
  return mantissa + text.substr(e);
}

// For a status other than kOk neither value nor used is compared, and such rows hold zeros.
struct DoubleCase {
  const char* text;
  double value;
  std::size_t used;
  ScanStatus status;
};

TEST(ScanDouble, GivesTheValueLengthAndStatusOfStod) {
  constexpr double kInf = HUGE_VAL;
  // The length counts leading white space but not what follows the number: the second row has
  // seven white space characters and the six of "-2.5e1", so 13. A prefix that leads nowhere falls
  // back to the longest number before it: "1e+" reads "1", "0x" reads "0" and "infinit" reads
  // "inf".
  const DoubleCase cases[] = {
      {"1", 1.0, 1, ScanStatus::kOk},
      {"  \t\v\f\r\n-2.5e1 3", -25.0, 13, ScanStatus::kOk},
      {"+.5", 0.5, 3, ScanStatus::kOk},
      {"1.", 1.0, 2, ScanStatus::kOk},
      {"2x", 2.0, 1, ScanStatus::kOk},
      {"1e", 1.0, 1, ScanStatus::kOk},
      {"1e+", 1.0, 1, ScanStatus::kOk},
      {"1E+2", 100.0, 4, ScanStatus::kOk},
      {"0x1.8p3", 12.0, 7, ScanStatus::kOk},
      {"0X.8", 0.5, 4, ScanStatus::kOk},
      {"0x", 0.0, 1, ScanStatus::kOk},
      {"0x1p", 1.0, 3, ScanStatus::kOk},
      {"0xinf", 0.0, 1, ScanStatus::kOk},
      {"0x-1", 0.0, 1, ScanStatus::kOk},
      {"00x1", 0.0, 2, ScanStatus::kOk},
      {"infinit", kInf, 3, ScanStatus::kOk},
      {"-INFINITY", -kInf, 9, ScanStatus::kOk},
      {"0e-400", 0.0, 6, ScanStatus::kOk},
      {"0x1p-1074", 0x1p-1074, 9, ScanStatus::kOk},
      {"1.7976931348623157e308", DBL_MAX, 22, ScanStatus::kOk},
      {"2.2250738585072013e-308", DBL_MIN, 23, ScanStatus::kOk},
      {"x", 0.0, 0, ScanStatus::kInvalid},
      {"", 0.0, 0, ScanStatus::kInvalid},
      {"  ", 0.0, 0, ScanStatus::kInvalid},
      {".", 0.0, 0, ScanStatus::kInvalid},
      {"-", 0.0, 0, ScanStatus::kInvalid},
      {"+-5", 0.0, 0, ScanStatus::kInvalid},
      {"--5", 0.0, 0, ScanStatus::kInvalid},
      {".e5", 0.0, 0, ScanStatus::kInvalid},
      {"1e999", 0.0, 0, ScanStatus::kOutOfRange},
      {"-1e999", 0.0, 0, ScanStatus::kOutOfRange},
      {"1.7976931348623159e308", 0.0, 0, ScanStatus::kOutOfRange},
      {"1e-400", 0.0, 0, ScanStatus::kOutOfRange},
      {"4.9406564584124654e-324", 0.0, 0, ScanStatus::kOutOfRange},  // inexact subnormal
      {"2.2250738585072012e-308", 0.0, 0, ScanStatus::kOutOfRange},  // rounds to DBL_MIN, tiny after rounding
      {"0x1.8p-1074", 0.0, 0, ScanStatus::kOutOfRange},
      {"nan(99999999999999999999999)", 0.0, 0, ScanStatus::kOutOfRange},  // strtoull's ERANGE leaks out
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    const DoubleScan scan = ScanDouble(c.text);
    ASSERT_EQ(static_cast<int>(c.status), static_cast<int>(scan.status));
    if (c.status == ScanStatus::kOk) {
      EXPECT_EQ(c.used, scan.used);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(c.value), std::bit_cast<std::uint64_t>(scan.value));
    }
    // Checks the row itself against the C library, not just the scanner against the row.
    ExpectSameAsStod(c.text);
  }
}

TEST(ScanDouble, SetsTheSignAndPayloadOfNaNAsStod) {
  // NaN equals nothing, itself included, so the expected results are given as bits. The number in
  // the parentheses lands in the low bits below the quiet bit: 123 is 0x7B, and 0X7ffffffffffff
  // fills all 51 of them. A minus sign sets the top bit, turning 0x7FF8 into 0xFFF8.
  const struct {
    const char* text;
    std::uint64_t bits;
    std::size_t used;
  } cases[] = {
      {"nan", 0x7FF8000000000000u, 3},
      {"-NaN", 0xFFF8000000000000u, 4},
      {"nan(123)", 0x7FF800000000007Bu, 8},
      {"nan(0x8)", 0x7FF8000000000008u, 8},
      {"nan(0X7ffffffffffff)", 0x7FFFFFFFFFFFFFFFu, 20},
      {"nan(010)", 0x7FF8000000000008u, 8},  // octal, as strtoull in base 0
      {"nan(08)", 0x7FF8000000000000u, 7},   // not all read: no payload
      {"nan(abc)", 0x7FF8000000000000u, 8},
      {"nan()", 0x7FF8000000000000u, 5},
      {"nan(1", 0x7FF8000000000000u, 3},  // no closing parenthesis: "nan" only
      {"nan(1 )", 0x7FF8000000000000u, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    const DoubleScan scan = ScanDouble(c.text);
    ASSERT_EQ(static_cast<int>(ScanStatus::kOk), static_cast<int>(scan.status));
    EXPECT_EQ(c.bits, std::bit_cast<std::uint64_t>(scan.value));
    EXPECT_EQ(c.used, scan.used);
    ExpectSameAsStod(c.text);
  }
}

// The edges of the exponent range, digits beyond what a double holds, and
// the inputs where glibc's own rules decide (subnormals, tininess after
// rounding, its hexadecimal sticky bit).
TEST(ScanDouble, MatchesStodOnTrickyInputs) {
  // A table, packed for reading.
  // clang-format off
  const std::vector<std::string> texts = {
      "0", "-0", "+0", "0.0", "-0.0e-999", "000000000000000000000000001", "1e-1021", "1e-1022", "1e1024", "1e308",
      "1e309", "1e-307", "1e-308", "1e-309", "1e-320", "1e-323", "1e-324", "2e-324", "2.4703282292062327e-324",
      "2.4703282292062328e-324", "2.2250738585072009e-308", "2.2250738585072011e-308", "2.2250738585072014e-308",
      "2.22507385850720125e-308", "2.22507385850720126e-308", "1.797693134862315708e308",
      "1.797693134862315807e308", "179769313486231580793728971405301e276", "9007199254740993", "9007199254740992.5",
      "9007199254740993.0000000000000000001", "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124", "123456789012345678901234567890",
      "0.000000000000000000000000000000000000000000001", "1e22", "1e23", "4503599627370496.5", "8.5e-323x",
      "3.14159265358979323846264338327950288419716939937510582097494459", "0x1p-1022", "0x1p1023", "0x1p1024",
      "0x1.fffffffffffffp1023", "0x1.fffffffffffff7ffp1023", "0x1.fffffffffffff8p1023", "0x1p-1075", "0x1p-1076",
      "0x1.0000000000001p-1075", "0x1.fffffffffffffp-1023", "0x1.fffffffffffff8p-1023", "0x1.fffffffffffffcp-1023",
      "0x0.fffffffffffff8p-1022", "0x0.fffffffffffffcp-1022", "0x1.00000000000008p-1074",
      "0x1.80000000000008p-1074", "0x2.8000000000001p-1074", "0x1.00000000000008p-1023", "0x5p-1076",
      "0x100000000000008.0p-56", "0x1.000000000000081p0", "0x0000000000000000001p0", "0x.000001p-1050", "0xAbCdEf",
      "0x1P+3", "0x1p+", "0x1.", "0x.", "0x.p1", "0x1.8e3", "-0x1p3", "0x0p-5000", "1e2147483648",
      "1e-2147483649", "1e99999999999999999999", "0.0000001e99999999999999999999", "inf", "Infinity", "INFX",
      "in", "nan", "nanx", "na", "-nan(12)", "+nan(0x)", "nan(0xg)", "nan(_)", "nan(0xfffffffffffffffff)",
      "nan(99999999999999999999999x)", "nan(18446744073709551615)", "nan(18446744073709551616)",
      "\xC2\xA0" "1", std::string("1\0" "2", 3), std::string("\0" "1", 2), "1,5", "1 5", "١",
  };
  // clang-format on
  for (const std::string& text : texts) {
    ExpectSameAsStod(text);
  }
  // Exact expansions of subnormals are exact; one digit more or less is not.
  for (double value : {0x1p-1074, 0x1.8p-1050, 0x0.fffffffffffffp-1022, 3e-320, 1e-310}) {
    const std::string exact = ExactDecimal(value);
    // The mantissa ends just before the 'e', so inserting there adds a digit after the last
    // nonzero one, and e - 1 is the place of that last digit.
    const std::size_t e = exact.find('e');
    ExpectSameAsStod(exact);
    ExpectSameAsStod(exact.substr(0, e) + "1" + exact.substr(e));
    std::string lower = exact;
    // Cannot fall below '0': ExactDecimal has removed the trailing zeros, so the last digit is at
    // least 1.
    lower[e - 1] = static_cast<char>(lower[e - 1] - 1);
    ExpectSameAsStod(lower);
  }
}

TEST(ScanDouble, MatchesStodOnTenThousandDigits) {
  const std::string digits(10000, '7');
  // The exponents bring huge digit strings back into range: ten thousand sevens are about
  // 7.8e9999, and with e-10300 about 7.8e-301. Ten thousand f digits are nearly 2^40000, and
  // p-41000 takes them to nearly 2^-1000. The first text has no exponent and overflows; the last
  // has its only other set bit far beyond what a double holds.
  for (const std::string& text : {digits, "0." + digits, digits + "e-10300", "0." + digits + "e-300",
                                  "0x" + std::string(10000, 'f') + "p-41000", "0x1." + std::string(10000, '0') + "1"}) {
    ExpectSameAsStod(text);
  }
}

// Up to seven digits on either side of a point, the usual coordinate, take
// a shorter path. Around its bounds (digit counts, leading zeros, signs, what
// follows: an exponent, a second point, more digits), at the start of a long
// text, inside it and at its end, where the last bytes are read together,
// it must still give what stod gives.
TEST(ScanDouble, MatchesStodAroundTheUsualCoordinateForm) {
  // clang-format off
  const std::vector<std::string> texts = {
      "1234567.1234567 ", "12345678.1234567 ", "1234567.12345678 ", "9999999.9999999 ", "0000000.0000001 ",
      "-0.000000 1", "+0.5      ", "        -1.5", "       .5 2", "      5. 2", "       5.e3", "      1.5e3",
      "      1.5E", "      1.5e+", "      1.5e-2x", "  1.5.5 2 3", " 1.5x 2 3 4", "        1.0", "   -366.007438",
      "    inf 1.5", "    -nan 1.5", "  0x1.8p1 2", "   1.25e-7 1", "0.1234567e22 ",
  };
  // clang-format on
  for (const std::string& text : texts) {
    ExpectSameAsStod(text);
    // Without its last character the text ends sooner: "1234567.1234567 " has 16 bytes with a
    // blank after the number, then 15 with the number at the very end.
    ExpectSameAsStod(text.substr(0, text.size() - 1));
  }
  // The seed is fixed and the standard defines the generator's sequence, so a failing text comes
  // up again on the next run.
  std::mt19937_64 random(20261224);
  const char* const follows[] = {"", " 1", "\t2", "e5", "E-3", "e", "e+", "x", ".5", "0", "/1", "-2", "9"};
  const auto digits = [&](int count) {
    std::string written;
    // A digit is zero in four cases out of ten, a third outright and a tenth of the rest, so
    // leading and trailing zeros are common.
    for (int n = 0; n < count; ++n) written += random() % 3 == 0 ? '0' : static_cast<char>('0' + random() % 10);
    return written;
  };
  for (int i = 0; i < 100000; ++i) {
    std::string text(random() % 10, ' ');
    if (random() % 2 == 0) text += "+-"[random() % 2];
    // Zero to nine digits on each side pass the bound of seven both ways and also give ".5", "5."
    // and a lone point.
    text += digits(static_cast<int>(random() % 10));
    if (random() % 8 != 0) text += '.';
    text += digits(static_cast<int>(random() % 10));
    text += follows[random() % std::size(follows)];
    ExpectSameAsStod(text);
  }
}

// Random texts over the alphabet of numbers, and numbers of every magnitude
// written in every way, against the C library.
TEST(ScanDouble, MatchesStodOnGeneratedTexts) {
  std::mt19937_64 random(20240611);
  const std::string alphabet = "0123456789.eE+-xXpPaAbcdfinNItyY() \t_";
  // The text to pick from must not be empty, as its size is the divisor.
  const auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    // Five kinds of text take turns, 40000 of each.
    switch (i % 5) {
      case 0:
        for (int n = static_cast<int>(random() % 14); n > 0; --n) {
          text += pick(alphabet);
        }
        break;
      // Up to 24 digits on each side of the point, more than the 17 that tell doubles apart.
      // Either side may be empty, so texts without a number occur as well.
      case 1: {
        if (random() % 3 == 0) {
          text += pick("+-");
        }
        for (int n = static_cast<int>(random() % 25); n > 0; --n) {
          text += pick("0123456789");
        }
        if (random() % 2 == 0) {
          text += '.';
          for (int n = static_cast<int>(random() % 25); n > 0; --n) {
            text += pick("0123456789");
          }
        }
        if (random() % 2 == 0) {
          text += pick("eE");
          // The cast comes before the subtraction because random() is unsigned and would wrap
          // below zero. Exponents run from -350 to 349, past both ends of the range of a double.
          text += std::to_string(static_cast<long>(random() % 700) - 350);
        }
        break;
      }
      case 2: {
        text = "0x";
        for (int n = static_cast<int>(1 + random() % 20); n > 0; --n) {
          // A point may come up more than once, and the number then ends at the second. 0 and f
          // stand twice in the list, which favours long runs of equal bits.
          text += random() % 5 == 0 ? '.' : pick("0f0123456789abcdefABCDEF");
        }
        // From -1150 to 1149, beyond the smallest subnormal at -1074 and the largest exponent of
        // 1023.
        text += "p" + std::to_string(static_cast<long>(random() % 2300) - 1150);
        break;
      }
      case 3: {
        // Any double, and subnormals often, printed short, long or in hex.
        std::uint64_t bits = random();
        if (random() % 2 == 0) {
          // Clears the sign and all but the lowest exponent bit. With that bit clear the value is
          // subnormal or zero; with it set, it lies just above, in the lowest normal range.
          bits &= 0x001FFFFFFFFFFFFFu;
        }
        char buffer[64];
        const double value = std::bit_cast<double>(bits);
        const int precision = static_cast<int>(1 + random() % 20);
        const auto printed =
            random() % 4 == 0
                ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::hex)
                : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
        text.assign(buffer, printed.ptr);
        break;
      }
      default: {
        // Near the smallest normal double, where rounding and tininess meet.
        const double value = std::bit_cast<double>(0x0010000000000000u - 8 + random() % 16);
        // The values run from eight steps below DBL_MIN to seven above it.
        std::string exact = ExactDecimal(value);
        // Index 0 is the leading digit and 1 the point, so the choice falls between 2 and the last
        // digit before the 'e'. The further right it falls, the less the value moves off the exact
        // one.
        const std::size_t digit = 2 + random() % (exact.find('e') - 2);
        exact[digit] = pick("0123456789");
        text = exact;
        break;
      }
    }
    ExpectSameAsStod(text);
    // Stops at the first text that fails instead of reporting thousands alike; both checks are
    // needed, as the helper uses ASSERT for the status and EXPECT for length and bits.
    if (HasFatalFailure() || HasNonfatalFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace Ovrin

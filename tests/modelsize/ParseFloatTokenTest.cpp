/*
 * Pins down the exact float that ParseFloatToken gives for a word, including malformed,
 * overflowing and underflowing ones. Tables hold hand-picked words with their results; a seeded
 * random test then compares 200000 generated words with DigitByDigit, a second and slower
 * statement of the same rule. A change to the rule therefore has to be made in the tables and in
 * DigitByDigit alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "framework/NumericConverter.h"
#include "modelsize/ModelSizeScan.h"

namespace Ovrin {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct FloatTokenCase {
  std::string text;
  float expected;
};

void PrintTo(const FloatTokenCase& c, std::ostream* os) { *os << '"' << c.text << "\" -> " << c.expected; }

class ParseFloatTokenTest : public testing::TestWithParam<FloatTokenCase> {};

// The word sits in a buffer of exactly its length, so AddressSanitizer reports
// any read past it; the bits are compared so that -0 differs from 0.
TEST_P(ParseFloatTokenTest, ReadsWord) {
  const FloatTokenCase& c = GetParam();
  const auto word = std::make_unique<char[]>(c.text.size());
  std::memcpy(word.get(), c.text.data(), c.text.size());
  const float value = ParseFloatToken(word.get(), c.text.size());
  EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.expected))
      << "got " << value << ", expected " << c.expected;
}

const FloatTokenCase kPlainNumbers[] = {
    {"1", 1.0F},
    {"-2.5", -2.5F},
    {"+3", 3.0F},
    {"  4.25", 4.25F},
    {"5.", 5.0F},
    {".5", 0.5F},
    {"-.5", -0.5F},
    {"-0", -0.0F},
    {"0.000", 0.0F},
    {"007.125", 7.125F},
    {"0.1234567890123456789", 0.1234567890123456789F},
    {"123456789012345678", 123456789012345678.0F},
    {"0.1", 0.1F},
    {"-33.333333", -33.333333F},
};
INSTANTIATE_TEST_SUITE_P(PlainNumbers, ParseFloatTokenTest, testing::ValuesIn(kPlainNumbers));

// No digit before the exponent gives 0; anything after the number is ignored.
const FloatTokenCase kMalformedWords[] = {
    {"", 0.0F},    {"   ", 0.0F}, {"-", 0.0F},   {"+", 0.0F},   {".", 0.0F},   {"-.", 0.0F},    {"--1", 0.0F},
    {"+-1", 0.0F}, {"x2", 0.0F},  {"e5", 0.0F},  {".e5", 0.0F}, {"2x", 2.0F},  {"1.5x9", 1.5F}, {"1.2.3", 1.2F},
    {"4-5", 4.0F}, {"1e", 1.0F},  {"1e+", 1.0F}, {"1e-", 1.0F}, {"1ex", 1.0F}, {"1e5.5", 1e5F},
};
INSTANTIATE_TEST_SUITE_P(MalformedWords, ParseFloatTokenTest, testing::ValuesIn(kMalformedWords));

// The limits apply to the exponent after the fraction digits are taken off, not to the size of the
// number. "0.1e1025" becomes 1 with exponent 1024, is scaled and overflows to infinity, while
// "1e1025" lies past the limit and saturates. Likewise "100e-1023" is 0 by its exponent of -1023,
// though it equals 1e-1021.
const FloatTokenCase kExponents[] = {
    {"1e3", 1000.0F},
    {"1E3", 1000.0F},
    {"2.5e+2", 250.0F},
    {"1.5e-3", 0.0015F},
    {"1e22", 1e22F},
    {"25e-1", 2.5F},
    {"1e38", 1e38F},
    {"3.4028235e38", FLT_MAX},
    // Beyond the float range the value saturates, beyond the double range the
    // overflow to infinity is kept.
    {"1e39", FLT_MAX},
    {"-1e39", -FLT_MAX},
    {"1e308", FLT_MAX},
    {"1e309", kInf},
    {"-1e309", -kInf},
    {"1e999", kInf},
    {"1e-45", std::numeric_limits<float>::denorm_min()},
    {"1e-46", 0.0F},
    // The last decimal exponents that are scaled, and the first that are not.
    {"1e1024", kInf},
    {"0.1e1025", kInf},
    {"1e1025", FLT_MAX},
    {"-1e1025", -FLT_MAX},
    {"1e2000", FLT_MAX},
    {"1e-1021", 0.0F},
    {"-1e-1021", -0.0F},
    {"1e-1022", 0.0F},
    {"-1e-1022", -0.0F},
    {"100e-1023", 0.0F},
    {"0.000e1100", 0.0F},
    {"0e500", 0.0F},
    {"-0e2000", -0.0F},
    {"0." + std::string(400, '0') + "1", 0.0F},
    {"1e" + std::string(99, '0') + "1", 10.0F},
    {"1e" + std::string(100, '9'), FLT_MAX},
    {"-1e" + std::string(100, '9'), -FLT_MAX},
    {"1e-" + std::string(100, '9'), 0.0F},
};
INSTANTIATE_TEST_SUITE_P(Exponents, ParseFloatTokenTest, testing::ValuesIn(kExponents));

TEST(ParseFloatToken, StopsAtGivenLength) {
  const char text[] = "12345e2";
  EXPECT_EQ(ParseFloatToken(text, 3), 123.0F);
  // The cut falls right after the "e", and an exponent without digits counts as none.
  EXPECT_EQ(ParseFloatToken(text, 6), 12345.0F);
  EXPECT_EQ(ParseFloatToken(text, 7), 1234500.0F);
  EXPECT_EQ(ParseFloatToken(text, 0), 0.0F);
  EXPECT_EQ(ParseFloatToken(nullptr, 0), 0.0F);
}

// The rule digit by digit, as plainly as it can be written: every digit goes
// through value * 10 + digit in double precision, and the power of ten comes
// from repeated squaring.
float DigitByDigit(std::string_view word) {
  std::size_t i = 0;
  const auto digitAt = [&word](std::size_t at) { return at < word.size() && word[at] >= '0' && word[at] <= '9'; };
  while (i < word.size() && word[i] == ' ') {
    ++i;
  }
  if (i == word.size()) {
    return 0.0F;
  }
  bool negative = false;
  if (word[i] == '+' || word[i] == '-') {
    negative = word[i] == '-';
    if (++i == word.size()) {
      return 0.0F;
    }
  }
  double value = 0.0;
  long digits = 0;
  long exponent = 0;
  for (; digitAt(i); ++i, ++digits) {
    value = value * 10.0 + (word[i] - '0');
  }
  if (i < word.size() && word[i] == '.') {
    // Fraction digits join the same integer and each lowers the exponent: "2.5e+2" gathers 25 with
    // -1 + 2 = 1, giving 250.
    for (++i; digitAt(i); ++i, ++digits, --exponent) {
      value = value * 10.0 + (word[i] - '0');
    }
  }
  if (digits == 0) {
    return 0.0F;
  }
  // Negated before the zero test, so that "-0" keeps its sign.
  if (negative) {
    value = -value;
  }
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
      negativeExponent = word[i++] == '-';
    }
    long written = 0;
    for (; digitAt(i); ++i) {
      // The cap keeps a hundred nines from overflowing a 64-bit long and still lies far beyond
      // both limits below.
      written = std::min(written * 10 + (word[i] - '0'), 1000000000L);
    }
    exponent += negativeExponent ? -written : written;
  }
  // Zero has to leave before the scaling: "0e500" would multiply 0 by an infinite power and give
  // NaN, and "0e2000" would saturate to FLT_MAX.
  if (value == 0.0) {
    return static_cast<float>(value);
  }
  if (exponent < -1021) {
    return negative ? -0.0F : 0.0F;
  }
  if (exponent > 1024) {
    return negative ? -FLT_MAX : FLT_MAX;
  }
  double power = 1.0;
  double base = 10.0;
  // Each set bit of n multiplies in one square: 5 is binary 101, so the power is 10 * 10^4. From
  // 10^309 on it is infinite, which turns a product into infinity and a quotient into 0.
  for (unsigned long n = static_cast<unsigned long>(exponent < 0 ? -exponent : exponent); n != 0; n >>= 1U) {
    if ((n & 1U) != 0) {
      power *= base;
    }
    base *= base;
  }
  // Negative exponents divide, because 10 is exact in a double and 0.1 is not: 25 / 10 is exactly
  // 2.5. The conversion saturates finite values, so 1e39 becomes FLT_MAX, but keeps infinity.
  return NumericConverter::DoubleToFloat(exponent >= 0 ? value * power : value / power);
}

std::string RandomWord(std::mt19937& random) {
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string word;
  const auto digits = [&](int count) {
    for (int i = 0; i < count; ++i) {
      word += static_cast<char>('0' + pick(10));
    }
  };
  // One word in four is a random mix of characters, mostly digits; the others are shaped like
  // numbers, with each part optional or sometimes empty.
  if (pick(4) == 0) {
    static constexpr char kAlphabet[] = "0123456789012345678901234567890123456789.-+eEx ";
    const int length = pick(30);
    for (int i = 0; i < length; ++i) {
      word += kAlphabet[pick(sizeof kAlphabet - 1)];
    }
    return word;
  }
  if (pick(3) == 0) {
    word += "-+"[pick(2)];
  }
  // Usually up to 6 digits, but one time in five up to 25, more than a double can hold exactly.
  digits(pick(5) == 0 ? pick(26) : pick(7));
  if (pick(4) != 0) {
    word += '.';
    digits(pick(5) == 0 ? pick(26) : pick(10));
  }
  if (pick(4) == 0) {
    word += "eE"[pick(2)];
    if (pick(2) == 0) {
      word += "-+"[pick(2)];
    }
    // Up to four digits reach 9999, past both exponent limits.
    digits(1 + pick(4));
  }
  // Some words get a tail that the parser must ignore, or take as part of the number where it
  // fits.
  if (pick(8) == 0) {
    word += "x.-e"[pick(4)];
    digits(pick(3));
  }
  return word;
}

// Long runs of digits cross from exact integer gathering into rounding double
// steps; every word sits in a buffer of its own length.
TEST(ParseFloatToken, MatchesDigitByDigitRule) {
  // The standard fixes this generator's output, and RandomWord reduces it with % rather than a
  // library distribution, so a failing word comes back on every platform.
  std::mt19937 random(20240613);
  for (int i = 0; i < 200000; ++i) {
    const std::string word = RandomWord(random);
    const auto buffer = std::make_unique<char[]>(word.size());
    std::memcpy(buffer.get(), word.data(), word.size());
    const float expected = DigitByDigit(word);
    const float actual = ParseFloatToken(buffer.get(), word.size());
    ASSERT_EQ(std::bit_cast<std::uint32_t>(actual), std::bit_cast<std::uint32_t>(expected))
        << '"' << word << "\" gave " << actual << ", expected " << expected;
  }
}

}  // namespace
}  // namespace Ovrin

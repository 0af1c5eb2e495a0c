/*
 * Checks that the integer conversions return values that fit in 32 bits unchanged and otherwise
 * throw a GeneralException naming the value, while DoubleToFloat limits finite values to the float
 * range instead. MessageOf turns the exception into text, so that one comparison covers both the
 * throw and its wording.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/GeneralException.h"
#include "framework/NumericConverter.h"

namespace Ovrin {
namespace {

// Returns a fixed text when nothing is thrown, so a missing exception fails the comparison and
// shows why. Exceptions of other types pass through.
template <class Convert>
std::string MessageOf(Convert convert) {
  try {
    convert();
  } catch (const GeneralException& e) {
    return e.Message().Str();
  }
  return "no exception";
}

TEST(NumericConverter, UnsignedConversionsKeepValuesUpTo32Bits) {
  for (std::size_t value : {std::size_t{0}, std::size_t{1}, std::size_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(NumericConverter::SizeToUInt(value), value);
    EXPECT_EQ(NumericConverter::SizeToULong(value), value);
  }
  // 0x100000000 is 4294967296, one more than the largest unsigned 32-bit value; writing it as a
  // size needs a 64-bit size_t.
  EXPECT_EQ(MessageOf([] { NumericConverter::SizeToUInt(0x100000000); }), "Value 4294967296 does not fit in 32 bits.");
  EXPECT_EQ(MessageOf([] { NumericConverter::SizeToULong(std::numeric_limits<std::size_t>::max()); }),
            "Value 18446744073709551615 does not fit in 32 bits.");
}

TEST(NumericConverter, SignedConversionsKeepTheInt32Range) {
  EXPECT_EQ(NumericConverter::SizeToInt(0x7FFFFFFF), 0x7FFFFFFF);
  EXPECT_EQ(MessageOf([] { NumericConverter::SizeToInt(0x80000000); }), "Value 2147483648 does not fit in 32 bits.");
  for (std::int64_t value : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{INT32_MAX}, std::int64_t{INT32_MIN}}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(NumericConverter::Int64ToInt(value), value);
  }
  EXPECT_EQ(MessageOf([] { NumericConverter::Int64ToInt(std::int64_t{INT32_MAX} + 1); }),
            "Value 2147483648 does not fit in 32 bits.");
  EXPECT_EQ(MessageOf([] { NumericConverter::Int64ToInt(std::int64_t{INT32_MIN} - 1); }),
            "Value -2147483649 does not fit in 32 bits.");
  EXPECT_EQ(MessageOf([] { NumericConverter::Int64ToInt(INT64_MIN); }),
            "Value -9223372036854775808 does not fit in 32 bits.");
}

TEST(NumericConverter, DoubleToFloatSaturatesFiniteValuesAndKeepsInfinityAndNaN) {
  struct Case {
    double value;
    float expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // 1e39 lies above FLT_MAX, about 3.4e38, and becomes FLT_MAX, while a true infinity stays
  // infinite; 1e-50 is too small for a float and becomes 0.
  const std::vector<Case> cases = {
      {0.0, 0.0F},
      {1.5, 1.5F},
      {-2.25, -2.25F},
      {static_cast<double>(FLT_MAX), FLT_MAX},
      {1e39, FLT_MAX},
      {-1e39, -FLT_MAX},
      {DBL_MAX, FLT_MAX},
      {-DBL_MAX, -FLT_MAX},
      {inf, std::numeric_limits<float>::infinity()},
      {-inf, -std::numeric_limits<float>::infinity()},
      {1e-50, 0.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(NumericConverter::DoubleToFloat(c.value), c.expected);
  }
  // NaN equals nothing, itself included, and -0.0 equals 0.0, so neither can be checked by a row
  // of the table above.
  EXPECT_TRUE(std::isnan(NumericConverter::DoubleToFloat(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::signbit(NumericConverter::DoubleToFloat(-0.0)));
}

}  // namespace
}  // namespace Ovrin

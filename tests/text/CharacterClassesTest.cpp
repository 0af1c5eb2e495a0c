#include "text/CharacterClasses.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>

namespace Ovrin {
namespace {

// The classes are bit tricks over the byte; each must agree with the C
// library's classification in the "C" locale for every byte, the high ones
// (negative as char) included.
TEST(CharacterClasses, AgreeWithTheCLocaleForEveryByte) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    SCOPED_TRACE(byte);
    EXPECT_EQ(IsCSpace(c), std::isspace(byte) != 0);
    EXPECT_EQ(IsDecimalDigit(c), std::isdigit(byte) != 0);
    EXPECT_EQ(IsBlank(c), byte == ' ' || byte == '\t');
    EXPECT_EQ(IsLineEnd(c), byte == '\n' || byte == '\r');
    EXPECT_EQ(IsBlankOrLineEnd(c), IsBlank(c) || IsLineEnd(c));
  }
}

}  // namespace
}  // namespace Ovrin

// The escaping of names for the JSON report and for the terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/TextEscape.h"

namespace {

using Ovrin::TerminalText;
using Ovrin::ValidUtf8;

TEST(TextEscape, BytesOutsideWellFormedUtf8AreEscapedOneByOne) {
  struct Case {
    std::string text;
    std::string json;
    std::string terminal;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", "plain", "plain"},
           {"", "", ""},
           // Well formed: two, three and four bytes, kept.
           {"Terraind\xc3\xa6k \xe2\x82\xac \xf0\x9f\x98\x80", "Terraind\xc3\xa6k \xe2\x82\xac \xf0\x9f\x98\x80",
            "Terraind\xc3\xa6k \xe2\x82\xac \xf0\x9f\x98\x80"},
           {"Terraind\xe6k", "Terraind\\xe6k", "Terraind\\xe6k"},  // Latin-1
           {"\xed\xa0\x80\xed\xb0\x80", "\\xed\\xa0\\x80\\xed\\xb0\\x80",
            "\\xed\\xa0\\x80\\xed\\xb0\\x80"},                                    // surrogates
           {"\xc0\x80", "\\xc0\\x80", "\\xc0\\x80"},                              // overlong NUL
           {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
           {"cut \xe2\x82", "cut \\xe2\\x82", "cut \\xe2\\x82"},                  // sequence cut short
           {"\x80x\xff", "\\x80x\\xff", "\\x80x\\xff"},                           // stray bytes
           // Control characters are JSON's to escape, the terminal's to avoid.
           {"a\x01"
            "b\x1b[31mRED\x07",
            "a\x01"
            "b\x1b[31mRED\x07",
            "a\\x01b\\x1b[31mRED\\x07"},
           {"tab\there\x7f", "tab\there\x7f", "tab\\x09here\\x7f"},
           {"c1 \xc2\x9b"
            "31m \xc2\xa0",
            "c1 \xc2\x9b"
            "31m \xc2\xa0",
            "c1 \\xc2\\x9b31m \xc2\xa0"},
           {std::string("nul\0in", 6), std::string("nul\0in", 6), "nul\\x00in"},
           {"back\\slash", "back\\slash", "back\\slash"},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(ValidUtf8(c.text), c.json);
    EXPECT_EQ(TerminalText(c.text), c.terminal);
  }
}

}  // namespace

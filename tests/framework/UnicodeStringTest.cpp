/*
 * Checks conversion between wide text, UTF-16 and UTF-8, along with the lower-casing, search and
 * joining of the two string classes. Well-formed text must survive a full round trip. A byte that
 * is not valid UTF-8 becomes a lone low surrogate, 0xDC00 plus the byte, and turns back into that
 * byte on the way out. Other unpaired surrogates and wide values that are no code points become
 * U+FFFD, and are therefore lost. Most tests run a table of inputs and exact expected units or
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/UTF16String.h"
#include "framework/UTF8String.h"
#include "framework/UnicodeConversion.h"

namespace Ovrin {
namespace {

// Spells UTF-16 units as hexadecimal so that failures can be read even for lone surrogates, which
// have no printable form. A unit is at most FFFF, so four digits, a space and the terminator take
// 6 of the 8 buffer bytes.
std::string Hex(std::u16string_view units) {
  std::string text;
  for (char16_t unit : units) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(unit));
    text += buffer;
  }
  return text;
}

// Every scalar value, in order; surrogates are not scalar values.
std::wstring AllScalarValues() {
  std::wstring all;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates have to be left out: a lone one would turn into U+FFFD or an escaped byte, and a
    // high one followed by a low one would merge into a single code point.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    all.push_back(static_cast<wchar_t>(cp));
  }
  return all;
}

TEST(UnicodeRoundTrip, EveryScalarValueSurvivesWideUTF16AndUTF8) {
  // The sweep stores a whole code point in one wchar_t, which a 16-bit wchar_t could not hold
  // above U+FFFF.
  static_assert(sizeof(wchar_t) == 4, "this sweep builds its input as UTF-32");
  const std::wstring all = AllScalarValues();
  // The expected length is 63488 + 2097152 = 2160640 units.
  const UTF16String wide(all);
  // 0xFFFF - 0x800 BMP scalars plus two units for each of the 0x100000 others.
  ASSERT_EQ(wide.Length(), (0x10000 - 0x800) + 2 * 0x100000);
  // The four ranges add up to 128 + 3840 + 184320 + 4194304 = 4382592 bytes.
  const UTF8String bytes(wide);
  // 1, 2, 3 and 4 bytes for the four ranges.
  EXPECT_EQ(bytes.Length(), 0x80 * 1 + (0x800 - 0x80) * 2 + (0x10000 - 0x800 - 0x800) * 3 + 0x100000 * 4);
  const UTF16String back(bytes);
  EXPECT_TRUE(back == wide);
  EXPECT_TRUE(back.ToWide() == all);
}

// A code point with its exact form in both encodings. For U+1F600, taking off 0x10000 leaves
// 0xF600; its upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
struct Encoding {
  char32_t codePoint;
  std::u16string utf16;
  std::string utf8;
};

TEST(UnicodeRoundTrip, BoundaryCodePointsHaveTheirExactEncodings) {
  // The values sit on both sides of the points where the encoded length changes and around the
  // surrogate gap. U+0000 is built with an explicit length because a literal would end at it, and
  // U+FEFF must be kept as an ordinary character, not dropped as a byte order mark.
  const std::vector<Encoding> cases = {
      {0x0000, std::u16string(1, u'\0'), std::string(1, '\0')},
      {0x007F, u"\x007F", "\x7F"},
      {0x0080, u"\x0080", "\xC2\x80"},
      {0x07FF, u"\x07FF", "\xDF\xBF"},
      {0x0800, u"\x0800", "\xE0\xA0\x80"},
      {0xD7FF, u"\xD7FF", "\xED\x9F\xBF"},
      {0xE000, u"\xE000", "\xEE\x80\x80"},
      {0xFEFF, u"\xFEFF", "\xEF\xBB\xBF"},
      {0xFFFD, u"\xFFFD", "\xEF\xBF\xBD"},
      {0xFFFF, u"\xFFFF", "\xEF\xBF\xBF"},
      {0x10000, u"\xD800\xDC00", "\xF0\x90\x80\x80"},
      {0x1F600, u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {0x10FFFF, u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Encoding& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    // A count and a character build the text, so the zero code point gives a string of length one
    // instead of an empty one.
    const UTF16String fromWide(std::wstring(1, static_cast<wchar_t>(c.codePoint)));
    EXPECT_EQ(Hex(fromWide.View()), Hex(c.utf16));
    EXPECT_EQ(UTF16String(c.utf16).ToUTF8(), c.utf8);
    EXPECT_EQ(UTF8String(UTF16String(c.utf16)).Str(), c.utf8);
    EXPECT_EQ(Hex(UTF16String::FromUTF8(c.utf8).View()), Hex(c.utf16));
    EXPECT_EQ(fromWide.ToWide(), std::wstring(1, static_cast<wchar_t>(c.codePoint)));
  }
}

// Ill-formed bytes and the UTF-16 units they must decode to. The name is also used as the test's
// name suffix, so it has to be unique and made of characters GoogleTest accepts there.
struct Malformed {
  const char* name;
  std::string bytes;
  std::u16string expected;
};

class MalformedUTF8 : public ::testing::TestWithParam<Malformed> {};

// Each byte of a maximal ill-formed subpart is escaped on its own, and comes
// back unchanged: a file name in any encoding reaches the system as written.
TEST_P(MalformedUTF8, EachIllFormedByteIsEscapedAndComesBack) {
  const Malformed& c = GetParam();
  // Valid UTF-8 never decodes to a surrogate, so the units DC80 to DCFF can stand for raw bytes
  // without being confused with real text. In "Terraind\xE6k", 0xE6 becomes DCE6 and the k after
  // it is read normally.
  const UTF16String wide = UTF16String::FromUTF8(c.bytes);
  EXPECT_EQ(Hex(wide.View()), Hex(c.expected));
  EXPECT_EQ(Hex(UTF16String(UTF8String(c.bytes)).View()), Hex(c.expected));
  EXPECT_EQ(wide.ToUTF8(), c.bytes);
  EXPECT_EQ(UTF8String(wide).Str(), c.bytes);
  // The escapes must also pass through wide text unchanged, or a name would lose its original
  // bytes on that route.
  EXPECT_TRUE(UTF16String(wide.ToWide()) == wide);
}

// Literals are split wherever a letter that is also a hexadecimal digit follows an escape: in
// "\xDCC2" "b" the b would otherwise be read as part of the escape. The truncated cases also show
// that decoding resumes at the next lead byte: F0 9F is escaped, yet C3 A9 after it still gives
// U+00E9.
const Malformed kMalformed[] = {
    // The Unicode Standard's own example of maximal subparts.
    {"StandardExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"a\xDCF1\xDC80\xDC80\xDCE1\xDC80\xDCC2"
     u"b\xDC80"
     u"c\xDC80\xDCBF"
     u"d"},
    {"LoneContinuation", "\x80", u"\xDC80"},
    {"Latin1Name", "Terraind\xE6k", u"Terraind\xDCE6k"},
    {"NeverALeadC0", "\xC0\xAF", u"\xDCC0\xDCAF"},
    {"NeverALeadF5", "\xF5\x80\x80\x80", u"\xDCF5\xDC80\xDC80\xDC80"},
    {"NeverALeadFF", "\xFF", u"\xDCFF"},
    {"OverlongThreeBytes", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
    {"OverlongFourBytes", "\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
    {"SurrogateD800", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
    {"SurrogateDFFF", "\xED\xBF\xBF", u"\xDCED\xDCBF\xDCBF"},
    {"Beyond10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
    {"TruncatedTwoByteAtEnd", "a\xC3", u"a\xDCC3"},
    {"TruncatedFourByteAtEnd", "\xF0\x9F\x98", u"\xDCF0\xDC9F\xDC98"},
    {"TruncatedThenAscii",
     "\xE2\x82"
     "A",
     u"\xDCE2\xDC82"
     u"A"},
    {"TruncatedThenLead", "\xF0\x9F\xC3\xA9", u"\xDCF0\xDC9F\x00E9"},
    {"LeadThenLead", "\xC3\xC3\xA9", u"\xDCC3\x00E9"},
    {"ValidAroundInvalid", "\xC3\xA9\xFF\xC3\xA9", u"\x00E9\xDCFF\x00E9"},
    {"LongAsciiRunThenByte", "abcdefghijklmnop\xE9", u"abcdefghijklmnop\xDCE9"},
    {"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

// Makes one separately named test per table row, so a failure names the malformed form.
INSTANTIATE_TEST_SUITE_P(Table, MalformedUTF8, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& param) {
                           return std::string(param.param.name);
                         });

TEST(UnicodeConversion, UnpairedSurrogatesOutsideTheEscapesBecomeReplacementsInUTF8) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  // Units DC7F and DD00 lie just outside the escape range and become U+FFFD, while DC80 and DCFF
  // next to them return as bytes 80 and FF. In the last case the pair D800 DC80 is U+10080,
  // encoded as F0 90 82 80, so pairing is decided before escapes are considered.
  const std::vector<Case> cases = {
      {u"\xD800", "\xEF\xBF\xBD"},
      {u"\xDC00"
       u"a",
       "\xEF\xBF\xBD"
       "a"},
      {u"\xDC7F\xDC80\xDCFF\xDD00", "\xEF\xBF\xBD\x80\xFF\xEF\xBF\xBD"},
      {u"a\xD83D", "a\xEF\xBF\xBD"},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      // A high surrogate takes the next low one as its pair, escape range or not.
      {u"\xD800\xDC80", "\xF0\x90\x82\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.units));
    EXPECT_EQ(UTF16String(c.units).ToUTF8(), c.utf8);
    EXPECT_EQ(UTF8String(UTF16String(c.units)).Str(), c.utf8);
  }
}

TEST(UnicodeConversion, WideTextOutsideTheScalarValuesBecomesReplacement) {
  // One unit in the escape range, DCE9, is kept among the replaced values, because wide text may
  // carry escaped bytes from an earlier conversion. The high surrogate D800 and the two values
  // above 0x10FFFF cannot be kept.
  const std::wstring wide = {L'a',
                             static_cast<wchar_t>(0xD800),
                             static_cast<wchar_t>(0x110000),
                             static_cast<wchar_t>(0x7FFFFFFF),
                             static_cast<wchar_t>(0xDCE9),
                             L'b'};
  EXPECT_EQ(Hex(UTF16String(wide).View()), Hex(u"a\xFFFD\xFFFD\xFFFD\xDCE9"
                                               u"b"));
  // In the other direction a low surrogate below the escape range is replaced as well.
  EXPECT_EQ(UTF16String(u"\xDC00").ToWide(), std::wstring(1, static_cast<wchar_t>(0xFFFD)));
}

TEST(UnicodeConversion, NamesThatAreNotUTF8ReadAsWindows1252) {
  struct Case {
    std::string bytes;
    std::string readable;
  };
  // The choice is made for the whole name, never byte by byte. In C3 A9 E9 the first two bytes are
  // a valid sequence, but the lone E9 spoils the name, so all three are read as single characters
  // and each grows to two bytes.
  const std::vector<Case> cases = {
      {"Terraind\xE6k", "Terraind\xC3\xA6k"},
      // Valid UTF-8 stays as it is, even where Windows-1252 would read it.
      {"Terraind\xC3\xA6k", "Terraind\xC3\xA6k"},
      {"plain", "plain"},
      {"", ""},
      // One bad byte makes the whole name Windows-1252.
      {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
      // The printable range 0x80..0x9F of the code page, and its five holes as Latin-1.
      {"\x80\x8A\x99\x9F", "\xE2\x82\xAC\xC5\xA0\xE2\x84\xA2\xC5\xB8"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The conversion rewrites its argument in place, so it works on a copy and the table stays
    // const.
    std::string name = c.bytes;
    Unicode::MakeReadableUTF8(name);
    EXPECT_EQ(name, c.readable);
    EXPECT_TRUE(Unicode::IsValidUTF8(name));
  }
  // Validity needs complete sequences and no encoded surrogates; the highest code point, U+10FFFF,
  // is still accepted.
  EXPECT_FALSE(Unicode::IsValidUTF8("\xE2\x82"));
  EXPECT_FALSE(Unicode::IsValidUTF8("\xED\xA0\x80"));
  EXPECT_TRUE(Unicode::IsValidUTF8("\xF4\x8F\xBF\xBF"));
}

TEST(UnicodeConversion, NullPointersMakeEmptyStrings) {
  // The casts pick the pointer overload, as a bare nullptr would not say which character type is
  // meant.
  EXPECT_TRUE(UTF8String(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_TRUE(UTF16String(static_cast<const char16_t*>(nullptr)).IsEmpty());
  EXPECT_TRUE(UTF16String(static_cast<const wchar_t*>(nullptr)).IsEmpty());
}

// Lower-casing keeps the number of units: U+0130 becomes a plain i, with no combining dot added.
// The distance to the small letter varies, even within a block: U+04C1 maps to the next unit, but
// U+04C0 maps to U+04CF.
TEST(UTF16StringToLower, MapsTheCoveredScriptsOneToOne) {
  struct Case {
    std::u16string text;
    std::u16string lower;
  };
  const std::vector<Case> cases = {
      {u"CAF\x00C9.OBJ", u"caf\x00E9.obj"},
      {u"ABC xyz 019 @[`{", u"abc xyz 019 @[`{"},
      // Latin-1: the multiplication sign sits among the capitals; sharp s and
      // micro have no one-to-one capital.
      {u"\x00C0\x00D6\x00D7\x00D8\x00DE\x00DF\x00B5", u"\x00E0\x00F6\x00D7\x00F8\x00FE\x00DF\x00B5"},
      // Latin Extended-A: even and odd capitals, dotted I, Y with diaeresis.
      {u"\x0100\x011E\x0130\x0131\x0139\x0141\x0147\x0149\x014A\x0178\x0179\x017D\x017F",
       u"\x0101\x011F\x0069\x0131\x013A\x0142\x0148\x0149\x014B\x00FF\x017A\x017E\x017F"},
      // Greek: tonos forms, the gap at U+03A2, final sigma kept.
      {u"\x0386\x0388\x038C\x038F\x0391\x03A1\x03A2\x03A3\x03AB\x03C2\x03D8\x03F4\x03FD",
       u"\x03AC\x03AD\x03CC\x03CE\x03B1\x03C1\x03A2\x03C3\x03CB\x03C2\x03D9\x03B8\x037B"},
      // Cyrillic and its supplement.
      {u"\x0400\x040F\x0410\x042F\x0460\x048A\x04C0\x04C1\x04D0\x0500\x052E",
       u"\x0450\x045F\x0430\x044F\x0461\x048B\x04CF\x04C2\x04D1\x0501\x052F"},
      // Outside the covered blocks nothing changes.
      {u"\x01C5\x1E00\x2160\xFF21\xD801\xDC00", u"\x01C5\x1E00\x2160\xFF21\xD801\xDC00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.text));
    EXPECT_EQ(Hex(UTF16String(c.text).ToLower().View()), Hex(c.lower));
  }
}

TEST(UTF8StringToLower, ChangesAsciiLettersOnly) {
  // The bytes C3 89 are a capital E with acute in UTF-8 and must stay as they are; only ASCII
  // letters change, so multi-byte sequences cannot be broken.
  EXPECT_EQ(UTF8String("CAF\xC3\x89.OBJ").ToLower().Str(), "caf\xC3\x89.obj");
  // The signs @, [, ` and { are the direct neighbours of the two letter ranges, so a range one too
  // wide would alter them.
  EXPECT_EQ(UTF8String("AZ@[az`{09").ToLower().Str(), "az@[az`{09");
}

TEST(StringOperations, SearchSubstringAndJoinBehaveAsOnTheirUnits) {
  // The dots are at 3, 11 and 15 and the name starts at 7. Searching forward from 4 therefore
  // skips the first dot and finds 11, while the backward search finds 15.
  const UTF16String path(u"dir.v2/name.tar.gz");
  EXPECT_EQ(path.RFind(u'.'), 15U);
  EXPECT_EQ(path.RFind(u".tar"), 11U);
  EXPECT_EQ(path.Find(u".", 4), 11U);
  EXPECT_EQ(path.RFind(u'x'), UTF16String::npos);
  EXPECT_TRUE(path.Substr(7) == UTF16String(u"name.tar.gz"));
  EXPECT_TRUE(path.Substr(7, 4) == UTF16String(u"name"));
  // Positions past the end give empty text instead of throwing.
  EXPECT_TRUE(path.Substr(path.Length()).IsEmpty());
  EXPECT_TRUE(path.Substr(path.Length() + 5).IsEmpty());
  EXPECT_TRUE(UTF8String("abc").Substr(10).IsEmpty());
  EXPECT_EQ(UTF8String("abc").Substr(1, 1).Str(), "b");

  EXPECT_EQ((UTF8String("wood") + UTF8String("_") + UTF8String("planks.png")).Str(), "wood_planks.png");
  EXPECT_TRUE(UTF16String(u"E:") + UTF16String(u"\\x") == UTF16String(u"E:\\x"));
  UTF8String appended("a");
  // Append returns the string itself, so the second call adds to the same object and not to a
  // copy.
  appended.Append(UTF8String("b")).Append(std::string_view("c"));
  EXPECT_EQ(appended.Str(), "abc");
  EXPECT_STREQ(appended.Value(), "abc");
}

}  // namespace
}  // namespace Ovrin

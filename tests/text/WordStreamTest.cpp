/*
 * Holds WordStream to the behaviour of a std::istringstream, which plays the part of the expected
 * value, so the table and generated tests list inputs and no results. Each of them picks a text, a
 * start and a sequence of Read kinds for one helper, which makes the reads on both streams in step
 * and compares value, state and position before the next. The seek test stands apart and spells
 * out its own expectations.
 */
#include "text/WordStream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace Ovrin {
namespace {

// The generated test casts 0, 1 and 2 to this type, so the enumerators must stay contiguous from
// zero.
enum class Read { kWord, kDouble, kFloat };

// Runs the same reads on an std::istringstream in the classic locale and on
// a WordStream, comparing what each read gives and the state after it.
void ExpectSameAsIstringstream(const std::string& text, std::size_t start, const std::vector<Read>& reads) {
  std::istringstream expected(text);
  expected.imbue(std::locale::classic());
  expected.seekg(static_cast<std::streamoff>(start));
  WordStream actual(text, start);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE("text \"" + text + "\" from " + std::to_string(start) + ", read " + std::to_string(i));
    bool expectedOk = false;
    bool actualOk = false;
    switch (reads[i]) {
      case Read::kWord: {
        std::string expectedWord = "untouched";
        std::string_view actualWord = "untouched";
        expectedOk = static_cast<bool>(expected >> expectedWord);
        actualOk = actual.ReadWord(actualWord);
        EXPECT_EQ(expectedWord, actualWord);
        break;
      }
      case Read::kDouble: {
        // Since C++11 a failed conversion stores zero or a limit of the type, while a stream that
        // fails before parsing leaves the target alone; 12345 tells the two apart.
        double expectedValue = 12345.0;
        double actualValue = 12345.0;
        expectedOk = static_cast<bool>(expected >> expectedValue);
        actualOk = actual.ReadDouble(actualValue);
        // Bits are compared because == would take -0 and 0 for equal, and "Ns -0" must keep its
        // sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(expectedValue), std::bit_cast<std::uint64_t>(actualValue))
            << expectedValue << " against " << actualValue;
        break;
      }
      case Read::kFloat: {
        float expectedValue = 12345.0f;
        float actualValue = 12345.0f;
        expectedOk = static_cast<bool>(expected >> expectedValue);
        actualOk = actual.ReadFloat(actualValue);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(expectedValue), std::bit_cast<std::uint32_t>(actualValue))
            << expectedValue << " against " << actualValue;
        break;
      }
    }
    EXPECT_EQ(expectedOk, actualOk);
    EXPECT_EQ(expected.good(), actual.Good());
    EXPECT_EQ(expected.eof(), actual.Eof());
    EXPECT_EQ(expected.fail(), actual.Fail());
    // tellg gives -1 on a stream at end-of-file, so the state is cleared for the query and eofbit
    // put back afterwards; without that the next read would start from a different state.
    if (!expected.fail()) {
      expected.clear();
      const auto position = expected.tellg();
      EXPECT_EQ(position < 0 ? text.size() : static_cast<std::size_t>(position), actual.Position());
      if (actual.Eof()) {
        expected.setstate(std::ios::eofbit);
      }
    }
    if (testing::Test::HasFailure()) {
      return;
    }
  }
}

TEST(WordStream, ReadsWordsAsIstringstream) {
  const struct {
    const char* text;
    std::size_t start;
  } cases[] = {
      {"f 1 2 3", 2}, {"f 1 2 3\v", 2}, {"g left  wheel", 2}, {"g a\r", 2},   {"usemtl \v", 7},
      {"x", 1},       {"", 0},          {"  \t ", 0},         {"a\fb\nc", 0}, {"f 1", 5},
  };
  for (const auto& c : cases) {
    // Five reads outnumber the words of the longest row, three, so each row also compares a read
    // that meets the end and one on an already failed stream.
    ExpectSameAsIstringstream(c.text, c.start, {Read::kWord, Read::kWord, Read::kWord, Read::kWord, Read::kWord});
  }
}

TEST(WordStream, ReadsNumbersAsIstringstream) {
  // clang-format off
  const char* const texts[] = {
      "Kd 1 0.5 0.25",  "Kd 0.5",          "Ka spectral a.rfl", "Ns 96.078431", "Ns x",         "d 0.5 extra",
      "Kd 1e39 1 1",    "Kd -1e39 1 1",    "Kd 1e-50 1 1",      "Kd 1e-40 1 1", "Ns 1e400",     "Ns -1e400",
      "Ns 1e-400",      "Ns 1e",           "Ns 1ex",            "Ns 1e+",       "Ns -",         "Ns .",
      "Ns +.5",         "Ns 0x1p3",        "Ns inf",            "Ns nan",       "Ns 1.5.3",     "Ns 00012",
      "Ns 1,5",         "Ns 1e5e3",        "Ns 1E+2 3",         "Ns -0",        "Ns \v 3",      "Kd 1.5.3 1",
      "Kd 3.4028236e38", "Kd 3.4028235e38", "Ns .e5",           "Ns -.5e-3x",
  };
  // clang-format on
  for (const char* text : texts) {
    // 1e39 is an ordinary double but lies past the largest float, about 3.4e38, so the same text
    // takes different paths for the two kinds.
    for (Read kind : {Read::kDouble, Read::kFloat}) {
      ExpectSameAsIstringstream(text, 2, {kind, kind, kind, kind});
    }
  }
}

TEST(WordStream, SeekPastTheEndFails) {
  WordStream stream("ab", 3);
  std::string_view word = "untouched";
  EXPECT_TRUE(stream.Fail());
  EXPECT_FALSE(stream.ReadWord(word));
  EXPECT_EQ("untouched", word);

  WordStream seeking("a b");
  ASSERT_TRUE(seeking.ReadWord(word));
  ASSERT_TRUE(seeking.ReadWord(word));
  EXPECT_TRUE(seeking.Eof());
  seeking.Seek(2);  // clears end-of-file, as seekg does
  EXPECT_TRUE(seeking.Good());
  ASSERT_TRUE(seeking.ReadWord(word));
  EXPECT_EQ("b", word);
}

TEST(WordStream, MatchesIstringstreamOnGeneratedLines) {
  // The fixed seed and the plain modulo give the same 20000 lines on each run, which a standard
  // distribution would not promise from one library to another.
  std::mt19937_64 random(99);
  const std::string alphabet = "0123456789.eE+-x \t\v/ab";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = static_cast<int>(random() % 16); n > 0; --n) {
      text += alphabet[random() % alphabet.size()];
    }
    std::vector<Read> reads;
    for (int n = 0; n < 4; ++n) {
      reads.push_back(static_cast<Read>(random() % 3));
    }
    ExpectSameAsIstringstream(text, 0, reads);
    if (testing::Test::HasFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace Ovrin

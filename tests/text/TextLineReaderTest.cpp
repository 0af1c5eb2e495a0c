#include "text/TextLineReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reader/ReaderTestFiles.h"

namespace Ovrin {
namespace {

std::vector<std::string> LinesOf(const std::string& path, std::uint64_t from = 0,
                                 std::uint64_t to = TextLineReader::kToTheEnd) {
  TextLineReader reader(64);  // small blocks, so that lines cross them
  EXPECT_TRUE(reader.Open(path, from, to));
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextLineReader, APartGivesTheLinesOfItsBytesOnly) {
  Testing::TemporaryDirectory files;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string path = files.Write("part.obj", bom + "v 1\nv 2\n" + bom + "v 3\nv 4").string();
  EXPECT_EQ((Lines{"v 1", "v 2", bom + "v 3", "v 4"}), LinesOf(path));
  EXPECT_EQ((Lines{"v 1", "v 2"}), LinesOf(path, 0, 11));
  // Only the start of the file can hold a byte-order mark.
  EXPECT_EQ((Lines{bom + "v 3", "v 4"}), LinesOf(path, 11));
  EXPECT_EQ((Lines{"v 3"}), LinesOf(path, 14, 18));
  EXPECT_EQ(Lines{}, LinesOf(path, 11, 11));
}

// Whatever the text, the halves at the offset found read, one after the
// other, exactly the lines of the whole: no continuation is cut.
TEST(TextLineReader, TheMiddleSplitCutsNoLogicalLine) {
  Testing::TemporaryDirectory files;
  std::mt19937 random(20261222);
  const char alphabet[] = {'v', ' ', '\t', '\\', '\\', '\n', '\n', '\n', '\r', '#', '1', 'f'};
  int splits = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 160, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    const std::string path = files.Write("split.obj", text).string();
    const std::uint64_t split = TextLineReader::FreshLineNearMiddle(path, text.size());
    if (split == 0) continue;
    ++splits;
    SCOPED_TRACE(testing::PrintToString(text) + " split at " + std::to_string(split));
    ASSERT_LT(split, text.size());
    ASSERT_EQ('\n', text[split - 1]);
    ASSERT_GE(split, text.size() / 2);
    Lines halves = LinesOf(path, 0, split);
    const Lines second = LinesOf(path, split);
    halves.insert(halves.end(), second.begin(), second.end());
    ASSERT_EQ(LinesOf(path), halves);
  }
  EXPECT_GT(splits, 1000);  // the property was put to the test
}

TEST(TextLineReader, NoSplitWhereEveryLineContinuesOrIsEmpty) {
  Testing::TemporaryDirectory files;
  for (const std::string text : {"", "v 1 2 3", "f 1 \\\n2 \\\n3 \\\n4 \\\n5\n", "v 1\n\n\n\n  \n\t\n\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(0u, TextLineReader::FreshLineNearMiddle(files.Write("none.obj", text).string(), text.size()));
  }
  EXPECT_EQ(0u, TextLineReader::FreshLineNearMiddle(files.Path().string() + "/missing.obj", 100));
}

}  // namespace
}  // namespace Ovrin

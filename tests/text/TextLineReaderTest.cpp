#include "text/TextLineReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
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
  TestSupport::TemporaryDirectory files;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string path = files.Write("part.obj", bom + "v 1\nv 2\n" + bom + "v 3\nv 4").string();
  EXPECT_EQ((Lines{"v 1", "v 2", bom + "v 3", "v 4"}), LinesOf(path));
  EXPECT_EQ((Lines{"v 1", "v 2"}), LinesOf(path, 0, 11));
  // Only the start of the file can hold a byte-order mark.
  EXPECT_EQ((Lines{bom + "v 3", "v 4"}), LinesOf(path, 11));
  EXPECT_EQ((Lines{"v 3"}), LinesOf(path, 14, 18));
  EXPECT_EQ(Lines{}, LinesOf(path, 11, 11));
}

// Readers that share a pool take buffers others have used, grown by a long
// line or left holding other text, and read exactly what a reader of their
// own reads; several at once never share one.
TEST(TextLineReader, ReadersSharingAPoolReadTheirOwnLines) {
  TestSupport::TemporaryDirectory files;
  std::vector<std::string> paths;
  std::vector<Lines> expected;
  for (int i = 0; i < 6; ++i) {
    std::string text = i % 2 == 0 ? "\xEF\xBB\xBFv 1\r\n" : "";
    for (int line = 0; line < 40 + 13 * i; ++line) {
      text += "f " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(line % 7), 'x') + "\n";
    }
    if (i == 3) text += "v " + std::string(300, '9') + "\n";  // grows a 64-byte buffer
    text += i == 4 ? "g tail \\\n  continued" : "g last";
    paths.push_back(files.Write("file" + std::to_string(i) + ".obj", text).string());
    expected.push_back(LinesOf(paths.back()));
  }
  TextLineReader::BufferPool pool;
  const auto readAll = [&](std::size_t i) {
    TextLineReader reader(64, &pool);
    Lines lines;
    if (!reader.Open(paths[i])) return lines;
    std::string_view line;
    while (reader.Next(line)) lines.emplace_back(line);
    return lines;
  };
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(expected[i], readAll(i)) << i;
  }
  std::vector<Lines> read(paths.size() * 4);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < read.size(); ++t) {
    readers.emplace_back([&, t] { read[t] = readAll(t % paths.size()); });
  }
  for (std::thread& reader : readers) reader.join();
  for (std::size_t t = 0; t < read.size(); ++t) EXPECT_EQ(expected[t % paths.size()], read[t]) << t;
  pool.Clear();
  EXPECT_EQ(expected[3], readAll(3));
}

// Whatever the text, the chunk size and the shrinking, the chunks at the
// offsets found read, one after the other, exactly the lines of the whole: no
// continuation is cut, and no chunk is smaller than it was asked to be.
TEST(TextLineReader, ChunkStartsCutNoLogicalLine) {
  TestSupport::TemporaryDirectory files;
  std::mt19937 random(20261222);
  const char alphabet[] = {'v', ' ', '\t', '\\', '\\', '\n', '\n', '\n', '\r', '#', '1', 'f'};
  int cuts = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 160, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    const std::string path = files.Write("split.obj", text).string();
    const std::uint64_t chunkBytes = 1 + random() % 40;
    const std::uint64_t shrinkBy = random() % 4;
    const std::vector<std::uint64_t> starts = TextLineReader::ChunkStarts(path, text.size(), chunkBytes, shrinkBy);
    SCOPED_TRACE(testing::PrintToString(text) + " in chunks of " + std::to_string(chunkBytes) + ", shrinking by " +
                 std::to_string(shrinkBy));
    ASSERT_FALSE(starts.empty());
    ASSERT_EQ(0u, starts[0]);
    Lines chunks;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      if (i > 0) {
        ++cuts;
        ASSERT_LT(starts[i - 1], starts[i]);
        ASSERT_LT(starts[i], text.size());
        ASSERT_EQ('\n', text[starts[i] - 1]);
        ASSERT_GE(starts[i], starts[i - 1] + chunkBytes);
        if (shrinkBy != 0) {
          ASSERT_GE(starts[i], starts[i - 1] + (text.size() - starts[i - 1]) / shrinkBy);
        }
      }
      const Lines part = LinesOf(path, starts[i], i + 1 < starts.size() ? starts[i + 1] : TextLineReader::kToTheEnd);
      chunks.insert(chunks.end(), part.begin(), part.end());
    }
    ASSERT_EQ(LinesOf(path), chunks);
  }
  EXPECT_GT(cuts, 3000);  // the property was put to the test
}

// A cut falls on the first line start at or after its target that follows a
// line with text and no final backslash: right after a carriage return and
// line feed, never after a blank line or inside a continuation.
TEST(TextLineReader, ChunkStartsFallOnTheFirstFreshLine) {
  TestSupport::TemporaryDirectory files;
  struct Case {
    std::string text;
    std::uint64_t chunkBytes;
    std::vector<std::uint64_t> starts;
    std::uint64_t shrinkBy = 0;
  };
  const Case cases[] = {
      {"v 1\nv 2\nv 3\n", 4, {0, 4, 8}},
      {"v 1\r\nv 2\r\n", 4, {0, 5}},        // not between CR and LF
      {"v 1\n\n  \nv 2\nv 3", 5, {0, 12}},  // not after blank lines
      {"f 1 \\\n2 3\nv 4\n", 1, {0, 10}},   // not inside the continuation
      {"f 1 \\\n\n2 3\nv 4", 1, {0, 11}},   // an empty line does not end it
      {"v 1\nv 2", 4, {0, 4}},
      {"v 1\nv 2\n", 8, {0}},  // no cut at the end of the file
      {"", 1, {0}},
      // Half of what is left, then at least the chunk size.
      {"v 1\nv 2\nv 3\nv 4\nv 5\nv 6\nv 7\nv 8\nv 9\nv 0\n", 4, {0, 20, 32, 36}, 2},
      {"v 1\nv 2\nv 3\nv 4\nv 5\nv 6\nv 7\nv 8\nv 9\nv 0\n", 12, {0, 20, 32}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.starts, TextLineReader::ChunkStarts(files.Write("cut.obj", c.text).string(), c.text.size(),
                                                    c.chunkBytes, c.shrinkBy));
  }
  EXPECT_EQ(std::vector<std::uint64_t>{0}, TextLineReader::ChunkStarts(files.Path().string() + "/missing.obj", 100, 4));
}

// ForEachLine hands out exactly the lines Next() gives, with the same
// Normalized() and Padded(), and counting, the same LineNumber() and
// LinesRead(), also when its visits stop it now and then: random texts of blanks, tabs, CR, comments and
// backslashes, read in blocks that lines cross and in pooled buffers whose
// slack past the text still holds line feeds of an earlier file.
TEST(TextLineReader, ForEachLineGivesWhatNextGives) {
  TestSupport::TemporaryDirectory files;
  std::mt19937 random(20261224);
  const char alphabet[] = {'v', ' ', '\t', '\\', '\n', '\n', '\n', '\n', '\r', '#', '$', '1', 'f', 'f', ' ', '\v'};
  struct Read {
    Lines lines;
    Lines normalized;
    std::vector<bool> padded;
    std::vector<std::uint64_t> numbers;  // when counting, then the lines read
    bool operator==(const Read&) const = default;
  };
  const auto note = [](Read& read, TextLineReader& reader, std::string_view line) {
    read.lines.emplace_back(line);
    read.normalized.emplace_back(reader.Normalized());
    read.padded.push_back(reader.Padded());
  };
  TextLineReader::BufferPool pool;
  const std::string feeds = files.Write("feeds.obj", std::string(5000, '\n')).string();
  for (int round = 0; round < 2000; ++round) {
    std::string text = round % 5 == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t size = random() % (round % 10 == 0 ? 3000 : 200);
    for (std::size_t i = 0; i < size; ++i) {
      // Long runs of plain statements too, so that many lines follow one another in a block.
      text += random() % 3 == 0 ? alphabet[random() % sizeof alphabet] : "v 1 2\nf 1 2 3\n"[random() % 14];
    }
    const std::string path = files.Write("lines.obj", text).string();
    const std::size_t block = round % 3 == 0 ? TextLineReader::kBlockSize : 64 + random() % 100;
    SCOPED_TRACE(testing::PrintToString(text) + " in blocks of " + std::to_string(block));
    {
      // Leaves its buffers, full of line feeds, to the pool.
      TextLineReader earlier(block, &pool);
      ASSERT_TRUE(earlier.Open(feeds));
      std::string_view line;
      while (earlier.Next(line)) {
      }
    }
    Read expected;
    Read got;
    TextLineReader next(block);
    ASSERT_TRUE(next.Open(path));
    std::string_view line;
    while (next.Next(line)) note(expected, next, line);
    TextLineReader each(block, &pool);
    ASSERT_TRUE(each.Open(path));
    each.ForEachLine([&](std::string_view l) { note(got, each, l); });
    ASSERT_EQ(expected.lines, got.lines);
    ASSERT_EQ(expected.normalized, got.normalized);
    ASSERT_EQ(expected.padded, got.padded);

    Read counted;
    TextLineReader nextCounting(block);
    ASSERT_TRUE(nextCounting.Open(path));
    while (nextCounting.Next<true>(line)) {
      note(counted, nextCounting, line);
      counted.numbers.push_back(nextCounting.LineNumber());
    }
    counted.numbers.push_back(nextCounting.LinesRead());
    Read gotCounted;
    TextLineReader eachCounting(block, &pool);
    ASSERT_TRUE(eachCounting.Open(path));
    eachCounting.ForEachLine<true>([&](std::string_view l) {
      note(gotCounted, eachCounting, l);
      gotCounted.numbers.push_back(eachCounting.LineNumber());
    });
    gotCounted.numbers.push_back(eachCounting.LinesRead());
    ASSERT_EQ(expected.lines, counted.lines);
    ASSERT_EQ(counted.lines, gotCounted.lines);
    ASSERT_EQ(counted.normalized, gotCounted.normalized);
    ASSERT_EQ(counted.numbers, gotCounted.numbers);

    // Stopped after random lines and walked on: the same lines, the stopped
    // line and its number still there once the walk has returned.
    Read gotStopped;
    TextLineReader stopping(block, &pool);
    ASSERT_TRUE(stopping.Open(path));
    std::string_view stoppedAt;
    while (!stopping.ForEachLine<true>([&](std::string_view l) {
      note(gotStopped, stopping, l);
      gotStopped.numbers.push_back(stopping.LineNumber());
      stoppedAt = l;
      return random() % 3 != 0;
    })) {
      ASSERT_EQ(gotStopped.lines.back(), stoppedAt);
      ASSERT_EQ(gotStopped.numbers.back(), stopping.LineNumber());
    }
    gotStopped.numbers.push_back(stopping.LinesRead());
    ASSERT_EQ(counted, gotStopped);
  }
}

// CountWords, 64 bytes at a time past the line or byte by byte, against a
// plain count of word starts: texts of every kind of white space, control
// bytes and bytes above 127, as long as several windows.
TEST(TextLineReader, CountWordsFindsEveryWordStart) {
  std::mt19937 random(2412);
  const char alphabet[] = {' ', '\t',   '\n',   '\v', '\f',   '\r',   'a',    '/',
                           '1', '\x80', '\xFF', '\0', '\x08', '\x0E', '\x1F', '!'};
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 300, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    std::size_t expected = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto space = [&](std::size_t at) {
        return std::string_view(" \t\n\v\f\r").find(text[at]) != std::string_view::npos;
      };
      if (!space(i) && (i == 0 || space(i - 1))) ++expected;
    }
    // Padded: 64 readable bytes past the text, of words.
    const std::string padded = text + std::string(64, 'x');
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(expected, TextLineReader::CountWords(std::string_view(padded.data(), text.size()), true));
    EXPECT_EQ(expected, TextLineReader::CountWords(text, false));
  }
}

// Each statement holds the number of the physical line it starts on; long
// lines, blank lines, comments, CR LF and continuations between them, read in
// blocks smaller than many lines, must not lose count.
TEST(TextLineReader, LineNumbersCountPhysicalLines) {
  TestSupport::TemporaryDirectory files;
  std::mt19937 random(16);
  std::string text;
  std::uint64_t physical = 0;
  for (int statement = 0; statement < 3000; ++statement) {
    const unsigned shape = random() % 8;
    const std::string end = random() % 3 == 0 ? "\r\n" : "\n";
    ++physical;
    if (shape == 0) {
      text += end;  // blank
    } else if (shape == 1) {
      text += "  # comment " + std::string(random() % 100, 'c') + end;
    } else if (shape == 2) {
      // Continued over a blank line and one more.
      text += "v " + std::to_string(physical) + " \\" + end + end + "  7 \\" + end + "8" + end;
      physical += 3;
    } else {
      text += "\tv " + std::to_string(physical) + " " + std::string(random() % 200, '1') + end;
    }
  }
  text += "v " + std::to_string(physical + 1);  // no line end
  const std::string path = files.Write("numbered.obj", text).string();

  TextLineReader reader(64);
  ASSERT_TRUE(reader.Open(path));
  std::string_view line;
  std::size_t lines = 0;
  while (reader.Next<true>(line)) {
    ++lines;
    const std::size_t v = line.find("v ");
    ASSERT_NE(std::string_view::npos, v) << line;
    const std::string_view number = line.substr(v + 2, line.find(' ', v + 2) - (v + 2));
    ASSERT_EQ(std::string(number), std::to_string(reader.LineNumber())) << line;
  }
  EXPECT_GT(lines, 2000u);
  // What a part after this one counts its lines from.
  EXPECT_EQ(physical + 1, reader.LinesRead());
}

}  // namespace
}  // namespace Ovrin

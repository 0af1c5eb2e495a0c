/*
 * Writes small OBJ and MTL files, reads them and compares the reader's diagnostics with the
 * expected kinds, lines and texts. Apart from paths that cannot be read, the tests go through
 * ReadNoted, which takes one reference account from AccountOf and holds reads with other thread
 * counts and chunk sizes to the same text. The reference is then reduced to code and line pairs,
 * joined into one string or examined entry by entry. Files a test supplies, libraries included,
 * must be on disk before the read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "diagnostics/DiagnosticLog.h"
#include "objects/OBJLibraryTable.h"
#include "producer/WorkThreads.h"
#include "reader/OBJFileReader.h"
#include "reader/ReaderTestFiles.h"

namespace Ovrin {
namespace {

using Kind = DiagnosticKind;

struct Noted {
  std::string code;
  std::uint64_t line;
  friend bool operator==(const Noted&, const Noted&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Noted;
// a failed comparison then prints its pairs as code@line.
void PrintTo(const Noted& noted, std::ostream* out) { *out << noted.code << "@" << noted.line; }

Noted At(Kind kind, std::uint64_t line) { return {std::string(DiagnosticCode(kind)), line}; }

std::vector<Noted> Occurrences(const std::vector<Diagnostic>& account) {
  std::vector<Noted> noted;
  for (const Diagnostic& diagnostic : account) {
    // A summary stands for many occurrences and has no line of its own, so it is left out here; a
    // test that cares about it looks at the account directly.
    if (!diagnostic.summary) noted.push_back({std::string(DiagnosticCode(diagnostic.kind)), diagnostic.line});
  }
  return noted;
}

// Joining the texts in account order lets one string comparison catch a changed text, order or
// number of entries; an empty account gives an empty string.
std::string Messages(const std::vector<Diagnostic>& account) {
  std::string all;
  for (const Diagnostic& diagnostic : account) all += diagnostic.message + "\n";
  return all;
}

// Makes a new log and library table for each call, so one read starts without the notes of
// another. The result of Read is dropped, as the account alone is compared.
std::vector<Diagnostic> AccountOf(const std::filesystem::path& file, OBJReadScope scope, WorkThreads* threads,
                                  std::uint64_t chunkBytes) {
  DiagnosticLog log;
  OBJLibraryTable libraries;
  OBJFileReader reader(scope, &libraries);
  reader.SetThreads(threads);
  reader.SetChunkBytes(chunkBytes);
  reader.SetDiagnostics(&log);
  reader.Read(TestSupport::PathOf(file));
  return log.Account();
}

// Reads the file whole, then cut into chunks of a few bytes on several
// threads: every way must give the same account, which is returned.
std::vector<Diagnostic> ReadNoted(const std::filesystem::path& file, OBJReadScope scope = OBJReadScope::kWholeFile) {
  const std::vector<Diagnostic> whole = AccountOf(file, scope, nullptr, 0);
  for (const unsigned threadCount : {1u, 3u}) {
    WorkThreads threads(threadCount);
    // Asking for chunks of 1 byte allows a boundary between any two neighbouring bytes, such as a
    // CR and its LF or a backslash and the line end it continues; 7 and 64 vary where the
    // boundaries fall.
    for (const std::uint64_t chunkBytes : {1u, 7u, 64u}) {
      EXPECT_EQ(Messages(whole), Messages(AccountOf(file, scope, &threads, chunkBytes)))
          << threadCount << " threads, chunks of " << chunkBytes << " bytes";
    }
  }
  return whole;
}

struct Case {
  const char* name;
  std::string obj;
  std::vector<Noted> expected;
  std::map<std::string, std::string> libraries = {};
  OBJReadScope scope = OBJReadScope::kWholeFile;
};

constexpr std::string_view kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

class ReaderDiagnosticsTest : public testing::TestWithParam<Case> {
 protected:
  TestSupport::TemporaryDirectory files;
};

TEST_P(ReaderDiagnosticsTest, NotesEachKindAtItsLine) {
  const Case& c = GetParam();
  for (const auto& [name, text] : c.libraries) files.Write(name, text);
  const std::vector<Diagnostic> account = ReadNoted(files.Write("model.obj", c.obj), c.scope);
  EXPECT_EQ(c.expected, Occurrences(account)) << Messages(account);
  for (const Diagnostic& diagnostic : account) {
    // Every text names its file, and its line when it has one.
    const std::string where =
        diagnostic.file + (diagnostic.line != 0 ? ":" + std::to_string(diagnostic.line) + ": " : ": ");
    EXPECT_EQ(0u, diagnostic.message.find(where)) << diagnostic.message;
    EXPECT_EQ(1u, diagnostic.count);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReaderDiagnosticsTest,
    testing::Values(
        Case{"OnlyPoints", "v 0 0 0\nv 1 1 1\np 1 2\n", {At(Kind::kFileWithoutFaces, 0), At(Kind::kPointStatement, 3)}},
        Case{"OnlyLines",
             "# a polyline\nv 0 0 0\nv 1 1 1\nl 1 2\nl 2 1\n",
             {At(Kind::kFileWithoutFaces, 0), At(Kind::kLineStatement, 4), At(Kind::kLineStatement, 5)}},
        Case{"StatementsNotRead",
             std::string(kTriangle) + "s 1\nvp 0.5\ncstype bspline\ncurv 0 1 1 2\nlod 3\ncall other.obj\n"
                                      "widget 1 2\nf 1 2 3\nusemtl\n",
             {At(Kind::kSmoothingStatement, 4), At(Kind::kParameterVertexStatement, 5), At(Kind::kFreeFormStatement, 6),
              At(Kind::kFreeFormStatement, 7), At(Kind::kOtherStatement, 8), At(Kind::kOtherStatement, 9),
              At(Kind::kUnknownStatement, 10), At(Kind::kEmptyStatement, 12)}},
        Case{"GroupsTheOptionLeavesOutAreNoContentLost", std::string(kTriangle) + "g side\no box\nf 1 2 3\n", {}},
        Case{"LoneGroupKeywordWhenGroupsAreRead",
             std::string(kTriangle) + "g\nf 1 2 3\n",
             {At(Kind::kEmptyStatement, 4)},
             {},
             OBJReadScope::kGroups},
        Case{"NumbersNotRead",
             "v 1 x 3\nv 1 2\nv 1e999 0 0\nvt 0.5\nvt 0.5 y\nvn 0 0 1\nf 1 2 3\n",
             {At(Kind::kNumberNotRead, 1), At(Kind::kNumberNotRead, 2), At(Kind::kNumberNotRead, 3),
              At(Kind::kNumberNotRead, 5)}},
        Case{"CoordinatesPastThoseRead",
             "v 0 0 0 1\nv 1 0 0 0.5\nv 0 1 0 1 0 0\nv 0 0 1 # note\nv 1 1 1 abc\n"
             "vt 0 0 0\nvt 1 0 0.5\nvn 0 0 1 0\nf 1 2 3\n",
             {At(Kind::kExtraCoordinates, 2), At(Kind::kExtraCoordinates, 3), At(Kind::kExtraCoordinates, 5),
              At(Kind::kExtraCoordinates, 7), At(Kind::kExtraCoordinates, 8)}},
        Case{"CornersLeftOut",
             std::string(kTriangle) + "vn 0 0 1\nvt 0 0\n"
                                      "f 1 2 3 # comment words\n"
                                      "f 1 2 x 3\n"
                                      "f 0 1 2\n"
                                      "f 1 2 9\n"
                                      "f -9 1 2\n"
                                      "f 1/x 2 3\n"
                                      "f 1//9 2//1 3//1\n"
                                      "f 1/9 2/1 3/1\n"
                                      "f 1 2\n",
             {At(Kind::kCornerComment, 6), At(Kind::kCornerNotIndex, 7), At(Kind::kCornerIndexZero, 8),
              At(Kind::kCornerPastLastVertex, 8), At(Kind::kCornerPastLastVertex, 9),
              At(Kind::kCornerBeforeFirstVertex, 10), At(Kind::kCornerIndexNotRead, 11),
              At(Kind::kNormalIndexOutside, 12), At(Kind::kTextureIndexOutside, 13), At(Kind::kFaceTooFewCorners, 14)}},
        Case{"LineNumbersAreThoseOfPhysicalLines",
             // CR LF, a comment, a blank line and a continuation over three
             // lines: the note is at the statement's first line, and the
             // lines after it keep their numbers.
             "v 0 0 0\r\nv 1 0 0\r\n# c\r\n\r\nv 0 1 0\r\nf 1 \\\r\n2 \\\r\n9\r\nf 1 2 x\r\n",
             {At(Kind::kCornerPastLastVertex, 6), At(Kind::kCornerNotIndex, 9)}},
        Case{"Materials",
             "mtllib missing.mat\nmtllib lib.mtl\n" + std::string(kTriangle) +
                 "usemtl red\nf 1 2 3\nusemtl mtl3\nf 1 2 3\nusemtl late\nf 1 2 3\nmtllib late.mtl\n",
             {At(Kind::kLibraryNotRead, 1), At(Kind::kUndefinedMaterial, 8)},
             {{"lib.mtl", "newmtl red\nKd 1 0 0\n"}, {"late.mtl", "newmtl late\n"}}},
        Case{
            "MaterialLibraryStatements",
            "mtllib a.mtl\nmtllib b.mtl\n" + std::string(kTriangle) + "f 1 2 3\n",
            {At(Kind::kMtlMapNotRead, 3), At(Kind::kMtlStatementNotRead, 4), At(Kind::kMtlStatementNotRead, 5),
             At(Kind::kMaterialDefinedTwice, 6), At(Kind::kMtlUnknownStatement, 7), At(Kind::kMaterialDefinedTwice, 1)},
            {{"a.mtl", "newmtl red\nKd 1 0 0\nmap_Bump bump.png\nKe 1 1 1\nillum 2\nnewmtl red\nwidget\n"},
             {"b.mtl", "newmtl red\nKd 0 1 0\n"}}},
        Case{"MtlNumbersNotRead",
             "mtllib n.mtl\n" + std::string(kTriangle) + "f 1 2 3\n",
             {At(Kind::kMtlNumberNotRead, 2), At(Kind::kMtlNumberNotRead, 3), At(Kind::kMtlNumberNotRead, 4),
              At(Kind::kMtlNumberNotRead, 5), At(Kind::kMtlNumberNotRead, 7)},
             {{"n.mtl",
               "newmtl a\nKd spectral file.rfl\nKs 1 1\nNs x\nd 1e999\nKa 0.1 0.2 0.3\nTf 1 y 1\n"
               "Tr 0.5 # note\nNs 10abc\n"}}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Uses accepted forms that lie close to noted ones: a fourth coordinate of 1, a third texture
// coordinate of 0, options before a map's file name, and a continued face. With three vertices, -3
// -2 -1 name vertices 1 2 3.
TEST(ReaderDiagnostics, NotesNothingOnACleanFile) {
  TestSupport::TemporaryDirectory files;
  files.Write("lib.mtl", "newmtl red\nKd 1 0 0\nNs 10\nd 1\nmap_Kd -s 2 2 1 red.png\n");
  const auto account = ReadNoted(files.Write("clean.obj",
                                             "mtllib lib.mtl\n# a comment\nv 0 0 0\nv 1 0 0\nv 0 1 0 1\nvt 0 0\n"
                                             "vt 1 0 0\nvn 0 0 1\ng side\nusemtl red\nf 1/1/1 2/2/1 3/1/1\n"
                                             "f -3 -2 -1\nf 1 2 \\\n3\n"),
                                 OBJReadScope::kGroups);
  // An empty string also rules out summaries, which Occurrences would have skipped.
  EXPECT_EQ("", Messages(account));
}

// Files that yield nothing, each with its reason.
TEST(ReaderDiagnostics, SaysWhyAFileYieldsNoFaces) {
  TestSupport::TemporaryDirectory files;
  // The text v 1 2 3 and a line end in little-endian UTF-16: 8 characters of 2 bytes make 16. The
  // length is explicit because of the NULs, and digits are in hex because a digit right after \0
  // would join that octal escape.
  const std::string utf16 = std::string("v\0 \0\x31\0 \0\x32\0 \0\x33\0\n\0", 16);
  // Pairs of file bytes and a part of the expected reason. ELF is a separate literal because its E
  // would otherwise be taken as a further hex digit of \x7F.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\x1F\x8B\x08\x00\x00\x00", 6), "gzip-compressed"},
      {"\xFF\xFE" + utf16, "UTF-16 text (a byte-order mark)"},
      {utf16 + utf16, "UTF-16 text (NUL in every other byte)"},
      {std::string("\x7F"
                   "ELF\x02\x01\x01\x00\x00\x00\x00\x00",
                   12),
       "not text (NUL bytes"},
      {"", "it is empty"},
      {"v 1 2 3\n", "no 'f' statement"},
      {"v 1 2 3\nv 1 2 4\nf 1 2\n", "fewer than 3 corners"},
      {"v 1 2 3\np 1\nl 1 1\n", "only points (1 'p' statement) and lines (1 'l' statement)"},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    const auto account = ReadNoted(files.Write("nothing.obj", bytes));
    ASSERT_FALSE(account.empty());
    EXPECT_EQ(Kind::kFileWithoutFaces, account.front().kind);
    EXPECT_NE(std::string::npos, account.front().message.find(reason)) << account.front().message;
  }
}

TEST(ReaderDiagnostics, SaysWhyAFileCannotBeRead) {
  TestSupport::TemporaryDirectory files;
  std::filesystem::create_directory(files.Path() / "folder.obj");
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {files.Path() / "missing.obj", "cannot be read: it does not exist"},
      {files.Path() / "folder.obj", "is not a regular file but a directory"},
  };
  for (const auto& [path, text] : cases) {
    DiagnosticLog log;
    // The reader is used directly here because ReadNoted drops the result of Read, which must be
    // false for these paths.
    OBJFileReader reader(OBJReadScope::kWholeFile);
    reader.SetDiagnostics(&log);
    EXPECT_FALSE(reader.Read(TestSupport::PathOf(path)));
    const auto account = log.Account();
    ASSERT_EQ(1u, account.size());
    // The directory's message gets the tail about nothing being read, while the missing file's
    // message must end after its reason. Equality covers the whole message, path included.
    EXPECT_EQ(path.string() + ": " + text + (text.find("directory") != std::string::npos ? "; nothing is read" : ""),
              account.front().message);
  }
}

// Thousands of faults of one kind give the first 20 with their lines, in
// file order, then one summary with the count; read with two threads too.
TEST(ReaderDiagnostics, BoundsEachKind) {
  TestSupport::TemporaryDirectory files;
  std::string text(kTriangle);
  constexpr int kFaces = 5000;
  for (int i = 0; i < kFaces; ++i) text += "f 1 2 3 4\nvp 1\n";
  const auto account = ReadNoted(files.Write("many.obj", text));
  std::vector<Noted> expected;
  for (int i = 0; i < 20; ++i)
    expected.push_back(At(Kind::kParameterVertexStatement, static_cast<std::uint64_t>(5 + 2 * i)));
  for (int i = 0; i < 20; ++i)
    expected.push_back(At(Kind::kCornerPastLastVertex, static_cast<std::uint64_t>(4 + 2 * i)));
  std::vector<Noted> occurrences = Occurrences(account);
  const auto byKind = [](const Noted& a, const Noted& b) {
    return std::tie(a.code, a.line) < std::tie(b.code, b.line);
  };
  // Sorting both sides by code and line compares which occurrences are kept without depending on
  // how the two kinds are interleaved.
  std::sort(occurrences.begin(), occurrences.end(), byKind);
  std::sort(expected.begin(), expected.end(), byKind);
  EXPECT_EQ(expected, occurrences);
  // Each of the two kinds gives 20 occurrences and one summary: 2 * 21 = 42. The check also guards
  // back().
  ASSERT_EQ(42u, account.size());
  const Diagnostic& summary = account.back();
  EXPECT_TRUE(summary.summary);
  EXPECT_EQ(Kind::kCornerPastLastVertex, summary.kind);
  // The count is the total of 5,000, whereas the text also gives the rest, 5,000 - 20 = 4,980.
  EXPECT_EQ(static_cast<std::uint64_t>(kFaces), summary.count);
  EXPECT_EQ(0u, summary.line);
  EXPECT_NE(std::string::npos,
            summary.message.find("\xE2\x80\xA6 4,980 more face corners past the last vertex (5,000 in all)"))
      << summary.message;
}

}  // namespace
}  // namespace Ovrin

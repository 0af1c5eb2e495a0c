#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cctype>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/FuzzEntry.h"

namespace Ovrin {
namespace {

namespace fs = boost::filesystem;

using Entry = FuzzOutcome (*)(std::span<const std::uint8_t>);

struct Target {
  const char* folder;
  Entry entry;
};

constexpr Target kTargets[] = {
    {"import", RunImportInput},
    {"mtl", RunMTLInput},
    {"modelsize", RunModelSizeInput},
};

struct ReplayCase {
  std::string name;  // test name: corpus, target and file name in upper camel case
  Entry entry;
  fs::path file;
};

void PrintTo(const ReplayCase& replay, std::ostream* out) { *out << replay.file.string(); }

std::string CamelCase(const std::string& text) {
  std::string name;
  bool upper = true;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// Every file of <root>/<target>/ of every target; a folder that is missing
// or empty adds nothing.
void AddCorpus(const std::string& corpus, const fs::path& root, std::vector<ReplayCase>& cases) {
  for (const Target& target : kTargets) {
    const fs::path folder = root / target.folder;
    if (!fs::is_directory(folder)) continue;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (fs::is_regular_file(entry.status()) && entry.path().filename().string().front() != '.') {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      cases.push_back(
          {CamelCase(corpus) + CamelCase(target.folder) + CamelCase(file.filename().string()), target.entry, file});
    }
  }
}

std::vector<ReplayCase> AllCases() {
  std::vector<ReplayCase> cases;
  AddCorpus("seed", OVRIN_FUZZ_CORPUS_DIR, cases);
  AddCorpus("regression", fs::path(OVRIN_TEST_DATA_DIR) / "regression", cases);
  return cases;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream stream(file.string(), std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public testing::TestWithParam<ReplayCase> {};

// Each seed and each input a fuzzer once found faulty goes through the same
// entry as in the fuzzer: the plug-in keeps every promise the walk checks.
TEST_P(CorpusReplay, IsHandledSoundly) {
  const std::vector<std::uint8_t> bytes = ReadBytes(GetParam().file);
  const FuzzOutcome outcome = GetParam().entry(bytes);
  EXPECT_TRUE(outcome.Sound()) << GetParam().file << ":\n" << outcome.FaultText();
}

INSTANTIATE_TEST_SUITE_P(Corpora, CorpusReplay, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<ReplayCase>& replay) { return replay.param.name; });

struct Reach {
  const char* target;
  const char* seed;
  std::size_t meshes;
  std::size_t polygons;
  std::size_t styles;
  std::size_t textures;
  std::size_t events;
  std::size_t materials;
};

// A harness that silently misses the library, the hierarchy or the missing
// image would fuzz much less than it seems to; these seeds pin what it reaches.
TEST(FuzzHarness, SeedsReachWhatTheyWereWrittenFor) {
  const Reach reaches[] = {
      // red, wood and missing; wood's image exists, missing's does not.
      {"import", "materials", 1, 3, 3, 2, 1, 0},
      // wheel (3 faces, one after returning to it), body, left wheel; empty
      // has no face and the face before the first group belongs to none.
      {"import", "groups", 3, 5, 0, 0, 0, 0},
      // car through its groups wheel and body, truck through its own faces,
      // empty with no polygon.
      {"import", "objects", 3, 6, 0, 0, 0, 0},
      // The same walk without an event manager reports nothing.
      {"import", "without-event-manager", 1, 1, 1, 1, 0, 0},
      {"mtl", "all-statements", 0, 0, 0, 0, 0, 3},
      // red once (the first definition stays) and "my paint".
      {"mtl", "duplicate-names", 0, 0, 0, 0, 0, 2},
  };
  for (const Reach& reach : reaches) {
    SCOPED_TRACE(std::string(reach.target) + "/" + reach.seed);
    const std::vector<std::uint8_t> bytes = ReadBytes(fs::path(OVRIN_FUZZ_CORPUS_DIR) / reach.target / reach.seed);
    ASSERT_FALSE(bytes.empty());
    const FuzzOutcome outcome = std::string(reach.target) == "import" ? RunImportInput(bytes) : RunMTLInput(bytes);
    EXPECT_TRUE(outcome.Sound()) << outcome.FaultText();
    EXPECT_EQ(outcome.meshes, reach.meshes);
    EXPECT_EQ(outcome.polygons, reach.polygons);
    EXPECT_EQ(outcome.styles, reach.styles);
    EXPECT_EQ(outcome.textures, reach.textures);
    EXPECT_EQ(outcome.events, reach.events);
    EXPECT_EQ(outcome.materials, reach.materials);
  }
}

// The seed that asks for the diagnostics reaches several kinds past the
// first occurrences shown, so that the fuzzer checks summaries too: 30 faces
// past the last vertex, normals given up, repeats, undefined materials and
// unknown statements, each 20 times and once summarised, and a few more.
TEST(FuzzHarness, DiagnosticSeedReachesTheSummaries) {
  const std::vector<std::uint8_t> bytes =
      ReadBytes(fs::path(OVRIN_FUZZ_CORPUS_DIR) / "import" / "diagnostics-past-the-bound");
  const FuzzOutcome outcome = RunImportInput(bytes);
  EXPECT_TRUE(outcome.Sound()) << outcome.FaultText();
  EXPECT_EQ(outcome.events, 0u);
  EXPECT_GE(outcome.diagnostics, 6u * 21u);
}

}  // namespace
}  // namespace Ovrin

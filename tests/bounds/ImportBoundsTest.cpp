#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "producer/OBJProducer.h"
#include "tests/bounds/HostileInput.h"
#include "tests/bounds/ImportRun.h"
#include "tests/bounds/ModelFootprint.h"
#include "tests/bounds/PeakMemory.h"

namespace Ovrin {
namespace {

namespace fs = boost::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// The bound on an import's peak memory, as growth of the peak resident set
// over the start of the run:
//   peak <= 4 x the bytes the model holds + 1 KiB per object produced
//           + 3 x the longest line + 32 MiB.
// At the peak the model lives twice, in the reader and in the meshes made
// from it (with the index maps of group meshes). Each mesh, style and texture
// is a framework object with its identifiers, registry entry and containers,
// some hundreds of bytes even for one triangle. A line is held whole while it
// is read and normalised; the constant covers the read buffer, the
// allocator's arenas and the framework's polygon slabs. The model's bytes are
// counted by ModelFootprint.
constexpr std::uint64_t kModelMultiple = 4;
constexpr std::uint64_t kObjectBytes = 1024;
constexpr std::uint64_t kLineMultiple = 3;
constexpr std::uint64_t kSlack = 32 * kMiB;

std::uint64_t ImportBound(std::uint64_t model, std::uint64_t objects, std::uint64_t line) {
  return kModelMultiple * model + kObjectBytes * objects + kLineMultiple * line + kSlack;
}

// A small file never reserves more address space than this, whatever it says.
constexpr std::uint64_t kSmallFileAddressBound = 64 * kMiB;

// The size scan holds at most one mapped window (50 MiB, of which it touches
// what the file has), whatever the file's size.
constexpr std::uint64_t kModelSizeResidentBound = 16 * kMiB;
constexpr std::uint64_t kModelSizeAddressBound = 64 * kMiB;

constexpr std::uint64_t kHostileBytes = 4 * kMiB;
constexpr std::uint64_t kSmallBytes = 1024;

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

#define SKIP_UNDER_ADDRESS_SANITIZER()                                                                       \
  if (UnderAddressSanitizer()) {                                                                             \
    GTEST_SKIP() << "peak memory means nothing under a sanitizer (shadow memory, quarantine, its own heap)"; \
  }

// Longest logical line: physical lines joined where a backslash ends one.
std::uint64_t LongestLine(const std::string& text) {
  std::uint64_t longest = 0;
  std::uint64_t current = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\\')) {
      longest = std::max(longest, current);
      current = 0;
    } else {
      ++current;
    }
  }
  return std::max(longest, current);
}

std::string Mebibytes(std::uint64_t bytes) {
  std::ostringstream text;
  text.precision(1);
  text << std::fixed << static_cast<double>(bytes) / static_cast<double>(kMiB) << " MiB";
  return text.str();
}

class ScratchFiles {
 public:
  ScratchFiles() {
    const char* base = std::getenv("TMPDIR");
    directory = fs::path(base && *base ? base : "/tmp") / fs::unique_path("ovrin-bounds-%%%%-%%%%");
    fs::create_directories(directory);
  }
  ~ScratchFiles() {
    boost::system::error_code ignored;
    fs::remove_all(directory, ignored);
  }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path path = directory / name;
    std::ofstream(path.string(), std::ios::binary) << text;
    return path;
  }
  fs::path Path(const std::string& name) const { return directory / name; }

 private:
  fs::path directory;
};

UTF16String Utf16(const fs::path& path) { return UTF16String::FromUTF8(path.string()); }

// In a child of its own, so that the heap of the test program stays small and
// no measurement reuses pages it freed.
std::uint64_t FootprintInChild(const fs::path& objPath, OBJProducerOptions::HierarchyTypeEnum hierarchy) {
  const PeakMemory run = PeakMemory::Measure([&] { return ModelFootprint(Utf16(objPath), hierarchy); }, 64 * kGiB);
  EXPECT_EQ(run.failure, "");
  return run.reported;
}

class HostileBounds : public testing::TestWithParam<HostileKind> {
 protected:
  HostileInput Write(std::uint64_t bytes) {
    HostileInput input = MakeHostileInput(GetParam(), bytes);
    objPath = files.Write("hostile.obj", input.obj);
    files.Write("m.mtl", input.mtl);
    return input;
  }

  ScratchFiles files;
  fs::path objPath;
};

TEST_P(HostileBounds, ImportPeakStaysWithinItsMultipleOfTheModel) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  const HostileInput input = Write(kHostileBytes);
  const auto hierarchy = static_cast<OBJProducerOptions::HierarchyTypeEnum>(input.hierarchy);
  const std::uint64_t model = FootprintInChild(objPath, hierarchy);
  const std::uint64_t line = std::max(LongestLine(input.obj), LongestLine(input.mtl));
  // The objects are counted by the run itself, so the address limit assumes
  // one per 16 bytes of input, more than any file can make.
  const std::uint64_t limit = 4 * ImportBound(model, input.obj.size() / 16, line) + kGiB;

  const PeakMemory peak =
      PeakMemory::Measure([&] { return ImportAndWalk(Utf16(objPath), input.hierarchy).objects; }, limit);
  ASSERT_EQ(peak.failure, "");
  const std::uint64_t objects = peak.reported;
  std::cout << input.name << ": peak " << Mebibytes(peak.residentBytes) << ", model " << Mebibytes(model) << ", "
            << objects << " objects, longest line " << Mebibytes(line) << "\n";
  EXPECT_LE(peak.residentBytes, ImportBound(model, objects, line));
}

TEST_P(HostileBounds, SmallFileReservesLittle) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  const HostileInput input = Write(kSmallBytes);
  // A runaway reservation fails inside the child instead of taking the machine.
  const PeakMemory peak =
      PeakMemory::Measure([&] { return ImportAndWalk(Utf16(objPath), input.hierarchy).objects; }, kGiB);
  ASSERT_EQ(peak.failure, "");
  EXPECT_LE(peak.addressBytes, kSmallFileAddressBound) << input.name << ": " << Mebibytes(peak.addressBytes);
  EXPECT_LE(peak.residentBytes, kSmallFileAddressBound) << input.name << ": " << Mebibytes(peak.residentBytes);
}

TEST_P(HostileBounds, ModelSizeHoldsAtMostAWindow) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  for (const std::uint64_t bytes : {kSmallBytes, kHostileBytes}) {
    SCOPED_TRACE(bytes);
    const HostileInput input = Write(bytes);
    const PeakMemory peak = PeakMemory::Measure(
        [&] {
          float extents[3] = {0.0F, 0.0F, 0.0F};
          OBJProducer::ModelSize(Utf16(objPath), extents);
          return std::uint64_t{0};
        },
        kGiB);
    ASSERT_EQ(peak.failure, "");
    EXPECT_LE(peak.residentBytes, kModelSizeResidentBound) << input.name << ": " << Mebibytes(peak.residentBytes);
    EXPECT_LE(peak.addressBytes, kModelSizeAddressBound) << input.name << ": " << Mebibytes(peak.addressBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileBounds, testing::ValuesIn(AllHostileKinds()),
                         [](const testing::TestParamInfo<HostileKind>& kind) {
                           return MakeHostileInput(kind.param, 0).name;
                         });

// A realistic model: blocks of four positions, texture vertices and a normal
// with a quadrilateral and a triangle over them, a group every thousand
// blocks and one of eight materials per group.
void WriteRealisticModel(const fs::path& objPath, const fs::path& mtlPath, std::uint64_t bytes) {
  std::ofstream mtl(mtlPath.string(), std::ios::binary);
  for (int m = 0; m < 8; ++m) mtl << "newmtl mat" << m << "\nKd 0.5 0.5 0.5\nmap_Kd tex" << m << ".png\n";

  std::ofstream obj(objPath.string(), std::ios::binary);
  obj << "mtllib m.mtl\n";
  std::string block;
  std::uint64_t written = 0;
  char number[32];
  auto append = [&](auto value) {
    const auto end = std::to_chars(number, number + sizeof(number), value).ptr;
    block.append(number, end);
  };
  for (std::uint64_t b = 0; written < bytes; ++b) {
    block.clear();
    if (b % 1000 == 0) {
      block += "g part";
      append(b / 1000);
      block += "\nusemtl mat";
      append((b / 1000) % 8);
      block += '\n';
    }
    for (int corner = 0; corner < 4; ++corner) {
      block += "v ";
      append(static_cast<double>(b) * 0.001 + corner);
      block += ' ';
      append(static_cast<double>(corner & 1) - 0.25);
      block += ' ';
      append(static_cast<double>(b % 977) * 0.125);
      block += "\nvt ";
      append(static_cast<double>(corner & 1));
      block += ' ';
      append(static_cast<double>(corner >> 1));
      block += '\n';
    }
    block += "vn 0 0 1\n";
    const std::uint64_t first = 4 * b + 1;
    const std::uint64_t normal = b + 1;
    for (const auto& face : {std::initializer_list<int>{0, 1, 2, 3}, std::initializer_list<int>{0, 2, 3}}) {
      block += 'f';
      for (const int corner : face) {
        block += ' ';
        append(first + static_cast<std::uint64_t>(corner));
        block += '/';
        append(first + static_cast<std::uint64_t>(corner));
        block += '/';
        append(normal);
      }
      block += '\n';
    }
    obj << block;
    written += block.size();
  }
}

std::uint64_t LargeFileBytes() {
  const char* asked = std::getenv("OVRIN_BOUNDS_LARGE_FILE_MB");
  return (asked && *asked ? std::stoull(asked) : 1024) * kMiB;
}

// Takes a minute or more and a few GB of memory: run on request with
// OVRIN_BOUNDS_LARGE_FILE=1 (and OVRIN_BOUNDS_LARGE_FILE_MB for another size).
TEST(LargeFileBounds, GigabyteImportStaysWithinItsMultipleOfTheModel) {
  const char* asked = std::getenv("OVRIN_BOUNDS_LARGE_FILE");
  if (!asked || std::string(asked) != "1") GTEST_SKIP() << "set OVRIN_BOUNDS_LARGE_FILE=1 to import a 1 GB file";
  SKIP_UNDER_ADDRESS_SANITIZER();
  ScratchFiles files;
  const fs::path objPath = files.Path("large.obj");
  WriteRealisticModel(objPath, files.Path("m.mtl"), LargeFileBytes());
  const std::uint64_t fileBytes = fs::file_size(objPath);

  for (const int hierarchy : {0, 1}) {
    SCOPED_TRACE(hierarchy);
    const std::uint64_t model =
        FootprintInChild(objPath, static_cast<OBJProducerOptions::HierarchyTypeEnum>(hierarchy));
    const std::uint64_t limit = 4 * ImportBound(model, fileBytes / 16, 256) + kGiB;
    const PeakMemory peak =
        PeakMemory::Measure([&] { return ImportAndWalk(Utf16(objPath), hierarchy).objects; }, limit);
    ASSERT_EQ(peak.failure, "");
    std::cout << "hierarchy " << hierarchy << ": file " << Mebibytes(fileBytes) << ", model " << Mebibytes(model)
              << ", peak resident " << Mebibytes(peak.residentBytes) << " ("
              << static_cast<double>(peak.residentBytes) / static_cast<double>(model) << " x the model), "
              << peak.reported << " objects\n";
    EXPECT_LE(peak.residentBytes, ImportBound(model, peak.reported, 256));
  }

  const PeakMemory scan = PeakMemory::Measure(
      [&] {
        float extents[3] = {0.0F, 0.0F, 0.0F};
        OBJProducer::ModelSize(Utf16(objPath), extents);
        return std::uint64_t{0};
      },
      kGiB);
  ASSERT_EQ(scan.failure, "");
  std::cout << "ModelSize: peak resident " << Mebibytes(scan.residentBytes) << "\n";
  EXPECT_LE(scan.residentBytes, kModelSizeResidentBound);
}

}  // namespace
}  // namespace Ovrin

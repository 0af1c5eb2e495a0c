// ModelSize on generated OBJ files of 1 KB, 1 MB, 100 MB and 2 GB, and the same
// files read by a plain pass (open, map whole, count line feeds with memchr,
// unmap). Files up to 2 MiB are scanned whole and report MB/s; larger ones are
// sampled. The summary at the end puts the medians side by side.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/UTF16String.h"
#include "modelsize/ModelSizeScan.h"

namespace Ovrin {
namespace {

// A piece of a textured mesh as exporters write it: positions, texture
// coordinates, normals, then faces.
std::string MeshChunk(std::size_t vertices, unsigned seed, bool positionsOnly) {
  // The seed is the caller's, so the same arguments give the same text on each run with the same
  // standard library.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::string text;
  char line[160];
  for (std::size_t i = 0; i < vertices; ++i) {
    // snprintf returns the length of the line, which append takes as its count. That holds as long
    // as a line is shorter than the 160-byte buffer, which these are by a wide margin.
    text.append(line,
                static_cast<std::size_t>(std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", coordinate(random),
                                                       coordinate(random), coordinate(random))));
  }
  if (positionsOnly) {
    return text;
  }
  for (std::size_t i = 0; i < vertices; ++i) {
    // Moves the range from -1..1 to 0..1, the usual span of texture coordinates.
    text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "vt %.6f %.6f\n",
                                                             unit(random) * 0.5 + 0.5, unit(random) * 0.5 + 0.5)));
  }
  for (std::size_t i = 0; i < vertices; ++i) {
    text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", unit(random),
                                                             unit(random), unit(random))));
  }
  // Builds a strip of overlapping triangles: i = 0 gives 1 2 3 and 2 3 4, i = 2 gives 3 4 5 and 4
  // 5 6. The highest index used is i + 4, which the loop condition keeps within the vertex count.
  // Indices are absolute, so when the chunk is repeated in a file, later faces refer to the first
  // copy's vertices.
  for (std::size_t i = 0; i + 3 < vertices; i += 2) {
    for (std::size_t face = 0; face < 2; ++face) {
      const std::size_t a = i + 1 + face, b = a + 1, c = a + 2;
      text.append(line, static_cast<std::size_t>(std::snprintf(
                            line, sizeof line, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", a, a, a, b, b, b, c, c, c)));
    }
  }
  return text;
}

struct BenchFile {
  std::filesystem::path path;
  std::uint64_t bytes = 0;
};

// The generated files, in a directory removed at exit.
class BenchFiles {
 public:
  static BenchFiles& Instance() {
    static BenchFiles files;
    return files;
  }
  BenchFiles(const BenchFiles&) = delete;
  BenchFiles& operator=(const BenchFiles&) = delete;

  // About `bytes` bytes of mesh text, cut after a line end.
  const BenchFile& Get(std::uint64_t bytes, bool positionsOnly) {
    // The content depends on both values, so both are in the key. The returned reference stays
    // valid as further files are added, since std::map does not move its entries.
    const auto key = std::make_pair(bytes, positionsOnly);
    if (const auto found = files.find(key); found != files.end()) {
      return found->second;
    }
    // A single chunk is built in memory and written over and over, so even the 2 GB file needs
    // little memory to make.
    const std::string chunk = MeshChunk(positionsOnly ? 30000 : 4000, 7, positionsOnly);
    BenchFile file{directory / ((positionsOnly ? "positions-" : "mesh-") + std::to_string(bytes) + ".obj"), 0};
    std::FILE* out = std::fopen(file.path.c_str(), "wb");
    if (out == nullptr) {
      throw std::runtime_error("cannot write " + file.path.string());
    }
    while (file.bytes < bytes) {
      std::size_t take = chunk.size();
      if (bytes - file.bytes < take) {
        // Finds the last line end that still fits. With 100 bytes to go the search starts at index
        // 99, so at most 100 bytes are taken. Without any line end there, rfind gives npos, and
        // adding 1 makes it 0, so nothing more is written.
        take = chunk.rfind('\n', static_cast<std::size_t>(bytes - file.bytes - 1)) + 1;
      }
      if (std::fwrite(chunk.data(), 1, take, out) != take) {
        throw std::runtime_error("cannot write " + file.path.string());
      }
      file.bytes += take;
      // A partial chunk is the last one. The file may then be a little smaller than asked, and
      // file.bytes holds its true size.
      if (take < chunk.size()) {
        break;
      }
    }
    std::fclose(out);
    return files.emplace(key, file).first->second;
  }

 private:
  BenchFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrin-modelsize-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // real directory name.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a directory under " + pattern);
    }
    directory = pattern;
  }
  ~BenchFiles() {
    // A failed removal is ignored, as an exception must not leave the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  std::filesystem::path directory;
  std::map<std::pair<std::uint64_t, bool>, BenchFile> files;
};

// 2 MiB. It decides whether ModelSize reports a rate and has no effect on the scan itself: the 1KB
// and 1MB files fall below it, the 100MB and 2GB files above.
constexpr std::uint64_t kWholeScanLimit = 0x200000;

void SetRate(benchmark::State& state, std::uint64_t bytes) {
  // The library multiplies by the iterations and divides by the time: 1 MB in 500 microseconds
  // gives 2000 MB/s.
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void ModelSize(benchmark::State& state, std::uint64_t bytes, bool positionsOnly) {
  // The file is generated here on first use, ahead of the timed loop.
  const BenchFile& file = BenchFiles::Instance().Get(bytes, positionsOnly);
  const UTF16String path = UTF16String::FromUTF8(file.path.string());
  float out[3] = {};
  for (auto _ : state) {
    ScanModelSize(path, out);
    benchmark::DoNotOptimize(out);
    // Makes the compiler treat memory as read and changed, so the results are really stored in
    // each iteration.
    benchmark::ClobberMemory();
  }
  // For larger files the counter is left out, and PrintSummary takes its absence as the sign of a
  // sampled scan.
  if (file.bytes <= kWholeScanLimit) {
    SetRate(state, file.bytes);
  }
  state.counters["file_MB"] = static_cast<double>(file.bytes) / 1e6;
}

void LineFeedPass(benchmark::State& state, std::uint64_t bytes, bool positionsOnly) {
  const BenchFile& file = BenchFiles::Instance().Get(bytes, positionsOnly);
  std::uint64_t lines = 0;
  for (auto _ : state) {
    // Opening, mapping and unmapping are inside the loop on purpose, as the pass is meant to cost
    // what a plain reader of the file would pay.
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
      state.SkipWithError("cannot open the file");
      break;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
      ::close(fd);
      state.SkipWithError("cannot map the file");
      break;
    }
    const char* p = static_cast<const char*>(base);
    const char* const end = p + size;
    lines = 0;
    // Steps past each line feed before searching again. After one in the last byte, p equals end,
    // memchr gets a length of 0 and returns null, and the loop ends.
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
    ::munmap(base, size);
    ::close(fd);
  }
  SetRate(state, file.bytes);
  state.counters["file_MB"] = static_cast<double>(file.bytes) / 1e6;
}

struct Size {
  const char* name;
  std::uint64_t bytes;
};

// The names become part of the benchmark names, and PrintSummary looks some of them up as literals
// such as "ModelSizeMesh/2GB", so a rename must be made in both places.
constexpr Size kSizes[] = {{"1KB", 1000}, {"1MB", 1000000}, {"100MB", 100000000}, {"2GB", 2000000000}};

// Collects the medians of the repetitions to print them side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Without repetitions the single run stands for the median.
      if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
          (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
        // function_name is the name as registered, without suffixes such as "/real_time", so
        // PrintSummary can look up "ModelSizeMesh/1MB" directly.
        medians[run.run_name.function_name] = run;
      }
    }
    // The base class still prints the normal table, so collecting the medians does not change the
    // console output.
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintSummary() const {
    // The time is in the unit of the benchmark, microseconds for all of these. A benchmark that
    // did not run, for instance because of a filter, gives 0.
    const auto time = [this](const std::string& name) -> double {
      const auto found = medians.find(name);
      return found == medians.end() ? 0.0 : found->second.GetAdjustedRealTime();
    };
    const auto rate = [this](const std::string& name) -> double {
      const auto found = medians.find(name);
      if (found == medians.end()) {
        return 0.0;
      }
      const auto counter = found->second.counters.find("MB/s");
      return counter == found->second.counters.end() ? 0.0 : static_cast<double>(counter->second);
    };
    std::printf("\nMedians side by side (time in microseconds):\n");
    std::printf("%-14s %12s %14s %12s %12s\n", "file", "ModelSize", "memchr pass", "scan MB/s", "pass MB/s");
    for (const char* kind : {"Mesh", "Positions"}) {
      for (const Size& size : kSizes) {
        const std::string suffix = std::string(kind) + "/" + size.name;
        const double scan = time("ModelSize" + suffix);
        // Leaves out rows without a result, among them Positions at 100MB and 2GB, which are never
        // registered.
        if (scan == 0.0) {
          continue;
        }
        // Sampled scans read about 2 MiB of the file, so a rate over its size
        // would mean nothing.
        const double scanRate = rate("ModelSize" + suffix);
        const std::string scanRateText = scanRate == 0.0 ? "sampled" : std::to_string(static_cast<long>(scanRate));
        std::printf("%-14s %12.1f %14.1f %12s %12.0f\n", suffix.c_str(), scan, time("LineFeedPass" + suffix),
                    scanRateText.c_str(), rate("LineFeedPass" + suffix));
      }
    }
    // Shows how the cost of a call depends on file size: a ratio near 1 means the 2 GB file takes
    // no longer than the smaller one.
    const double big = time("ModelSizeMesh/2GB");
    if (big != 0.0) {
      std::printf("\n2 GB call / 1 KB call: %.2f\n", big / time("ModelSizeMesh/1KB"));
      std::printf("2 GB call / 1 MB call: %.2f\n", big / time("ModelSizeMesh/1MB"));
      std::printf("2 GB call / 100 MB call: %.2f\n", big / time("ModelSizeMesh/100MB"));
    }
    // The comparison uses the 1 MB files because they are read in full by both sides. A value of
    // 0.50 means the scan runs at half the speed of the memchr pass.
    for (const char* kind : {"Mesh", "Positions"}) {
      const std::string suffix = std::string(kind) + "/1MB";
      const double pass = rate("LineFeedPass" + suffix);
      if (pass != 0.0) {
        std::printf("1 MB %s scan / memchr pass, MB/s: %.2f\n", kind, rate("ModelSize" + suffix) / pass);
      }
    }
  }

 private:
  std::map<std::string, Run> medians;
};

void RegisterAll() {
  for (const bool positionsOnly : {false, true}) {
    const std::string kind = positionsOnly ? "Positions" : "Mesh";
    for (const Size& size : kSizes) {
      // Positions stop at 1 MB, so there are six files in all and two benchmarks for each.
      if (positionsOnly && size.bytes > 1000000) {
        continue;
      }
      // Wall-clock time is used, so waiting for the disk or for page faults is counted as well as
      // processor time.
      benchmark::RegisterBenchmark(("ModelSize" + kind + "/" + size.name).c_str(), ModelSize, size.bytes, positionsOnly)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("LineFeedPass" + kind + "/" + size.name).c_str(), LineFeedPass, size.bytes,
                                   positionsOnly)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
  }
}

}  // namespace
}  // namespace Ovrin

int main(int argc, char** argv) {
  // Registration has to come before RunSpecifiedBenchmarks, which runs what is registered by then.
  Ovrin::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  Ovrin::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reporter has its medians only after the run, so the summary comes last, below the normal
  // output.
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}

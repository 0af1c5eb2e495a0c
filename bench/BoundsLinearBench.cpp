/*
 * Checks that import time grows in step with file size on hostile inputs. RegisterAll sets up one
 * benchmark family per hostile kind, run at 1, 2, 4, 8 and 16 MiB, and with
 * OVRIN_BENCH_TINYOBJLOADER a second family loads the same files with tinyobjloader. The benchmark
 * functions take their file from the shared BenchFiles instance, which writes it on first request
 * and keeps it until exit. They then time repeated loads and pass the state to Report for the
 * rates and the complexity fit.
 */
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "tests/bounds/HostileInput.h"
#include "tests/bounds/ImportRun.h"

#if OVRIN_BENCH_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

namespace Ovrin {
namespace {

namespace fs = boost::filesystem;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// Each hostile file once per size, in a directory removed at exit.
class BenchFiles {
 public:
  static BenchFiles& Instance() {
    static BenchFiles files;
    return files;
  }

  struct File {
    fs::path obj;
    std::uint64_t bytes = 0;
    int hierarchy = 0;
  };

  // Writes the file on the first request for a kind and size and finds it in the map after that.
  // Callers may keep the reference, because std::map does not move its entries when others are
  // added.
  const File& Get(HostileKind kind, std::int64_t bytes) {
    const auto key = std::make_pair(kind, bytes);
    auto found = files.find(key);
    if (found != files.end()) return found->second;
    const HostileInput input = MakeHostileInput(kind, static_cast<std::size_t>(bytes));
    // The file names inside are fixed, so the kind and size go into the folder name, which ends in
    // "-1048576" for 1 MiB.
    const fs::path folder = directory / (input.name + "-" + std::to_string(bytes));
    fs::create_directories(folder);
    File file{folder / "hostile.obj", input.obj.size(), input.hierarchy};
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // loader opens it.
    std::ofstream(file.obj.string(), std::ios::binary) << input.obj;
    std::ofstream((folder / "m.mtl").string(), std::ios::binary) << input.mtl;
    return files.emplace(key, file).first->second;
  }

 private:
  BenchFiles() {
    const char* base = std::getenv("TMPDIR");
    // Each % becomes a random hex digit, so runs side by side get separate directories.
    directory = fs::path(base && *base ? base : "/tmp") / fs::unique_path("ovrin-linear-%%%%-%%%%");
    fs::create_directories(directory);
  }
  ~BenchFiles() {
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // destructor.
    boost::system::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  fs::path directory;
  std::map<std::pair<HostileKind, std::int64_t>, File> files;
};

void Report(benchmark::State& state, const BenchFiles::File& file) {
  // The inverted rate is time / (megabytes * iterations): a 4 MiB file loaded in 0.2 s gives 0.05.
  const double megabytes = static_cast<double>(file.bytes) / static_cast<double>(kMiB);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
  state.SetComplexityN(static_cast<std::int64_t>(file.bytes));
  // Seconds per MB: flat across sizes when the work is linear.
  state.counters["s_per_MB"] =
      benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ImportBench(benchmark::State& state, HostileKind kind) {
  const BenchFiles::File& file = BenchFiles::Instance().Get(kind, state.range(0) * kMiB);
  const UTF16String path = UTF16String::FromUTF8(file.obj.string());
  for (auto _ : state) benchmark::DoNotOptimize(ImportAndWalk(path, file.hierarchy).polygons);
  Report(state, file);
}

#if OVRIN_BENCH_TINYOBJLOADER
void TinyObjLoaderBench(benchmark::State& state, HostileKind kind) {
  const BenchFiles::File& file = BenchFiles::Instance().Get(kind, state.range(0) * kMiB);
  const std::string directory = file.obj.parent_path().string() + "/";
  for (auto _ : state) {
    tinyobj::attrib_t attributes;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warnings;
    std::string errors;
    benchmark::DoNotOptimize(tinyobj::LoadObj(&attributes, &shapes, &materials, &warnings, &errors,
                                              file.obj.string().c_str(), directory.c_str(), false));
  }
  Report(state, file);
}
#endif

void RegisterAll() {
  for (const HostileKind kind : AllHostileKinds()) {
    // An input of size 0 is built just to read the kind's name.
    const std::string name = MakeHostileInput(kind, 0).name;
    benchmark::RegisterBenchmark(("Import/" + name).c_str(), ImportBench, kind)
        ->RangeMultiplier(2)
        ->Range(1, 16)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#if OVRIN_BENCH_TINYOBJLOADER
    benchmark::RegisterBenchmark(("TinyObjLoader/" + name).c_str(), TinyObjLoaderBench, kind)
        ->RangeMultiplier(2)
        ->Range(1, 16)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
  }
}

}  // namespace
}  // namespace Ovrin

int main(int argc, char** argv) {
  Ovrin::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// import_bench --file=PATH [benchmark flags]
//
// Import/ovrin/<hierarchy>: OBJProducer::BeginProcess, the whole import into
// registered objects; Import/ovrin/<hierarchy>/diagnostics the same with the
// account of what was not taken as written asked for. Import/tinyobjloader:
// LoadObj without triangulation. Import/assimp: Importer::ReadFile without
// post-processing. Only the load
// call is timed; each reports MB/s, the process's peak resident memory (run
// one benchmark per process for a loader's own peak) and the polygons it made.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <assimp/scene.h>
#include <tiny_obj_loader.h>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/EventManager.h"
#include "framework/IFile.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"

namespace {

// Set once in main before the benchmarks run, then read by all of them.
std::string benchFile;

// The kernel's figure is a high-water mark that never falls, so after several benchmarks it shows
// the largest so far.
double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

using Clock = std::chrono::steady_clock;

// The polygon count comes from the last iteration, while the byte total covers all of them.
// Because the benchmarks use manual time, the rate is taken over the load calls alone.
void Report(benchmark::State& state, double polygons) {
  state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size(benchFile)) *
                          static_cast<std::int64_t>(state.iterations()));
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
  state.counters["polygons"] = polygons;
}

void ImportOvrin(benchmark::State& state, Ovrin::OBJProducerOptions::HierarchyTypeEnum hierarchy, bool diagnostics) {
  using namespace Ovrin;
  const UTF16String path = UTF16String::FromUTF8(benchFile);
  double polygons = 0;
  for (auto _ : state) {
    OBJProducerOptions options;
    options.SetRespectHierarchy(hierarchy);
    options.SetReportDiagnostics(diagnostics);
    // Options and events are declared before the producer, so they are destroyed after it and
    // outlive its use of them.
    EventManager events;
    auto producer = std::make_unique<OBJProducer>(path, &options);
    const auto start = Clock::now();
    producer->BeginProcess(IdSet(), nullptr, &events);
    // With UseManualTime this is the time that counts, so the setup above, the walk below and the
    // destructors stay out of the result.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

    polygons = 0;
    // Walks from the file to its parts to their meshes. A failed cast gives null, which ends that
    // loop at once, so an import without a file object reports 0 polygons.
    auto* file = dynamic_cast<IFile*>(producer->Load(producer->RootObjectId().Id()));
    for (std::uint64_t f = 0; file != nullptr && f < file->ChildCount(); ++f) {
      auto* part = dynamic_cast<IPart*>(producer->Load(file->ChildIdAt(f).Id()));
      for (std::uint64_t m = 0; part != nullptr && m < part->ChildCount(); ++m) {
        auto* mesh = dynamic_cast<IPolygonMesh*>(producer->Load(part->ChildIdAt(m).Id()));
        // Children of a part that are not polygon meshes are passed over.
        if (mesh != nullptr) polygons += mesh->PolygonCount();
      }
    }
  }
  Report(state, polygons);
}

void ImportTinyobjloader(benchmark::State& state) {
  // The directory of the model, where LoadObj looks for the material library.
  const std::string directory = std::filesystem::path(benchFile).parent_path().string() + "/";
  double polygons = 0;
  for (auto _ : state) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn;
    std::string err;
    const auto start = Clock::now();
    const bool loaded =
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, benchFile.c_str(), directory.c_str(), false);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!loaded) state.SkipWithError(("LoadObj failed: " + err).c_str());
    polygons = 0;
    // There is one entry per face, and triangulation is off, so a quad counts as one polygon as it
    // does for the other loaders.
    for (const auto& shape : shapes) polygons += static_cast<double>(shape.mesh.num_face_vertices.size());
  }
  Report(state, polygons);
}

void ImportAssimp(benchmark::State& state) {
  double polygons = 0;
  for (auto _ : state) {
    Assimp::Importer importer;
    const auto start = Clock::now();
    // Flags of 0 ask for no post-processing. The importer owns the scene, so the faces are counted
    // before it goes out of scope at the end of the iteration.
    const aiScene* scene = importer.ReadFile(benchFile, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (scene == nullptr) {
      // Leaves the loop, since there is no scene whose meshes could be counted.
      state.SkipWithError(importer.GetErrorString());
      break;
    }
    polygons = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) polygons += scene->mMeshes[m]->mNumFaces;
  }
  Report(state, polygons);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv first, so the loop below sees what is left. If
  // --file= is given more than once, the last one wins.
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--file=", 7) == 0) benchFile = argv[i] + 7;
  }
  // Checked up front because Report asks for the file's size, which throws when the file is
  // missing.
  if (benchFile.empty() || !std::filesystem::exists(benchFile)) {
    std::cerr << "usage: import_bench --file=PATH [benchmark flags]\n";
    return 2;
  }
  using Options = Ovrin::OBJProducerOptions;
  const std::pair<const char*, Options::HierarchyTypeEnum> hierarchies[] = {
      {"none", Options::kNoHierarchy}, {"groups", Options::kGroupHierarchy}, {"objects", Options::kObjectHierarchy}};
  // Three hierarchies, with and without diagnostics, make six benchmarks, such as
  // Import/ovrin/groups and Import/ovrin/groups/diagnostics.
  for (const auto& [name, hierarchy] : hierarchies) {
    for (const bool diagnostics : {false, true}) {
      benchmark::RegisterBenchmark((std::string("Import/ovrin/") + name + (diagnostics ? "/diagnostics" : "")).c_str(),
                                   ImportOvrin, hierarchy, diagnostics)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("Import/tinyobjloader", ImportTinyobjloader)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Import/assimp", ImportAssimp)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

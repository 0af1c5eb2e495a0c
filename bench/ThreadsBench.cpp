// threads_bench FILE none|group|object THREADS
//
// One BeginProcess of FILE with the given hierarchy and thread budget, in a
// process of its own; prints one line of JSON: the wall time of the call, the
// process's peak resident memory, the polygons made and the bytes the meshes
// hold (24 per vertex and per normal, 16 per texture vertex, 4 per index of a
// polygon corner, 8 per polygon for its pointer), which are counted after the
// timing. bench/run-threads-bench.sh runs it beside the peers.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/EditablePolygon.h"
#include "framework/EventManager.h"
#include "framework/IFile.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/TextureVertexSet2D.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"

int main(int argc, char** argv) {
  using namespace Ovrin;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE none|group|object THREADS\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[2];
  OBJProducerOptions options;
  options.SetRespectHierarchy(kind == "object"  ? OBJProducerOptions::kObjectHierarchy
                              : kind == "group" ? OBJProducerOptions::kGroupHierarchy
                                                : OBJProducerOptions::kNoHierarchy);
  options.SetThreadBudget(static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
  EventManager events;
  auto producer = std::make_unique<OBJProducer>(UTF16String::FromUTF8(argv[1]), &options);
  const auto start = std::chrono::steady_clock::now();
  producer->BeginProcess(IdSet(), nullptr, &events);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  double polygons = 0;
  double bytes = 0;
  auto* file = dynamic_cast<IFile*>(producer->Load(producer->RootObjectId().Id()));
  for (std::uint64_t f = 0; file != nullptr && f < file->ChildCount(); ++f) {
    auto* part = dynamic_cast<IPart*>(producer->Load(file->ChildIdAt(f).Id()));
    for (std::uint64_t m = 0; part != nullptr && m < part->ChildCount(); ++m) {
      auto* mesh = dynamic_cast<IPolygonMesh*>(producer->Load(part->ChildIdAt(m).Id()));
      if (mesh == nullptr) continue;
      bytes += 24.0 * mesh->VertexCount() + 24.0 * mesh->NormalCount();
      for (std::uint32_t s = 0; s < mesh->TextureVertexSetCount(); ++s) {
        bytes += 16.0 * mesh->TextureVertexSetAt(s)->VertexCount();
      }
      polygons += mesh->PolygonCount();
      for (std::uint32_t p = 0; p < mesh->PolygonCount(); ++p) {
        const EditablePolygon* polygon = nullptr;
        if (mesh->PolygonAt(p, polygon) != kValueSpecified || polygon == nullptr) continue;
        const int kinds = 1 + (polygon->HasNormals() ? 1 : 0) + (polygon->HasTextureVertices() ? 1 : 0);
        bytes += 8.0 + 4.0 * kinds * polygon->VertexCount();
      }
    }
  }
  std::printf("{\"seconds\": %.6f, \"peak_rss_mib\": %.1f, \"polygons\": %.0f, \"mesh_mib\": %.1f}\n", seconds,
              static_cast<double>(usage.ru_maxrss) / 1024.0, polygons, bytes / 1048576.0);
  return 0;
}

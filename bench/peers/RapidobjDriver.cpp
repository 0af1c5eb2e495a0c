// rapidobj_driver FILE: one rapidobj::ParseFile (all the threads it starts
// itself) in a process of its own; prints the line of JSON threads_bench
// prints. Built by bench/run-threads-bench.sh against a rapidobj checkout.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "rapidobj/rapidobj.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto start = std::chrono::steady_clock::now();
  const rapidobj::Result result = rapidobj::ParseFile(argv[1]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result.error) {
    std::fprintf(stderr, "ParseFile: %s\n", result.error.code.message().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double polygons = 0;
  for (const auto& shape : result.shapes) polygons += static_cast<double>(shape.mesh.num_face_vertices.size());
  std::printf("{\"seconds\": %.6f, \"peak_rss_mib\": %.1f, \"polygons\": %.0f}\n", seconds,
              static_cast<double>(usage.ru_maxrss) / 1024.0, polygons);
  return 0;
}

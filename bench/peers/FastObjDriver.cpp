// fast_obj_driver FILE: one fast_obj_read (one thread) in a process of its
// own; prints the line of JSON threads_bench prints. Built by
// bench/run-threads-bench.sh against a fast_obj checkout.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

extern "C" {
#include "fast_obj.h"
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto start = std::chrono::steady_clock::now();
  fastObjMesh* mesh = fast_obj_read(argv[1]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (mesh == nullptr) {
    std::fprintf(stderr, "fast_obj_read failed\n");
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("{\"seconds\": %.6f, \"peak_rss_mib\": %.1f, \"polygons\": %u}\n", seconds,
              static_cast<double>(usage.ru_maxrss) / 1024.0, mesh->face_count);
  fast_obj_destroy(mesh);
  return 0;
}

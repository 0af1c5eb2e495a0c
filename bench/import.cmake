# The whole import (BeginProcess) beside tinyobjloader's LoadObj and assimp's
# ReadFile on the same file, in MB/s and peak resident memory. One loader per
# process: bench/run-import-bench.sh runs them and prints the table.
find_package(benchmark REQUIRED)
find_package(tinyobjloader CONFIG REQUIRED)
find_package(assimp CONFIG REQUIRED)

add_executable(import_bench ${CMAKE_CURRENT_SOURCE_DIR}/ImportBench.cpp)
ovrin_setup_target(import_bench)
# The host's view: the plug-in and the framework library, nothing internal.
target_link_libraries(import_bench PRIVATE ovrin_api ovrin_obj_producer benchmark::benchmark
                      tinyobjloader::tinyobjloader assimp::assimp)

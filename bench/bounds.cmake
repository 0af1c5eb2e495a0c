# Time per MB of the whole import on hostile files of growing size, beside
# tinyobjloader on the same files: linear reading shows as a flat time per MB
# and an O(N) fit. Run: bounds_linear_bench [--benchmark_filter=...]
find_package(benchmark REQUIRED)
find_package(tinyobjloader CONFIG QUIET)

add_executable(bounds_linear_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/BoundsLinearBench.cpp
  ${PROJECT_SOURCE_DIR}/tests/bounds/HostileInput.cpp
  ${PROJECT_SOURCE_DIR}/tests/bounds/ImportRun.cpp)
ovrin_setup_target(bounds_linear_bench)
target_include_directories(bounds_linear_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bounds_linear_bench PRIVATE ovrin_obj_internal Boost::filesystem benchmark::benchmark)
if(TARGET tinyobjloader::tinyobjloader)
  target_link_libraries(bounds_linear_bench PRIVATE tinyobjloader::tinyobjloader)
  target_compile_definitions(bounds_linear_bench PRIVATE OVRIN_BENCH_TINYOBJLOADER=1)
endif()

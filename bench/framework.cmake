# Framework costs beside the obvious alternatives: string conversion beside
# iconv, number conversion beside strtod, slab polygons beside three vectors
# per polygon, and the lookups that runs make per object.
# Run: framework_bench [--benchmark_filter=...]
find_package(benchmark REQUIRED)

add_executable(framework_bench ${CMAKE_CURRENT_SOURCE_DIR}/FrameworkBench.cpp)
ovrin_setup_target(framework_bench)
target_include_directories(framework_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(framework_bench PRIVATE ovrin_api benchmark::benchmark)

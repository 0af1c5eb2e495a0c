# Time per ModelSize call on generated OBJ files from 1 KB to 2 GB, beside a
# plain pass that maps the same file and counts its line feeds with memchr:
# the limit for a scan that reads every byte. Run: bench/run-modelsize-bench.sh
find_package(benchmark REQUIRED)

add_executable(modelsize_bench ${CMAKE_CURRENT_SOURCE_DIR}/ModelSizeBench.cpp)
ovrin_setup_target(modelsize_bench)
target_include_directories(modelsize_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(modelsize_bench PRIVATE ovrin_obj_internal benchmark::benchmark)

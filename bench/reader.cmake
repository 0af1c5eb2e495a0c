# OBJFileReader::Read beside tinyobjloader's LoadObj on the same file, one
# read per process for an honest peak resident memory, and the generator of
# large realistic OBJ files that the import benchmark uses too.
# Run: bench/run-reader-bench.sh [SIZE_MB]
find_package(tinyobjloader CONFIG REQUIRED)

add_executable(generate_obj ${CMAKE_CURRENT_SOURCE_DIR}/GenerateOBJ.cpp)
ovrin_setup_target(generate_obj)

add_executable(reader_bench ${CMAKE_CURRENT_SOURCE_DIR}/ReaderBench.cpp)
ovrin_setup_target(reader_bench)
target_link_libraries(reader_bench PRIVATE ovrin_obj_internal tinyobjloader::tinyobjloader)

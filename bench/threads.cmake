# One BeginProcess per process at a given thread budget, for
# bench/run-threads-bench.sh, which runs it beside rapidobj and fast_obj.
add_executable(threads_bench ${CMAKE_CURRENT_SOURCE_DIR}/ThreadsBench.cpp)
ovrin_setup_target(threads_bench)
target_link_libraries(threads_bench PRIVATE ovrin_api ovrin_obj_producer)

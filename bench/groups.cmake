# A host that loads one mesh per group, beside tinyobjloader, on files of many
# small groups; one import per process, timed with its peak memory by
# bench/run-groups-bench.sh, which also runs obj-inspect on the same files.
find_package(tinyobjloader CONFIG REQUIRED)

add_executable(groups_host ${CMAKE_CURRENT_SOURCE_DIR}/GroupsHost.cpp)
ovrin_setup_target(groups_host)
# The host's view: the plug-in and the framework library, nothing internal.
target_link_libraries(groups_host PRIVATE ovrin_api ovrin_obj_producer tinyobjloader::tinyobjloader)

# The layers of the plug-in, lowest first: platform; framework; text and
# diagnostics; the run's state; reader, materials and modelsize; objects; the
# producer entry. Each folder is a target of its own whose include directory
# shows only its own headers (links under the build tree), so a source sees
# the headers of exactly the layers its target links: an include against the
# order fails to compile.

# Shows `headers` (paths) as "<folder>/<name>" to whatever links `target`.
function(ovrin_layer_headers target folder)
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view}/${folder})
  foreach(header ${ARGN})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${view}/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${view}>)
endfunction()

# An object library of the plug-in made of `sources`, showing `headers` as
# "<folder>/<name>", compiled as the shared plug-in needs it. Its objects go
# into both the plug-in and the static library the unit tests link.
function(ovrin_plugin_layer target folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS" ${ARGN})
  add_library(${target} OBJECT ${ARG_SOURCES})
  ovrin_setup_target(${target})
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  ovrin_layer_headers(${target} ${folder} ${ARG_HEADERS})
  set_property(GLOBAL APPEND PROPERTY OVRIN_PLUGIN_LAYERS ${target})
endfunction()

# The usual case: every source and header of the calling folder.
function(ovrin_folder_layer target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  ovrin_plugin_layer(${target} ${folder} SOURCES ${sources} HEADERS ${headers})
endfunction()

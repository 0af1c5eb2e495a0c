# One step of the packaging test, run with cmake -P by CTest:
#   STEP=Install      install the build tree into WORK_DIR/prefix and check the tree;
#   STEP=FindPackage  build and run the host project through find_package;
#   STEP=PkgConfig    compile and run the same host with pkg-config's flags.
# The other -D values come from tests/packaging/CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})
set(includedir ${prefix}/${INCLUDEDIR}/ovrin)
set(cmakedir ${libdir}/cmake/ovrin_obj_producer)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
string(REPLACE "." "\\." version_regex "${VERSION}")

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# Runs a command; fails with its output unless it exits with 0. The standard
# output is left in the variable named by OUTPUT, when given.
function(run)
  cmake_parse_arguments(ARG "" "OUTPUT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0")
    string(JOIN " " line ${ARG_COMMAND})
    fail("`${line}` failed (${rc}):\n${out}${err}")
  endif()
  if(ARG_OUTPUT)
    string(STRIP "${out}" out)
    set(${ARG_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

# The host must name the fixture's root identifier and count its meshes, with
# the default hierarchy and with one mesh per group.
function(check_host)
  set(cases "default|twogroups.obj 1" "group|twogroups.obj 2")
  foreach(c IN LISTS cases)
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 hierarchy)
    list(GET c 1 expected)
    set(args ${FIXTURE})
    if(hierarchy STREQUAL "group")
      list(APPEND args group)
    endif()
    run(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${args} OUTPUT got)
    if(NOT got STREQUAL expected)
      string(JOIN " " line ${ARGN} ${args})
      fail("`${line}` printed \"${got}\", expected \"${expected}\" (hierarchy ${hierarchy})")
    endif()
  endforeach()
endfunction()

if(STEP STREQUAL "Install")
  file(REMOVE_RECURSE ${WORK_DIR})
  run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

  set(expected
    ${cmakedir}/ovrin_obj_producerConfig.cmake
    ${cmakedir}/ovrin_obj_producerConfigVersion.cmake
    ${cmakedir}/ovrin_obj_producerTargets.cmake
    ${libdir}/pkgconfig/ovrin_api.pc
    ${libdir}/pkgconfig/ovrin_obj_producer.pc)
  foreach(lib ovrin_api ovrin_obj_producer)
    list(APPEND expected ${libdir}/lib${lib}.so ${libdir}/lib${lib}.so.${major} ${libdir}/lib${lib}.so.${VERSION})
  endforeach()

  # Exactly the host's headers: all of the framework's but its private ones,
  # and the plug-in's exported ones.
  include(${SOURCE_DIR}/cmake/OvrinPublicHeaders.cmake)
  file(GLOB framework_headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/framework/*.h)
  list(TRANSFORM OVRIN_FRAMEWORK_PRIVATE_HEADERS PREPEND framework/)
  list(REMOVE_ITEM framework_headers ${OVRIN_FRAMEWORK_PRIVATE_HEADERS})
  list(TRANSFORM OVRIN_PRODUCER_PUBLIC_HEADERS PREPEND producer/)
  set(public_headers ${framework_headers} ${OVRIN_PRODUCER_PUBLIC_HEADERS})
  list(TRANSFORM public_headers PREPEND ${includedir}/ OUTPUT_VARIABLE installed_headers)
  list(APPEND expected ${installed_headers})
  foreach(f IN LISTS expected)
    if(NOT EXISTS ${f})
      fail("not installed: ${f}")
    endif()
  endforeach()

  # A host must be able to compile every installed header: its quoted
  # includes have to resolve inside the installed tree.
  file(GLOB_RECURSE headers RELATIVE ${includedir} ${prefix}/include/*)
  foreach(h IN LISTS headers)
    if(NOT h IN_LIST public_headers)
      fail("installed header is not part of the host API: ${h}")
    endif()
    file(STRINGS ${includedir}/${h} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
      if(NOT EXISTS ${includedir}/${included})
        fail("${h} includes \"${included}\", which is not installed")
      endif()
    endforeach()
  endforeach()

  find_program(READELF readelf REQUIRED)
  foreach(lib ovrin_api ovrin_obj_producer)
    run(COMMAND ${READELF} -d ${libdir}/lib${lib}.so.${VERSION} OUTPUT dynamic)
    if(NOT dynamic MATCHES "Library soname: \\[lib${lib}\\.so\\.${major}\\]")
      fail("lib${lib}.so.${VERSION} lacks the SONAME lib${lib}.so.${major}:\n${dynamic}")
    endif()
  endforeach()

  # The installed package must stand on its own: no path into the source or
  # build tree, and none of the targets that stay inside the plug-in.
  # IMPORTED_LINK_DEPENDENT_LIBRARIES is exempt: it names the plug-in's own
  # shared dependencies only as a hint for -rpath-link, and is skipped when
  # the host has no such target.
  file(GLOB configs ${cmakedir}/*.cmake ${libdir}/pkgconfig/*.pc)
  foreach(f IN LISTS configs)
    file(STRINGS ${f} lines)
    list(FILTER lines EXCLUDE REGEX "^[ \t]*IMPORTED_LINK_DEPENDENT_LIBRARIES_[A-Z]+ ")
    string(JOIN "\n" text ${lines})
    foreach(word ${BUILD_DIR} ${SOURCE_DIR} ovrin_platform ovrin_text ovrin_diagnostics ovrin_run ovrin_reader
                 ovrin_materials ovrin_modelsize ovrin_objects ovrin_producer_entry ovrin_obj_internal Boost)
      string(FIND "${text}" "${word}" at)
      if(NOT at EQUAL -1)
        fail("${f} refers to ${word}")
      endif()
    endforeach()
  endforeach()

  if(HAS_OBJ_INSPECT)
    # Run from the installed tree without help: its RPATH must find the libraries.
    run(COMMAND ${prefix}/bin/obj-inspect --version OUTPUT said)
    if(NOT said MATCHES "(^|[ \t\n])${version_regex}($|[ \t\n])")
      fail("obj-inspect --version printed \"${said}\", expected the version ${VERSION}")
    endif()
    # The installed example, with its texture found beside it.
    set(share ${prefix}/${DATADIR}/ovrin_obj_producer)
    foreach(f examples/workshop.obj examples/woods.mtl examples/metals.mtl examples/textures/oak.png obj-inspect.schema.json)
      if(NOT EXISTS ${share}/${f})
        fail("${share}/${f} is not installed")
      endif()
    endforeach()
    run(COMMAND ${prefix}/bin/obj-inspect --json ${share}/examples/workshop.obj OUTPUT report)
    if(NOT report MATCHES "\"imagePath\": \"${share}/examples/textures/oak.png\"")
      fail("obj-inspect on the installed example did not find its texture:\n${report}")
    endif()
  endif()

elseif(STEP STREQUAL "FindPackage")
  set(host_build ${WORK_DIR}/host-find-package)
  file(REMOVE_RECURSE ${host_build})
  set(configure ${CMAKE_COMMAND} -S ${HOST_DIR} -B ${host_build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)

  # A host that asks for the next major version must be refused.
  math(EXPR next_major "${major} + 1")
  execute_process(COMMAND ${configure} -DOVRIN_REQUIRED_VERSION=${next_major}.0
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc STREQUAL "0" OR NOT err MATCHES "version: ${version_regex}")
    fail("find_package accepted version ${next_major}.0 or did not say why:\n${out}${err}")
  endif()
  file(REMOVE_RECURSE ${host_build})

  run(COMMAND ${configure} -DOVRIN_REQUIRED_VERSION=${VERSION})
  file(STRINGS ${host_build}/CMakeCache.txt found REGEX "^ovrin_obj_producer_DIR:")
  if(NOT found STREQUAL "ovrin_obj_producer_DIR:PATH=${cmakedir}")
    fail("find_package took another copy: ${found}")
  endif()
  run(COMMAND ${CMAKE_COMMAND} --build ${host_build})
  check_host(${host_build}/packaged-host)

elseif(STEP STREQUAL "PkgConfig")
  find_program(PKG_CONFIG pkg-config REQUIRED)
  set(env PKG_CONFIG_PATH=${libdir}/pkgconfig)
  run(COMMAND ${CMAKE_COMMAND} -E env ${env} ${PKG_CONFIG} --modversion ovrin_obj_producer OUTPUT modversion)
  if(NOT modversion STREQUAL VERSION)
    fail("pkg-config reports version ${modversion}, expected ${VERSION}")
  endif()
  run(COMMAND ${CMAKE_COMMAND} -E env ${env} ${PKG_CONFIG} --cflags --libs ovrin_obj_producer OUTPUT flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")

  set(host_build ${WORK_DIR}/host-pkg-config)
  file(REMOVE_RECURSE ${host_build})
  file(MAKE_DIRECTORY ${host_build})
  run(COMMAND ${CXX} -std=c++20 ${HOST_DIR}/PackagedHost.cpp ${flags} -o ${host_build}/packaged-host)
  check_host(LD_LIBRARY_PATH=${libdir} ${host_build}/packaged-host)

else()
  fail("unknown STEP \"${STEP}\"")
endif()

# What `cmake --install` puts where, the exported CMake package, the
# pkg-config files and the Debian package. Included at the end of the top
# CMakeLists.txt, once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OVRIN_PACKAGE_NAME ovrin_obj_producer)
set(OVRIN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${OVRIN_PACKAGE_NAME})
# Headers go one level down so that hosts keep writing "framework/IFile.h"
# and "producer/OBJProducer.h" without clashing with other projects' folders.
set(OVRIN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ovrin)

# The same names in a build that adds this project as a subdirectory.
add_library(ovrin::api ALIAS ovrin_api)
add_library(ovrin::obj_producer ALIAS ovrin_obj_producer)
set_target_properties(ovrin_api PROPERTIES EXPORT_NAME api)
set_target_properties(ovrin_obj_producer PROPERTIES EXPORT_NAME obj_producer)

# Installed binaries find the libraries next to them (plug-in beside the
# framework library, tool one folder over), so an unpacked tree runs as is.
file(RELATIVE_PATH ovrin_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(ovrin_obj_producer PROPERTIES INSTALL_RPATH "$ORIGIN")

# The plug-in's private dependencies (the platform seam, Boost.Filesystem)
# are linked into it and stay out of its link interface: a host needs only
# the two libraries below.
install(TARGETS ovrin_api ovrin_obj_producer
  EXPORT ovrin_obj_producerTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${OVRIN_INSTALL_INCLUDEDIR})

include(${CMAKE_CURRENT_LIST_DIR}/OvrinPublicHeaders.cmake)
file(GLOB ovrin_framework_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/framework/*.h)
foreach(header IN LISTS OVRIN_FRAMEWORK_PRIVATE_HEADERS)
  list(REMOVE_ITEM ovrin_framework_headers ${PROJECT_SOURCE_DIR}/framework/${header})
endforeach()
install(FILES ${ovrin_framework_headers} DESTINATION ${OVRIN_INSTALL_INCLUDEDIR}/framework)
list(TRANSFORM OVRIN_PRODUCER_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/producer/ OUTPUT_VARIABLE ovrin_producer_headers)
install(FILES ${ovrin_producer_headers} DESTINATION ${OVRIN_INSTALL_INCLUDEDIR}/producer)

if(TARGET obj-inspect)
  set_target_properties(obj-inspect PROPERTIES INSTALL_RPATH "$ORIGIN/${ovrin_bin_to_lib}")
  install(TARGETS obj-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The example model to try the tool on, and the description of its JSON.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${OVRIN_PACKAGE_NAME}/examples)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/obj-inspect.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/${OVRIN_PACKAGE_NAME})
endif()

install(EXPORT ovrin_obj_producerTargets
  NAMESPACE ovrin::
  DESTINATION ${OVRIN_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/ovrin_obj_producerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/${OVRIN_PACKAGE_NAME}Config.cmake
  INSTALL_DESTINATION ${OVRIN_INSTALL_CMAKEDIR})
# The shared libraries carry SOVERSION = major version, so the package
# promises the same compatibility.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/${OVRIN_PACKAGE_NAME}ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/${OVRIN_PACKAGE_NAME}Config.cmake
  ${PROJECT_BINARY_DIR}/${OVRIN_PACKAGE_NAME}ConfigVersion.cmake
  DESTINATION ${OVRIN_INSTALL_CMAKEDIR})

# pkg-config files locate the prefix from their own folder, so that a tree
# installed with --prefix, DESTDIR or unpacked elsewhere stays usable.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(OVRIN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ovrin_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" ovrin_pc_to_prefix "${ovrin_pc_to_prefix}")
  set(OVRIN_PC_PREFIX "\${pcfiledir}/${ovrin_pc_to_prefix}")
endif()
foreach(dir CMAKE_INSTALL_LIBDIR OVRIN_INSTALL_INCLUDEDIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(OVRIN_PC_${dir} "${${dir}}")
  else()
    set(OVRIN_PC_${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()
foreach(pc ovrin_api ovrin_obj_producer)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${pc}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

include(${PROJECT_SOURCE_DIR}/packaging/OvrinCPack.cmake)

# One Debian package with everything a host needs to build and run against the
# plug-in: both libraries, the headers, the CMake and pkg-config files and
# obj-inspect. `cpack` in a configured build tree writes it.
set(OVRIN_PACKAGE_MAINTAINER "ovrin OBJ producer maintainers <ovrin-obj-producer@localhost>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME libovrin-obj-producer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Reads Wavefront OBJ files with their MTL material libraries into the object tree of the ovrin conversion framework.")
set(CPACK_PACKAGE_CONTACT "${OVRIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OVRIN_PACKAGE_MAINTAINER}")
# Depends is worked out by dpkg-shlibdeps from what the binaries link
# (libstdc++, Boost.Filesystem, ...); the shlibs file lets later packages do
# the same against ours.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Only binary packages: a source package would sweep up the build trees.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)

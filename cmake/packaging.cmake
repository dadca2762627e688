# cpack -G DEB: one Debian package with the programs, the engine library,
# its header and its package files, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirtal)
set(CPACK_PACKAGE_VENDOR "mirtal developers")
set(CPACK_PACKAGE_CONTACT "mirtal developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "four in a row player for engine tournaments, and its game engine zel")
set(CPACK_PACKAGE_DESCRIPTION "mirtal plays four in a row (7 x 6) for engine tournaments, one move per \
run; referee plays whole games between such programs. zel, the engine under mirtal, plays any board size \
and winning length; it comes as a library with its header, a CMake package (find_package(zel)) and a \
pkg-config file (zel.pc). License: MIT (share/doc/mirtal/LICENSE).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The run-time dependencies are read from the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(BUILD_SHARED_LIBS)
  # The programs need the package's own libzel.so, which dpkg-shlibdeps looks for here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/engine)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()
include(CPack)

# Installation and the Debian package.
#
#   cmake --install build --prefix P    P/bin/tarnel, P/share/man/man1/tarnel.1.gz,
#                                       P/share/bash-completion/completions/tarnel
#   cd build && cpack -G DEB            tarnel_VERSION_ARCH.deb, installing below /usr
#
# The man page and the completion are installed by docs/CMakeLists.txt.
include(GNUInstallDirs)

install(TARGETS tarnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tarnel-serve)
  install(TARGETS tarnel-serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(TARNEL_PACKAGE_MAINTAINER "The Tarnel developers <tarnel@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnel)
set(CPACK_PACKAGE_VENDOR "The Tarnel developers")
set(CPACK_PACKAGE_CONTACT "${TARNEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "static site generator with its own markup and layout languages")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnel turns a project directory into a web site of plain HTML files. Pages are written in the
Pellum markup language with a front matter in the VKD configuration language, and are placed into
layouts written in a small template language. One command builds the whole site, and the
result needs no program on the server: any static web server can serve it.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps works out the libraries the binary links (libicu72, libstdc++6, libc6, ...); without
# it the list is written out for Debian 12.
find_program(TARNEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libicu72 (>= 72.1~rc-1~), libstdc++6 (>= 11)")
endif()
include(CPack)

if(TARNEL_BUILD_TESTS)
  # Both read the build tree's install rules; the lock keeps them from writing its manifest at once.
  add_test(NAME packaging.install
           COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/install_test.sh ${CMAKE_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR}/examples/site "Tarnel v.${PROJECT_VERSION}")
  add_test(NAME packaging.deb
           COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/deb_test.sh ${CMAKE_BINARY_DIR} "Tarnel v.${PROJECT_VERSION}")
  set_tests_properties(packaging.install packaging.deb PROPERTIES RESOURCE_LOCK tarnel_install_tree TIMEOUT 300)
  set_tests_properties(packaging.deb PROPERTIES SKIP_RETURN_CODE 77)
endif()

# Installation and the Debian package.
#
#   cmake --install build --prefix P    P/bin/tarnel, tarnel-serve and tarnel-lsp, their man pages in
#                                       P/share/man/man1/ and completions in
#                                       P/share/bash-completion/completions/,
#                                       P/share/tarnel/starter/ (the example site to copy),
#                                       P/share/doc/tarnel/copyright, changelog.gz and guide/,
#                                       P/share/vim/vimfiles/ (the Vim files) and
#                                       P/share/tarnel/vscode/ (the VS Code extension's folder)
#   cd build && cpack -G DEB            tarnel_VERSION_ARCH.deb, installing below /usr
#
# The man pages and the completions are installed by docs/CMakeLists.txt, the starter site, the copyright
# file, the changelog and the guide by packaging/CMakeLists.txt, the editor files by editors/CMakeLists.txt.
include(GNUInstallDirs)

# The programs a user runs, and every file made for installing them (tarnel_gzip_file below adds its
# output): `make site` builds this target alone, without the tests, and `cmake --install` and `cpack`
# after it find everything they ship.
set(TARNEL_PROGRAMS tarnel)
if(TARGET tarnel-serve)
  list(APPEND TARNEL_PROGRAMS tarnel-serve)
endif()
if(TARGET tarnel-lsp)
  list(APPEND TARNEL_PROGRAMS tarnel-lsp)
endif()
add_custom_target(programs)
add_dependencies(programs ${TARNEL_PROGRAMS})
install(TARGETS ${TARNEL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Sets OUTPUT_VAR to a copy of SOURCE compressed as Debian ships man pages and changelogs: at gzip's
# highest level, and with -n, without the time stamp, so that the file is reproducible.
function(tarnel_gzip_file output_var source)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9 -n -c ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${name}")
  add_custom_target(tarnel_gzip_${name} ALL DEPENDS ${output})
  add_dependencies(programs tarnel_gzip_${name})
  set(${output_var} ${output} PARENT_SCOPE)
endfunction()

set(TARNEL_PACKAGE_MAINTAINER "The Tarnel developers <tarnel@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnel)
set(CPACK_PACKAGE_VENDOR "The Tarnel developers")
set(CPACK_PACKAGE_CONTACT "${TARNEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "static site generator with its own markup and layout languages")
# Debian shows the description on 80 columns: every line below stays within 79 characters, since each is
# written out behind one space.
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnel turns a project directory into a web site of plain HTML files.
Pages are written in the Pellum markup language with a front matter in the
VKD configuration language, and are placed into layouts written in a small
template language. One command builds the whole site, and the result needs
no program on the server: any static web server can serve it.
.
A second program, tarnel-serve, previews the site from memory while it is
edited and reloads the browser after each change. A third, tarnel-lsp, is a
language server: editors show each failure of a build where it is, as you
type, and complete names from the project.
.
The package includes a starter site to copy and build.")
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

# Packages of the installed files (cpack -G DEB, cpack -G TGZ): the binary, the manual page,
# the shell completions and the licence, laid out as `cmake --install` lays them out. For
# Windows, cpack -G ZIP: the program, the licence, the README and the manual as text. The
# .deb follows Debian's policy on top (package_layout.cmake): the manual page compressed, the
# licence as a machine-readable copyright file, a changelog, the zsh completion in Debian's
# folder, and the lintian overrides with their reasons.
#
# The package version is the project's (project(VERSION) in CMakeLists.txt); the .deb adds the
# Debian revision 1, as for a package made outside Debian's archive.

set(QUARVEL_PACKAGE_MAINTAINER "The quarvel authors <maintainers@quarvel.invalid>"
    CACHE STRING "Name and mail address of whoever builds and answers for the .deb")

set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VENDOR "The quarvel authors")
set(CPACK_PACKAGE_CONTACT "${QUARVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print or open the GitHub address of a Git repository")
# Lines of at most 80 characters, as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION "quarvel prints the GitHub web address of the Git repository \
around the\ncurrent directory, or of the commit HEAD points to, or opens it in the web\n\
browser. It reads Git's files itself: it runs no git process and uses no\nnetwork.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
if(WIN32)
  # A .zip of one folder, quarvel-<version>-<processor>-windows, holding what install puts in.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "quarvel-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}-windows")
  # quarvel.exe goes in stripped (the install's strip step, CMAKE_STRIP of the cross toolchain):
  # the Linux packages keep the release's line tables for the backtraces of Debug reports, but
  # the package's Windows build renders none (QUARVEL_STACKTRACE is off in its preset), so there
  # they would be 7 MB nothing reads.
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_layout.cmake)
# Only CPACK_* variables reach CPackConfig.cmake, and through it the script above.
set(CPACK_QUARVEL_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_QUARVEL_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_QUARVEL_OVERRIDES ${CMAKE_SOURCE_DIR}/cmake/lintian-overrides)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# --open tries xdg-open and sensible-browser among other openers; it works without them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, sensible-utils")
# The dependencies are what the binary really links, as dpkg-shlibdeps finds them.
find_program(QUARVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUARVEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()

include(CPack)

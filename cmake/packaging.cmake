# Packages of the installed files (cpack -G DEB, cpack -G TGZ): the binary, the manual page,
# the shell completions and the licence, laid out as `cmake --install` lays them out.
#
# The package version is taken when cpack runs (package_version.cmake), from the commit the
# sources are at: 0+git<commit date as YYYYMMDD>.<short revision>, or 0~nogit outside a checkout
# (below every 0+git version).

set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VENDOR "The quarvel authors")
set(CPACK_PACKAGE_CONTACT "The quarvel authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Print or open the GitHub address of the current Git repository")
set(CPACK_PACKAGE_DESCRIPTION
    "quarvel prints the GitHub web address of the Git repository around the current directory, \
or of the commit HEAD points to, or opens it in the web browser. It reads Git's files itself. \
Licence: MIT.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package_version.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_layout.cmake)
# Only CPACK_* variables reach CPackConfig.cmake, and through it the script above.
set(CPACK_QUARVEL_SOURCE_DIR ${CMAKE_SOURCE_DIR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
# The dependencies are what the binary really links, as dpkg-shlibdeps finds them.
find_program(QUARVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUARVEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()

include(CPack)

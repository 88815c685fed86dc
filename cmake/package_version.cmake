# Run by cpack for each package: the version of the package from the commit the sources are at
# (see packaging.cmake).
# Not plain 0: CPack's DEB generator takes a version that reads as false for none at all.
set(CPACK_PACKAGE_VERSION 0~nogit)
find_program(QUARVEL_GIT git)
if(QUARVEL_GIT)
  execute_process(
    COMMAND "${QUARVEL_GIT}" -C "${CPACK_QUARVEL_SOURCE_DIR}" log -1 --format=%cd.%h
            --date=format:%Y%m%d --abbrev=7 HEAD
    OUTPUT_VARIABLE commit
    RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(status EQUAL 0 AND commit MATCHES "^[0-9]+\\.[0-9a-f]+$")
    set(CPACK_PACKAGE_VERSION "0+git${commit}")
  endif()
endif()
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")

# Run by cpack after staging the installed files, before packing them. The .deb is laid out
# as Debian's policy asks (lintian checks it):
# - the zsh completion in /usr/share/zsh/vendor-completions, where Debian's zsh looks for
#   packaged completions (its site-functions folder, /usr/local/share/zsh/site-functions, is
#   the administrator's own);
# - the manual page compressed with gzip -9n (no name or time stamp in the header, so the
#   package is reproducible);
# - /usr/share/doc/quarvel/copyright in Debian's machine-readable format, holding the licence,
#   instead of the LICENSE file;
# - /usr/share/doc/quarvel/changelog.Debian.gz, one entry for this version;
# - the lintian overrides, each with its reason (cmake/lintian-overrides).
# The .tar.gz keeps the layout of `cmake --install`.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

file(MAKE_DIRECTORY "${usr}/share/zsh/vendor-completions")
file(RENAME "${usr}/share/zsh/site-functions/_quarvel"
     "${usr}/share/zsh/vendor-completions/_quarvel")
file(REMOVE_RECURSE "${usr}/share/zsh/site-functions")

find_program(QUARVEL_GZIP gzip REQUIRED)
# gzip_9n FILE: replaces FILE by FILE.gz.
function(gzip_9n file)
  execute_process(COMMAND "${QUARVEL_GZIP}" -9n "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed: ${status}")
  endif()
endfunction()

gzip_9n("${usr}/share/man/man1/quarvel.1")

# The copyright file: the holder and year from the licence's copyright line, and its text.
file(READ "${CPACK_QUARVEL_LICENSE}" license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([0-9]+) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "${CPACK_QUARVEL_LICENSE}: no line 'Copyright (c) YEAR HOLDER'")
endif()
set(year "${CMAKE_MATCH_1}")
set(holder "${CMAKE_MATCH_2}")
string(STRIP "${CMAKE_MATCH_3}" terms)
# Continuation lines start with a space; an empty line is written as " .".
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(REMOVE "${doc}/LICENSE")
# Debian's name for the MIT licence in this wording is Expat.
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${year} ${holder}
License: Expat
 ${terms}
")

# The changelog's date: SOURCE_DATE_EPOCH when set (reproducible builds), else the commit the
# sources are at, else now. The names of days and months are spelled here, not by a locale.
set(epoch "")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_program(QUARVEL_GIT git)
  if(QUARVEL_GIT)
    execute_process(COMMAND "${QUARVEL_GIT}" -C "${CPACK_QUARVEL_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE status)
    if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(epoch "${commit_time}")
    endif()
  endif()
endif()
if(epoch STREQUAL "")
  string(TIMESTAMP epoch "%s" UTC)
endif()
# string(TIMESTAMP) takes its time from SOURCE_DATE_EPOCH.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
string(TIMESTAMP weekday "%w" UTC)
string(TIMESTAMP month "%m" UTC)
string(TIMESTAMP day_time "%d %Y %H:%M:%S" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
string(SUBSTRING "${day_time}" 0 2 day)
string(SUBSTRING "${day_time}" 3 -1 year_time)
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET weekdays ${weekday} weekday_name)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month_index "${month} - 1")
list(GET months ${month_index} month_name)
set(date "${weekday_name}, ${day} ${month_name} ${year_time} +0000")

file(WRITE "${doc}/changelog.Debian"
     "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium

  * Package of ${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION}, built from its sources.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
gzip_9n("${doc}/changelog.Debian")

file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
file(COPY_FILE "${CPACK_QUARVEL_OVERRIDES}" "${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")

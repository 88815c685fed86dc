# quarvel.exe under Wine in repositories made by the Linux git: each row makes a repository (or
# lays out its files as Git for Windows writes them), runs the program in a directory of it and
# compares what it prints with the address of the row's remote, and with --commit with the
# commit git itself names as HEAD. Wine shows the Linux root as drive Z:.
#
#   cmake -DQUARVEL=<quarvel.exe> -DWINE=<wine64> -DWINEPREFIX=<dir> -DWORK=<dir>
#         -DBACKTRACES=<0|1, whether it renders backtraces> -P repositories.cmake
cmake_minimum_required(VERSION 3.25)
find_program(GIT git REQUIRED)

set(root "${WORK}")
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${root}/home")

# git, and the program after it, in an environment of the test's own: its own home, no system
# configuration, nothing of the caller's repository.
set(ENV{HOME} "${root}/home")
set(ENV{GIT_CONFIG_NOSYSTEM} 1)
foreach(variable GIT_DIR GIT_WORK_TREE GIT_COMMON_DIR GIT_CONFIG_GLOBAL GIT_CONFIG_SYSTEM
                 GIT_CONFIG_PARAMETERS GIT_CONFIG_COUNT XDG_CONFIG_HOME GIT_CEILING_DIRECTORIES
                 GIT_DISCOVERY_ACROSS_FILESYSTEM)
  unset(ENV{${variable}})
endforeach()
set(ENV{GIT_AUTHOR_NAME} quarvel)
set(ENV{GIT_AUTHOR_EMAIL} quarvel@example.com)
set(ENV{GIT_COMMITTER_NAME} quarvel)
set(ENV{GIT_COMMITTER_EMAIL} quarvel@example.com)

function(git dir)
  execute_process(COMMAND "${GIT}" -C "${dir}" ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ${ARGN} in ${dir}: ${err}")
  endif()
  set(git_out "${out}" PARENT_SCOPE)
endfunction()

# A repository at `dir` with one commit and `url` as its origin.
function(make_repo dir url)
  file(MAKE_DIRECTORY "${dir}")
  git("${dir}" init -q -b main)
  git("${dir}" remote add origin "${url}")
  git("${dir}" commit -q --allow-empty -m first)
endfunction()

# The Windows name of a Linux path through drive Z:, with `\` (or `/` with SLASHES).
function(windows_path out path)
  cmake_parse_arguments(arg "SLASHES" "" "" ${ARGN})
  set(p "${path}")
  if(NOT arg_SLASHES)
    string(REPLACE "/" "\\" p "${path}")
  endif()
  set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()

set(failures "")
set(rows 0)
set(skipped 0)
set(batches 0)
# run_quarvel(<dir> [ARGS args...] [ENV name=value...] [UNSET name...]
#             [WINDOWS_ENV name=value...])
# Runs the program in `dir`, setting `status` and `out` (carriage returns removed). ENV and
# UNSET change the environment Wine starts from; Wine keeps HOME, and the variables it sets
# itself (USERPROFILE, HOMEDRIVE, HOMEPATH), to itself, so WINDOWS_ENV sets (or with an empty
# value, unsets) variables inside, through a batch file run by Wine's cmd.
function(run_quarvel dir)
  cmake_parse_arguments(arg "" "" "ARGS;ENV;UNSET;WINDOWS_ENV" ${ARGN})
  set(command "${CMAKE_COMMAND}" -E env)
  foreach(variable IN LISTS arg_UNSET)
    list(APPEND command --unset=${variable})
  endforeach()
  list(APPEND command "WINEPREFIX=${WINEPREFIX}" WINEDEBUG=-all ${arg_ENV} "${WINE}")
  if(arg_WINDOWS_ENV)
    math(EXPR n "${batches} + 1")
    set(batches ${n} PARENT_SCOPE)
    set(batch "${root}/run-${n}.cmd")
    set(text "@echo off\r\n")
    foreach(assignment IN LISTS arg_WINDOWS_ENV)
      string(APPEND text "set \"${assignment}\"\r\n")
    endforeach()
    windows_path(exe "${QUARVEL}")
    string(APPEND text "${exe} ${arg_ARGS}\r\n")
    file(WRITE "${batch}" "${text}")
    windows_path(batch_path "${batch}")
    list(APPEND command cmd /c "${batch_path}")
  else()
    list(APPEND command "${QUARVEL}" ${arg_ARGS})
  endif()
  execute_process(COMMAND ${command} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\r" "" out "${out}")
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# check(<row> <dir> <expected> [FAILS] [the options of run_quarvel])
# Runs the program in `dir`; it must print `expected` and succeed, or with FAILS fail.
function(check row dir expected)
  cmake_parse_arguments(arg "FAILS" "" "" ${ARGN})
  run_quarvel("${dir}" ${arg_UNPARSED_ARGUMENTS})
  set(batches ${batches} PARENT_SCOPE)
  if(arg_FAILS)
    set(ok FALSE)
    if(NOT status EQUAL 0)
      set(ok TRUE)
    endif()
  else()
    set(ok FALSE)
    if(status EQUAL 0 AND out STREQUAL expected)
      set(ok TRUE)
    endif()
  endif()
  math(EXPR n "${rows} + 1")
  set(rows ${n} PARENT_SCOPE)
  if(ok)
    message(STATUS "ok     ${row}")
  else()
    message(STATUS "FAILED ${row}: exit ${status}, printed '${out}' ${err}(expected '${expected}')")
    set(failures "${failures};${row}" PARENT_SCOPE)
  endif()
endfunction()

# A repository, from its top, from below, and its commit.
make_repo("${root}/plain" git@github.com:octo/plain.git)
git("${root}/plain" rev-parse HEAD)
set(head "${git_out}")
file(MAKE_DIRECTORY "${root}/plain/a/b")
check("top of the working tree" "${root}/plain" https://github.com/octo/plain)
check("a directory below" "${root}/plain/a/b" https://github.com/octo/plain)
check("HEAD's commit" "${root}/plain/a" https://github.com/octo/plain/commit/${head} ARGS --commit)
check("the Git directory itself" "${root}/plain/.git" https://github.com/octo/plain)

# A non-ASCII path, with a space.
set(unicode "${root}/répo 日本")
make_repo("${unicode}" https://github.com/octo/unicode.git)
file(MAKE_DIRECTORY "${unicode}/déjà")
check("non-ASCII path" "${unicode}/déjà" https://github.com/octo/unicode)

# A Git directory whose path is longer than the plain Windows form takes (MAX_PATH, 260), named
# by the `.git` file of a working tree (a process's current directory cannot be that long).
string(REPEAT "x" 100 long)
set(deep "${root}/${long}/${long}/${long}")
file(MAKE_DIRECTORY "${deep}")
git("${root}" init -q -b main --separate-git-dir "${deep}/deep.git" "${root}/deep")
git("${root}/deep" remote add origin https://github.com/octo/deep)
# Under Wine the row cannot pass: Wine's GetFinalPathNameByHandleW fails with ERROR_MORE_DATA
# past MAX_PATH (WindowsFs.RealPathLongerThanMaxPath skips for the same reason), so the real path
# of such a Git directory is not known. It is said, not passed over.
message(STATUS "SKIPPED Git directory at a path longer than MAX_PATH: Wine gives no final path "
               "past MAX_PATH")
math(EXPR skipped "${skipped} + 1")

# `.git` files: the Git directory elsewhere, named in Windows forms.
file(MAKE_DIRECTORY "${root}/store")
git("${root}" init -q -b main --separate-git-dir "${root}/store/sep.git" "${root}/sep")
git("${root}/sep" remote add origin https://github.com/octo/sep)
git("${root}/sep" commit -q --allow-empty -m first)
check(".git file as git writes it" "${root}/sep" https://github.com/octo/sep)
windows_path(backslashed "${root}/store/sep.git")
file(WRITE "${root}/sep/.git" "gitdir: ${backslashed}\n")
check(".git file naming Z:\\...\\sep.git" "${root}/sep" https://github.com/octo/sep)
windows_path(slashed "${root}/store/sep.git" SLASHES)
file(WRITE "${root}/sep/.git" "gitdir: ${slashed}\r\n")
check(".git file naming Z:/.../sep.git, CRLF" "${root}/sep" https://github.com/octo/sep)
file(WRITE "${root}/sep/.git" "gitdir: ..\\store\\sep.git\n")
check(".git file naming ..\\store\\sep.git" "${root}/sep" https://github.com/octo/sep)

# Linked worktrees: git's own files, then the forms Git for Windows writes (`C:/…`).
git("${root}/plain" worktree add -q "${root}/wt" -b wt)
check("linked worktree" "${root}/wt" https://github.com/octo/plain/commit/${head} ARGS --commit)
git("${root}/plain" worktree add -q "${root}/wt2" -b wt2)
windows_path(worktree_dir "${root}/plain/.git/worktrees/wt2" SLASHES)
file(WRITE "${root}/wt2/.git" "gitdir: ${worktree_dir}\n")
windows_path(common "${root}/plain/.git")
file(WRITE "${root}/plain/.git/worktrees/wt2/commondir" "${common}\n")
check("linked worktree, gitdir Z:/... and commondir Z:\\..." "${root}/wt2"
      https://github.com/octo/plain)

# A bare repository.
file(MAKE_DIRECTORY "${root}/bare.git")
git("${root}/bare.git" init -q --bare)
git("${root}/bare.git" remote add origin https://github.com/octo/bare.git)
check("bare repository" "${root}/bare.git" https://github.com/octo/bare)

# The system configuration of the Git for Windows installation on PATH: `<root>\etc\gitconfig`
# for `<root>\cmd\git.exe`.
file(WRITE "${root}/Git/cmd/git.exe" "")
file(WRITE "${root}/Git/etc/gitconfig" "[url \"https://github.com/\"]\n\tinsteadOf = corp:\n")
make_repo("${root}/system" corp:octo/system.git)
windows_path(git_cmd "${root}/Git/cmd")
check("system configuration of the Git on PATH" "${root}/system" https://github.com/octo/system
      ENV "WINEPATH=${git_cmd}" UNSET GIT_CONFIG_NOSYSTEM)
check("... not read with GIT_CONFIG_NOSYSTEM" "${root}/system" "" FAILS ENV "WINEPATH=${git_cmd}")
windows_path(system_file "${root}/Git/etc/gitconfig")
check("... named by GIT_CONFIG_SYSTEM" "${root}/system" https://github.com/octo/system
      ENV "GIT_CONFIG_SYSTEM=${system_file}" UNSET GIT_CONFIG_NOSYSTEM)

# The global configuration: under HOME, else (HOME unset) USERPROFILE.
file(WRITE "${root}/profile/.gitconfig" "[url \"https://github.com/\"]\n\tinsteadOf = mine:\n")
make_repo("${root}/global" mine:octo/global.git)
windows_path(profile "${root}/profile")
string(REPLACE "/" "\\" profile_path "${root}/profile")
check("global configuration under HOME=Z:\\..." "${root}/global" https://github.com/octo/global
      WINDOWS_ENV "HOME=${profile}")
check("global configuration under HOMEDRIVE and HOMEPATH, HOME unset" "${root}/global"
      https://github.com/octo/global WINDOWS_ENV "HOME=" "HOMEDRIVE=Z:" "HOMEPATH=${profile_path}")
check("global configuration under USERPROFILE, HOME and HOMEPATH unset" "${root}/global"
      https://github.com/octo/global WINDOWS_ENV "HOME=" "HOMEPATH=" "USERPROFILE=${profile}")
check("... not from USERPROFILE while HOMEDRIVE and HOMEPATH name a folder" "${root}/global" "" FAILS
      WINDOWS_ENV "USERPROFILE=${profile}")

# Conditional includes by the Git directory, with Windows paths.
file(WRITE "${root}/inc/inc.gitconfig" "[url \"https://github.com/\"]\n\tinsteadOf = inc:\n")
make_repo("${root}/inc/repo" inc:octo/inc.git)
windows_path(inc_dir "${root}/inc" SLASHES)
windows_path(inc_dir_backslashed "${root}/inc")
string(TOLOWER "${inc_dir}" inc_dir_lower)
# Each case: whether it includes, then the condition (`\` ends a path there: outcome first).
# A `\` in the pattern stays wildmatch's escape, as Git for Windows matches it: the last case,
# the folder in `\` form, includes nothing.
foreach(case "ok|gitdir:${inc_dir}/" "ok|gitdir/i:${inc_dir_lower}/" "no|gitdir:${inc_dir_lower}/"
        "ok|gitdir:${inc_dir}/**/.git" "no|gitdir:${inc_dir_backslashed}\\")
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} outcome)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${case}" ${start} -1 condition)
  string(REPLACE "\\" "\\\\" quoted "${condition}")
  file(WRITE "${root}/inc/home/.gitconfig"
       "[includeIf \"${quoted}\"]\n\tpath = ${inc_dir}/inc.gitconfig\n")
  windows_path(inc_home "${root}/inc/home")
  if(outcome STREQUAL "ok")
    check("includeIf \"${condition}\"" "${root}/inc/repo" https://github.com/octo/inc
          WINDOWS_ENV "HOME=${inc_home}")
  else()
    check("includeIf \"${condition}\" does not match" "${root}/inc/repo" "" FAILS
          WINDOWS_ENV "HOME=${inc_home}")
  endif()
endforeach()

# A repository at the root of a drive: drive R: made to show it, the program started there.
make_repo("${root}/drive" https://github.com/octo/drive.git)
file(MAKE_DIRECTORY "${root}/drive/sub")
file(CREATE_LINK "${root}/drive" "${WINEPREFIX}/dosdevices/r:" SYMBOLIC)
windows_path(quarvel_exe "${QUARVEL}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "WINEPREFIX=${WINEPREFIX}" WINEDEBUG=-all
                        "${WINE}" cmd /c "cd /d R:\\sub && ${quarvel_exe}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE "${WINEPREFIX}/dosdevices/r:")
string(REPLACE "\r" "" out "${out}")
math(EXPR rows "${rows} + 1")
if(status EQUAL 0 AND out STREQUAL "https://github.com/octo/drive")
  message(STATUS "ok     repository at the root of drive R:, from R:\\sub")
else()
  message(STATUS "FAILED repository at the root of drive R:: exit ${status}, printed '${out}' ${err}")
  list(APPEND failures "drive root")
endif()

# No repository on a drive: the search stops at its root with Git's message.
file(MAKE_DIRECTORY "${root}/bare-drive/sub")
file(CREATE_LINK "${root}/bare-drive" "${WINEPREFIX}/dosdevices/r:" SYMBOLIC)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "WINEPREFIX=${WINEPREFIX}" WINEDEBUG=-all
                        "${WINE}" cmd /c "cd /d R:\\sub && ${quarvel_exe}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE "${WINEPREFIX}/dosdevices/r:")
math(EXPR rows "${rows} + 1")
if(NOT status EQUAL 0 AND "${out}${err}" MATCHES "Could not find a git repository in")
  message(STATUS "ok     no repository on drive R:, from R:\\sub: the search stops at R:/")
else()
  message(STATUS "FAILED no repository on drive R:: exit ${status}, printed '${out}' ${err}")
  list(APPEND failures "no repository on a drive")
endif()

# An ssh host alias, resolved through the configuration under the home that the ssh of Git for
# Windows takes: HOME, else HOMEDRIVE and HOMEPATH, else USERPROFILE.
file(WRITE "${root}/sshhome/.ssh/config" "Host gh-alias\n\tHostName github.com\n")
make_repo("${root}/alias" gh-alias:octo/alias.git)
windows_path(ssh_home "${root}/sshhome")
string(REPLACE "/" "\\" ssh_home_path "${root}/sshhome")
check("ssh alias from HOME's .ssh/config" "${root}/alias" https://github.com/octo/alias
      WINDOWS_ENV "HOME=${ssh_home}")
check("ssh alias from HOMEDRIVE and HOMEPATH, HOME unset" "${root}/alias"
      https://github.com/octo/alias WINDOWS_ENV "HOME=" "HOMEDRIVE=Z:" "HOMEPATH=${ssh_home_path}")
check("ssh alias from USERPROFILE, HOME and HOMEPATH unset" "${root}/alias"
      https://github.com/octo/alias WINDOWS_ENV "HOME=" "HOMEPATH=" "USERPROFILE=${ssh_home}")
check("... no alias under a home without it" "${root}/alias" "" FAILS WINDOWS_ENV "HOME=${profile}")

# ssh's system file: the ssh of Git for Windows reads its `/etc/ssh/ssh_config`, the
# `etc\ssh\ssh_config` of the installation whose git.exe is first on PATH, and takes the system
# file's relative Includes from that folder. No installation on PATH: none is read.
file(WRITE "${root}/Git/etc/ssh/ssh_config"
     "Include ssh_config.d/*.conf\nHost gh-system\n\tHostName github.com\n")
file(WRITE "${root}/Git/etc/ssh/ssh_config.d/work.conf" "Host gh-included\n\tHostName github.com\n")
make_repo("${root}/system-alias" gh-system:octo/system-alias.git)
make_repo("${root}/included-alias" gh-included:octo/included-alias.git)
check("ssh alias from the system file of the Git on PATH" "${root}/system-alias"
      https://github.com/octo/system-alias ENV "WINEPATH=${git_cmd}" WINDOWS_ENV "HOME=${profile}")
check("ssh alias from a file the system file includes" "${root}/included-alias"
      https://github.com/octo/included-alias ENV "WINEPATH=${git_cmd}"
      WINDOWS_ENV "HOME=${profile}")
check("... no system file without git.exe on PATH" "${root}/system-alias" "" FAILS
      WINDOWS_ENV "HOME=${profile}")

# The report of a failed run at Debug level: the message, then the program's own frames, each
# with its place in ./src/, laid out as on Linux; QUARVEL_BACKTRACE=0 leaves the full rendering.
make_repo("${root}/no-remote" https://github.com/octo/no-remote.git)
git("${root}/no-remote" remote remove origin)
set(message "Failed to query default remote")
if(BACKTRACES)
  run_quarvel("${root}/no-remote" ENV DEBUG=1)
  set(problems "")
  if(status EQUAL 0 OR NOT out MATCHES "^${message}\n")
    list(APPEND problems "not the failure expected")
  endif()
  set(frame "\n  lib_cli::GitHubRepo::discover()\n    at ./src/lib_cli/src/lib/github.cpp:")
  string(FIND "${out}" "${frame}" discover)
  if(discover EQUAL -1)
    list(APPEND problems "no frame of GitHubRepo::discover in github.cpp")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  list(POP_FRONT lines)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^  " OR (line MATCHES "^    at " AND NOT line MATCHES "^    at ./src/"))
      list(APPEND problems "a line out of the layout: '${line}'")
    endif()
  endforeach()
  math(EXPR rows "${rows} + 1")
  if(problems)
    list(JOIN problems "; " problems)
    message(STATUS "FAILED Debug report with the program's frames: ${problems}: exit ${status}, "
                   "printed '${out}' ${err}")
    list(APPEND failures "Debug report")
  else()
    message(STATUS "ok     Debug report with the program's frames")
  endif()
else()
  message(STATUS "SKIPPED Debug report with the program's frames: built without libbacktrace")
  math(EXPR skipped "${skipped} + 1")
endif()
run_quarvel("${root}/no-remote" ENV DEBUG=1 QUARVEL_BACKTRACE=0)
math(EXPR rows "${rows} + 1")
if(NOT status EQUAL 0 AND out STREQUAL "${message}\n${message}")
  message(STATUS "ok     ... the full rendering with QUARVEL_BACKTRACE=0")
else()
  message(STATUS "FAILED ... the full rendering with QUARVEL_BACKTRACE=0: exit ${status}, "
                 "printed '${out}' ${err}")
  list(APPEND failures "Debug report without backtrace")
endif()

list(REMOVE_ITEM failures "")
list(LENGTH failures failed)
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} of ${rows} rows failed: ${failures}")
endif()
message(STATUS "all ${rows} rows passed, ${skipped} skipped")
file(REMOVE_RECURSE "${root}")

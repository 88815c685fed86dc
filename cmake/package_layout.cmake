# Run by cpack after staging the installed files, before packing them. Debian's zsh looks for
# packaged completions in /usr/share/zsh/vendor-completions (its site-functions folder is
# /usr/local/share/zsh/site-functions, for the administrator's own), so the .deb moves the
# zsh completion there.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/zsh")
  file(MAKE_DIRECTORY "${root}/vendor-completions")
  file(RENAME "${root}/site-functions/_quarvel" "${root}/vendor-completions/_quarvel")
  file(REMOVE_RECURSE "${root}/site-functions")
endif()

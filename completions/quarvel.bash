# bash completion for quarvel. The command takes options only, so every word is completed from
# the options of `quarvel --help`.
_quarvel() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=($(compgen -W '-o --open -c --commit -q --quiet -h --help -V --version' -- "$cur"))
}
complete -F _quarvel quarvel

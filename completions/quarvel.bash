# bash completion for quarvel. The command takes options only, so every word is completed from
# the options of `quarvel --help`; each option may be given once, so an option already on the
# command line (in either spelling, or as a letter of a cluster such as -oc) is not offered.
_quarvel() {
  local cur=${COMP_WORDS[COMP_CWORD]} given=' ' word i j option offered=''
  for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
    ((i == COMP_CWORD)) && continue
    word=${COMP_WORDS[i]}
    case $word in
      --?*) given+="${word%%=*} " ;;
      -?*) for ((j = 1; j < ${#word}; j++)); do given+="-${word:j:1} "; done ;;
    esac
  done
  for option in o:open c:commit q:quiet h:help V:version; do
    [[ $given == *" -${option%%:*} "* || $given == *" --${option#*:} "* ]] && continue
    offered+=" -${option%%:*} --${option#*:}"
  done
  COMPREPLY=($(compgen -W "$offered" -- "$cur"))
}
complete -F _quarvel quarvel

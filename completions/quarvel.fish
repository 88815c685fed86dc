# fish completion for quarvel: the options of `quarvel --help`; it takes no other arguments.
# Each option may be given once: one already on the command line is not offered again.
complete -c quarvel -f
complete -c quarvel -s o -l open -d 'Open in browser' -n 'not __fish_seen_argument -s o -l open'
complete -c quarvel -s c -l commit -d "Output current commit's URL" \
    -n 'not __fish_seen_argument -s c -l commit'
complete -c quarvel -s q -l quiet -d 'Quiet output (warnings and errors only)' \
    -n 'not __fish_seen_argument -s q -l quiet'
complete -c quarvel -s h -l help -d 'Print help' -n 'not __fish_seen_argument -s h -l help'
complete -c quarvel -s V -l version -d 'Print version' -n 'not __fish_seen_argument -s V -l version'

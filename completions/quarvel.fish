# fish completion for quarvel: the options of `quarvel --help`; it takes no other arguments.
complete -c quarvel -f
complete -c quarvel -s o -l open -d 'Open in browser'
complete -c quarvel -s c -l commit -d "Output current commit's URL"
complete -c quarvel -s q -l quiet -d 'Quiet output (warnings and errors only)'
complete -c quarvel -s h -l help -d 'Print help'
complete -c quarvel -s V -l version -d 'Print version'

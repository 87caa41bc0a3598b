# bash completion for ostrevan-cli. Its words come from the program itself
# (ostrevan-cli --complete WHAT), so new commands, options, effects and file
# types complete without a change here.

# The word being completed without the quote it may have been opened with.
_ostrevan_cli_unquoted()
{
    local word=$1
    case $word in
        \"*) word=${word#\"} ;;
        \'*) word=${word#\'} ;;
    esac
    printf '%s' "${word//\\/}"
}

# COMPREPLY from the lines the program gives, those that start with the
# word, each quoted for the command line: effect names hold spaces and <>.
_ostrevan_cli_lines()
{
    local program=$1 prefix=$2 line
    shift 2
    COMPREPLY=()
    while IFS= read -r line; do
        [[ -n $line && $line == "$prefix"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
    done < <("$program" --complete "$@" 2>/dev/null)
}

_ostrevan_cli()
{
    local program=${COMP_WORDS[0]}
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=
    ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
    program=${program/#\~/$HOME}

    if ((COMP_CWORD == 1)); then
        _ostrevan_cli_lines "$program" "$current" commands
        return
    fi
    local command=${COMP_WORDS[1]}
    case $previous in
        --effect)
            _ostrevan_cli_lines "$program" "$(_ostrevan_cli_unquoted "$current")" effects
            return ;;
        --type | --input-type)
            _ostrevan_cli_lines "$program" "$(_ostrevan_cli_unquoted "$current")" types
            return ;;
        --out)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$current")
            return ;;
    esac
    if [[ $current == -* ]]; then
        _ostrevan_cli_lines "$program" "$current" options "$command"
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$current")
}

complete -F _ostrevan_cli ostrevan-cli

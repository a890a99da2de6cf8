# bash completion for pelorin-ctl                                -*- shell-script -*-

_pelorin_ctl()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands='tabs search activate browsers bridge hotkey match rank script favicon profiles help'
    local browsers='safari chrome chromium arc brave edge vivaldi opera firefox'
    local bridged='chrome chromium arc brave edge vivaldi opera firefox'

    # The command is the first word after the program that is not an option; the word after it
    # is the action of the commands that take one.
    local i command='' action='' positional=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --browser | --data-dir | --tabs | --simulate | --out | --windows | --combo | --count)
            ((i++))
            ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=${COMP_WORDS[i]}
            else
                [[ -z $action ]] && action=${COMP_WORDS[i]}
                ((positional++))
            fi
            ;;
        esac
    done

    case $prev in
    --browser)
        if [[ $command == bridge ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$bridged" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$browsers" -- "$cur")
        fi
        return
        ;;
    --data-dir)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --tabs | --simulate | --out | --windows)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    --combo | --count)
        return
        ;;
    esac

    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$commands --verbose --help" -- "$cur")
        return
    fi

    local options='--json' words=''
    case $command in
    bridge)
        options='--browser --data-dir --json'
        ((positional == 0)) && words='install uninstall status'
        ;;
    hotkey)
        ((positional == 0)) && words='describe listen forget'
        case $action in
        listen) options='--combo --count' ;;
        esac
        ;;
    tabs | search) options='--recent --json' ;;
    rank) options='--tabs --json' ;;
    script)
        options='--simulate --json'
        if [[ $cur != -* ]] && ((positional == 0)); then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
        fi
        ;;
    favicon) options='--browser --out --json' ;;
    profiles) options='--windows --json' ;;
    help) return ;;
    esac
    if [[ -n $words && $cur != -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    fi
}
complete -F _pelorin_ctl pelorin-ctl

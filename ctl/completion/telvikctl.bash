# bash completion for telvikctl: subcommands, options, device names and effects (asked of
# telvikctl itself, so they are those of the running TELVIK or of the emulated devices).
_telvikctl() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local subs="list show dpi rate mode lighting advanced reset keymap profile macro upgrade music help"
    local i sub="" demo="" words=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --demo) demo=--demo ;;
            --levels|--usb|--wireless|--mode|--brightness|--speed|--colour|--color|--direction|--name|--gain|--smooth)
                ((i++)) ;;
            -*) ;;
            *) if [[ -z $sub ]]; then sub=${COMP_WORDS[i]}; else words+=("${COMP_WORDS[i]}"); fi ;;
        esac
    done
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local IFS=$'\n'
    _telvikctl_words() { COMPREPLY=($(compgen -W "$1" -- "$cur")); }
    _telvikctl_quoted() {
        local w
        COMPREPLY=()
        while IFS= read -r w; do
            [[ $w == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$w")")
        done <<<"$1"
    }
    _telvikctl_devices() { _telvikctl_words "$(telvikctl $demo __complete devices 2>/dev/null)"; }
    case $prev in
        --usb|--wireless) _telvikctl_words $'125\n250\n500\n1000'; return ;;
        --colour|--color) _telvikctl_words $'red\ngreen\nblue\npink\nyellow\ncyan\nwhite\nrainbow'; return ;;
        --brightness|--speed) _telvikctl_words $'0\n1\n2\n3\n4'; return ;;
        --direction) _telvikctl_words $'0\n1'; return ;;
        --levels|--mode|--name|--gain|--smooth) return ;;
    esac
    if [[ -z $sub ]]; then
        _telvikctl_words "${subs// /$'\n'}"$'\n--demo\n--json\n--help\n--version'
        return
    fi
    local n=${#words[@]}
    case $sub in
        help) ((n == 0)) && _telvikctl_words "${subs// /$'\n'}" ;;
        list) _telvikctl_words "--json" ;;
        show) ((n == 0)) && _telvikctl_devices || _telvikctl_words "--json" ;;
        dpi) ((n == 0)) && _telvikctl_devices || _telvikctl_words "--levels" ;;
        rate) ((n == 0)) && _telvikctl_devices || _telvikctl_words $'--usb\n--wireless\n--mode' ;;
        mode) ((n == 0)) && _telvikctl_devices || _telvikctl_words $'1\n2\n3\n4' ;;
        reset) ((n == 0)) && _telvikctl_devices ;;
        upgrade) ((n == 0)) && _telvikctl_devices || _telvikctl_words "--yes" ;;
        lighting)
            if ((n == 0)); then _telvikctl_devices
            elif ((n == 1)); then _telvikctl_quoted "$(telvikctl $demo __complete effects "${words[0]}" 2>/dev/null)"
            else _telvikctl_words $'--brightness\n--speed\n--colour\n--direction'; fi ;;
        music)
            if ((n == 0)); then _telvikctl_devices
            elif ((n == 1)); then _telvikctl_quoted "off"$'\n'"$(telvikctl $demo __complete effects "${words[0]}" music 2>/dev/null)"
            else _telvikctl_words $'--gain\n--smooth'; fi ;;
        advanced)
            if ((n == 0)); then _telvikctl_devices
            else
                compopt -o nospace 2>/dev/null
                _telvikctl_words $'WLPrimarySleep=\nWLDeepSleep=\nBLEPrimarySleep=\nBLEDeepSleep=\nSilentAltitude=\nUltraLowDelay=\nUltraLowPower=\nRippleControl=\nMoveWakeUp='
            fi ;;
        keymap)
            if ((n == 0)); then _telvikctl_devices
            elif ((n == 1)); then _telvikctl_words "apply"
            else COMPREPLY=($(compgen -f -X '!*.kpf' -- "$cur") $(compgen -d -- "$cur")); fi ;;
        profile)
            if ((n == 0)); then _telvikctl_words $'export\nimport'
            elif ((n == 1)); then _telvikctl_devices
            else COMPREPLY=($(compgen -f -- "$cur")); fi ;;
        macro)
            if ((n == 0)); then _telvikctl_words $'list\nshow\nimport\nexport\ndelete'
            elif [[ ${words[0]} == import && n -eq 2 ]] || [[ ${words[0]} == export && n -eq 3 ]]; then
                COMPREPLY=($(compgen -f -- "$cur"))
            elif ((n == 1)); then _telvikctl_quoted "$(telvikctl $demo macro list 2>/dev/null)"
            fi ;;
    esac
}
complete -F _telvikctl telvikctl

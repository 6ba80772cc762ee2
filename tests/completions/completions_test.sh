#!/bin/bash
# The bash completions of completions/: each case completes a command line as bash would
# on a Tab at its end and compares the words offered.
#
#   tests/completions/completions_test.sh   (run by ctest)
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
source /usr/share/bash-completion/bash_completion || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '127.0.0.5 swtest-a\n127.0.0.6 swtest-b\n' >"$work/hosts"
HOSTFILE=$work/hosts            # the host names bash's host completion knows
COMP_KNOWN_HOSTS_WITH_HOSTFILE=1
touch "$work/kx-4.2.s3" "$work/pxwc.s19"
mkdir "$work/images"

failures=0

# The words offered for the command line $1 (its last word is the one being completed),
# sorted, on one line.
offered() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    local program=${COMP_WORDS[0]}
    source "$top/completions/$program"
    local compspec function
    compspec=$(complete -p "$program")
    if [[ $compspec == *" -F "* ]]; then
        function=${compspec#* -F }
        function=${function%% *}
        "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    else
        COMPREPLY=($(eval "compgen ${compspec#complete } -- \"\${COMP_WORDS[COMP_CWORD]}\"" |
            sed "s/ $program\$//"))
    fi
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
    local line=$1 want=$2 got
    got=$(cd "$work" && offered "$line")
    if [[ $got != "$want" ]]; then
        printf 'FAIL: "%s<TAB>"\n  offered: %s\n  wanted:  %s\n' "$line" "$got" "$want"
        failures=$((failures + 1))
    fi
}

gets='-get-active-ethernet-port -get-ethernet-address -get-extended-values'
gets="$gets -get-jw-packet-counts -get-packet-counts -get-uptime -get-version-string"
expect 'swdiag -get-' "$gets"
expect 'swdiag swtest-a -get-' "$gets"
expect 'swdiag swtest-a -get-uptime -s' '-serial-test -set-active-ethernet-port -set-web-password -start-update -stop-update'
expect 'swdiag swt' 'swtest-a swtest-b'
expect 'swdiag swtest-a -disable ' 'flash tSnmpd test ucflash'
expect 'swdiag swtest-a -test-link ' ''
expect 'swdiag swtest-a -set-web-password admin ' ''
expect 'hwaddrs swtest-a swt' 'swtest-a swtest-b'
expect 'crctally swt' 'swtest-a swtest-b'
expect 'swzero swt' 'swtest-a swtest-b'
expect 'swscan ' ''
expect 'addrlookup ' ''
expect 'flashburn swt' 'swtest-a swtest-b'
expect 'flashburn swtest-a k' 'kx-4.2.s3'
expect 'flashburn swtest-a kx-4.2.s3 ' ''
expect 'mcuburn swtest-a 3 p' 'pxwc.s19'
expect 'mcuburn swtest-a ' ''
expect 'pagefetch swt' 'swtest-a swtest-b'
expect 'mockstatus swt' 'swtest-a swtest-b'
expect 'mcupoke swt' 'swtest-a swtest-b'
expect 'alertfwd swt' 'swtest-a swtest-b'
expect 'alertfwd nms 162 0x8000 0 -' '-v'
expect 'alertfwd nms 162 0x8000 0 -v swt' 'swtest-a swtest-b'
expect 'routealarm nms 162 -' '-v'
expect 'routealarm nms 162 -v swt' 'swtest-a swtest-b'
expect 'swsim --re' '--record'
expect 'swsim --record ' 'images'
expect 'swsim p' 'pxwc.s19'
expect 'kxexporter --pro' '--probe.concurrency= --probe.timeout='
expect 'kxexporter --probe.timeout 5 --' '--discovery.interval= --help --notify= --probe.concurrency= --probe.timeout= --targets.allow= --version --web.listen-address='
expect 'kxexporter --probe.timeout ' ''
expect 'kxexporter --notify=' ''

if [[ $failures -ne 0 ]]; then
    echo "$failures completion cases failed"
    exit 1
fi
echo "all completion cases passed"

#!/bin/sh
# pagefetch of one large page (50 MiB by default) from a simulated kx switch, beside curl
# fetching the same page from the same server in the same run: seconds and peak resident
# memory of each, and their ratio. pagefetch holds the whole reply, splits it into words
# and prints one per line; curl only stores the bytes. swsim keeps a generated page once
# made and sends it at loopback speed, so after one fetch to warm it up the server is not
# what is measured. The runs alternate between the two programs; the best and the median
# of each are shown, and the median processor time (user + system, which a machine busy
# with other work disturbs less than the wall clock). The script also checks that pagefetch printed exactly the words of
# the page curl received. Runs in a private network namespace; builds first if needed,
# and installs curl and GNU time when they are missing; every fetch is bounded to two
# minutes.
# Its last lines are the RESULT lines that bench/all collects (bench/common.sh).
#
#   bench/pagefetch.sh [megabytes [runs]]     (defaults: 50 MiB, 7 runs each)
set -eu
cd "$(dirname "$0")/.."
megabytes=${1:-50}
runs=${2:-7}
if [ "${KX_NETNS:-}" != isolated ]; then
    missing=""
    command -v curl >/dev/null 2>&1 || missing="$missing curl"
    [ -x /usr/bin/time ] || missing="$missing time"
    if [ -n "$missing" ]; then
        echo "installing$missing" >&2
        apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null
    fi
    scripts/build >/dev/null
    exec scripts/netns-run "$0" "$@"
fi
. bench/common.sh

bin=build/bin
work=$(mktemp -d)
trap 'kill $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
bytes=$((megabytes * 1048576))
printf 'switch 127.0.0.2 kx\npage-size /big %d\n' "$bytes" >"$work/scenario"
"$bin/swsim" "$work/scenario" >"$work/sim.log" &
sim=$!
for _ in $(seq 50); do
    grep -q "swsim ready" "$work/sim.log" && break
    sleep 0.2
done
timeout 120 curl -s -S -o /dev/null http://127.0.0.2/big  # swsim makes the page once

# run NAME COMMAND...: one timed run; appends "microseconds peak-KiB cpu-seconds" to
# $work/NAME, leaves the output in $work/NAME.out.
run() {
    name=$1
    shift
    started=$(date +%s%N)
    if ! /usr/bin/time -f '%M %U %S' -o "$work/time" timeout 120 "$@" >"$work/$name.out" \
        2>"$work/err"
    then
        echo "$name failed: $(tail -n 1 "$work/err" "$work/$name.out" | tr '\n' ' ')" >&2
        exit 1
    fi
    ended=$(date +%s%N)
    set -- $(cat "$work/time")
    echo "$(((ended - started) / 1000)) $1 $(awk "BEGIN { print $2 + $3 }")" >>"$work/$name"
}

i=0
while [ $i -lt "$runs" ]; do
    run pagefetch "$bin/pagefetch" 127.0.0.2 /big
    run curl curl -s -S -o /dev/stdout http://127.0.0.2/big
    i=$((i + 1))
done

# figures NAME: best and median seconds, median processor seconds, largest peak RSS (KiB).
figures() {
    cpu=$(sort -n -k 3 "$work/$1" | awk '{ c[NR] = $3 } END { print c[int((NR + 1) / 2)] }')
    sort -n "$work/$1" | awk -v cpu="$cpu" '{ t[NR] = $1; if ($2 > rss) rss = $2 }
        END { printf "%.3f %.3f %.2f %d\n", t[1] / 1e6, t[int((NR + 1) / 2)] / 1e6, cpu, rss }'
}
set -- $(figures pagefetch) $(figures curl)
echo "one page of $bytes bytes (plus its header) from swsim at 127.0.0.2/big, $runs runs each"
line='%-10s %8s %9s %10s %16s %12s\n'
printf "$line" program 'best s' 'median s' 'median cpu' 'peak RSS (KiB)' 'bytes out'
printf "$line" pagefetch "$1" "$2" "$3" "$4" "$(wc -c <"$work/pagefetch.out")"
printf "$line" curl "$5" "$6" "$7" "$8" "$(wc -c <"$work/curl.out")"
awk -v pb="$1" -v pm="$2" -v cb="$5" -v cm="$6" -v rss="$4" -v bytes="$bytes" 'BEGIN {
    printf "pagefetch / curl: %.2f (best), %.2f (median)\n", pb / cb, pm / cm
    printf "pagefetch peak RSS / page size: %.2f\n", rss * 1024 / bytes }'

# pagefetch prints the seven words of the header, then the page's words one a line.
tr ' ' '\n' <"$work/curl.out" >"$work/words"
[ -z "$(tail -c 1 "$work/words")" ] || echo >>"$work/words"
if tail -n +8 "$work/pagefetch.out" | cmp -s - "$work/words"; then
    echo "output: pagefetch printed exactly the words of the page curl received"
else
    echo "output: pagefetch's words differ from the page curl received" >&2
    exit 1
fi
result "pagefetch of a $megabytes MiB page" "$2 s" "$6 s (curl)" \
    "$(awk "BEGIN { printf \"%.2fx\", $2 / $6 }")" "<= 1.5x curl's time, same output" \
    "$(yesIf "$2 / $6 <= 1.5")"

#!/bin/sh
# pagefetch of one large page (50 MB by default) from a simulated kx switch, beside curl
# fetching the same page in the same run: seconds and peak resident memory of each.
# pagefetch holds the whole reply, splits it into words and prints one per line; curl only
# stores the bytes. Runs in a private network namespace; builds first if needed; every
# fetch is bounded to two minutes.
#
#   bench/pagefetch.sh [megabytes]     (default 50)
set -eu
cd "$(dirname "$0")/.."
megabytes=${1:-50}
if [ "${KX_NETNS:-}" != isolated ]; then
    scripts/build >/dev/null
    exec scripts/netns-run "$0" "$@"
fi
if [ ! -x /usr/bin/time ]; then
    echo "bench/pagefetch.sh needs GNU time (/usr/bin/time, Debian package time)" >&2
    exit 1
fi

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

# measure NAME COMMAND...: one line of figures; the command's output goes to a file.
measure() {
    name=$1
    shift
    if /usr/bin/time -f '%e %M' -o "$work/time" timeout 120 "$@" >"$work/out" 2>"$work/err"; then
        set -- $(cat "$work/time")
        printf '%-10s %10s %16s %14s\n' "$name" "$1" "$2" "$(wc -c <"$work/out")"
    else
        printf '%-10s failed: %s\n' "$name" "$(tail -n 1 "$work/err" "$work/out" | tr '\n' ' ')"
    fi
}

echo "one page of $bytes bytes (plus its header) from swsim at 127.0.0.2/big"
printf '%-10s %10s %16s %14s\n' program seconds 'peak RSS (KiB)' 'bytes out'
measure pagefetch "$bin/pagefetch" 127.0.0.2 /big
if command -v curl >/dev/null 2>&1; then
    measure curl curl -s -S -o /dev/stdout http://127.0.0.2/big
else
    echo "curl        not installed (Debian package curl)"
fi

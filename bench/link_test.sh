#!/bin/sh
# Link-test throughput: swdiag -test-link against one simulated switch for message sizes
# of 20, 1000 and 8192 bytes, a few seconds each, ended by SIGINT as an operator would.
# Prints messages per second and megabits per second per size. Runs in a private network
# namespace; builds first if needed.
#
#   bench/link_test.sh [seconds per size]     (default 3)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-3}
if [ "${KX_NETNS:-}" != isolated ]; then
    scripts/build >/dev/null
    exec scripts/netns-run "$0" "$@"
fi

bin=build/bin
work=$(mktemp -d)
trap 'kill $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
"$bin/swsim" -s 127.0.0.2 >"$work/sim.log" &
sim=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do
    grep -q "swsim ready" "$work/sim.log" && break
    sleep 0.2
done

printf '%8s %12s %14s %10s\n' mtu messages messages/s Mbit/s
for mtu in 20 1000 8192; do
    start=$(date +%s.%N)
    "$bin/swdiag" 127.0.0.2 -test-link "$mtu" >"$work/out" &
    tool=$!
    sleep "$seconds"
    kill -INT $tool
    wait $tool || true
    end=$(date +%s.%N)
    received=$(awk '/received/ { print $1 }' "$work/out")
    awk -v n="${received:-0}" -v mtu="$mtu" -v t0="$start" -v t1="$end" 'BEGIN {
        t = t1 - t0; printf "%8d %12d %14.0f %10.2f\n", mtu, n, n / t, n * mtu * 8 / t / 1e6 }'
done

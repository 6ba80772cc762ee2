#!/bin/sh
# Link-test rate beside a known peer: for message sizes of 20, 1000 and 8192 bytes,
# swdiag -test-link against one simulated switch, and sockperf's TCP ping-pong against a
# sockperf server, the same number of seconds each, one after the other, in the same
# private network namespace (servers on 127.0.0.2 and 127.0.0.3). Prints messages per
# second of both and their ratio (swdiag / sockperf), per round and as the median of the
# rounds; the share of a CPU swsim took during its run (near 100 % it would be the
# bottleneck) and the CPU time per message of each server and client.
# Builds first if needed; installs sockperf when it is missing.
#
#   bench/link_test.sh [seconds per run [rounds]]     (defaults: 3 seconds, 3 rounds)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-3}
rounds=${2:-3}
if [ "${KX_NETNS:-}" != isolated ]; then
    scripts/build >/dev/null
    if ! command -v sockperf >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q sockperf >/dev/null
    fi
    exec scripts/netns-run "$0" "$@"
fi

bin=build/bin
work=$(mktemp -d)
sim= server=
trap 'kill $sim $server 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

# CPU ticks (user + system) a process has used so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now() { date +%s.%N; }
hz=$(getconf CLK_TCK)

waitFor() {  # waitFor FILE TEXT: at most 5 s
    for _ in $(seq 50); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "no '$2' in $1" >&2
    exit 1
}

"$bin/swsim" -s 127.0.0.2 >"$work/sim.log" &
sim=$!
sockperf server --tcp -i 127.0.0.3 -p 11111 >"$work/server.log" 2>&1 &
server=$!
waitFor "$work/sim.log" "swsim ready"
waitFor "$work/server.log" "to block on socket"

# ours MTU: one link test of $seconds, ended by SIGINT as an operator would. Prints
# "messages/s swsim-CPU% swsim-us/message swdiag-us/message".
ours() {
    serverBefore=$(ticks $sim)
    start=$(now)
    "$bin/swdiag" 127.0.0.2 -test-link "$1" >"$work/ours" &
    tool=$!
    sleep "$seconds"
    clientTicks=$(ticks $tool)
    kill -INT $tool
    wait $tool || true
    end=$(now)
    received=$(awk '/received/ { print $1 }' "$work/ours")
    awk -v n="${received:-0}" -v t0="$start" -v t1="$end" -v s0="$serverBefore" \
        -v s1="$(ticks $sim)" -v c="$clientTicks" -v hz="$hz" 'BEGIN {
        t = t1 - t0; n = n > 0 ? n : 1
        printf "%.0f %.0f %.1f %.1f\n", n / t, 100 * (s1 - s0) / hz / t,
            1e6 * (s1 - s0) / hz / n, 1e6 * c / hz / n }'
}

# theirs MTU: sockperf ping-pong of $seconds. Prints its rate over the run after its
# warm-up, and the CPU time per message of both sides over the whole run.
theirs() {
    serverBefore=$(ticks $server)
    /usr/bin/time -f "%U %S" -o "$work/time" \
        sockperf ping-pong --tcp -i 127.0.0.3 -p 11111 -m "$1" -t "$seconds" >"$work/theirs" 2>&1
    awk -v s0="$serverBefore" -v s1="$(ticks $server)" -v hz="$hz" -v cpu="$(cat "$work/time")" '
        function field(name,    i) {
            for (i = 1; i <= NF; i++)
                if (index($i, name "=") == 1)
                    return substr($i, length(name) + 2) + 0
        }
        /Total Run/ { total = field("ReceivedMessages") }
        /Valid Duration/ { run = field("RunTime"); n = field("ReceivedMessages") }
        END {
            split(cpu, c, " "); total = total > 0 ? total : 1
            printf "%.0f %.1f %.1f\n", (run > 0 ? n / run : 0), 1e6 * (s1 - s0) / hz / total,
                1e6 * (c[1] + c[2]) / total }' "$work/theirs"
}

printf '%6s %6s %12s %14s %6s %10s | %s\n' mtu round "swdiag msg/s" "sockperf msg/s" ratio \
    "swsim CPU" "CPU us per message: swsim swdiag  sockperf: server client"
for mtu in 20 1000 8192; do
    : >"$work/rows"
    for round in $(seq "$rounds"); do
        set -- $(ours "$mtu") $(theirs "$mtu")
        ratio=$(awk -v a="$1" -v b="$5" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
        printf '%6d %6d %12d %14d %6s %9d%% | %25s %6s %17s %6s\n' "$mtu" "$round" "$1" "$5" \
            "$ratio" "$2" "$3" "$4" "$6" "$7"
        echo "$1 $5" >>"$work/rows"
    done
    # The median round of each side, and the ratio of the medians.
    ourMedian=$(sort -n -k1,1 "$work/rows" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    theirMedian=$(sort -n -k2,2 "$work/rows" | awk '{ a[NR] = $2 } END { print a[int((NR + 1) / 2)] }')
    printf '%6d %6s %12d %14d %6s\n' "$mtu" median "$ourMedian" "$theirMedian" \
        "$(awk -v a="$ourMedian" -v b="$theirMedian" 'BEGIN { printf "%.2f", a / b }')"
done

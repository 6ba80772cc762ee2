#!/bin/sh
# Link-test rate beside a known peer, for message sizes of 20, 1000 and 8192 bytes, in one
# private network namespace, the same number of seconds per run:
#   swsim  swdiag -test-link against a simulated switch (swsim, 127.0.0.2);
#   echo   swdiag -test-link against link_echo (127.0.0.4), a peer that does nothing but
#          blocking reads and writes on the one connection, as sockperf's server does: the
#          figure of swdiag alone, without swsim's event loop;
#   sock   sockperf's TCP ping-pong against a sockperf server (127.0.0.3).
# The three take turns, in an order that rotates each round so that none always comes
# first. Prints messages per second of each run and the ratios to sockperf, then the median
# of the rounds; and the share of a CPU swsim took during its run (near 100 % it would be
# the bottleneck) and the CPU time per message of swsim, swdiag and sockperf's server and
# client. Builds first if needed; installs sockperf when it is missing.
#
#   bench/link_test.sh [seconds per run [rounds]]     (defaults: 3 seconds, 3 rounds)
#   PIN_CPU=0 bench/link_test.sh ...                  (every process on CPU 0)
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
sim= echoPeer= server=
trap 'kill $sim $echoPeer $server 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

# Runs a command, on CPU $PIN_CPU when that is set.
placed() {
    if [ -n "${PIN_CPU:-}" ]; then taskset -c "$PIN_CPU" "$@"; else "$@"; fi
}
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

placed "$bin/swsim" -s 127.0.0.2 >"$work/sim.log" &
sim=$!
placed build/bench/link_echo 127.0.0.4 >"$work/echo.log" &
echoPeer=$!
placed sockperf server --tcp -i 127.0.0.3 -p 11111 >"$work/server.log" 2>&1 &
server=$!
waitFor "$work/sim.log" "swsim ready"
waitFor "$work/echo.log" "link_echo ready"
waitFor "$work/server.log" "to block on socket"

# ours PEER-PID ADDRESS MTU: one link test of $seconds, ended by SIGINT as an operator
# would. Prints "messages/s peer-CPU% peer-us/message swdiag-us/message".
ours() {
    peerBefore=$(ticks "$1")
    start=$(now)
    placed "$bin/swdiag" "$2" -test-link "$3" >"$work/ours" &
    tool=$!
    sleep "$seconds"
    clientTicks=$(ticks $tool)
    kill -INT $tool
    wait $tool || true
    end=$(now)
    received=$(awk '/received/ { print $1 }' "$work/ours")
    awk -v n="${received:-0}" -v t0="$start" -v t1="$end" -v p0="$peerBefore" \
        -v p1="$(ticks "$1")" -v c="$clientTicks" -v hz="$hz" 'BEGIN {
        t = t1 - t0; n = n > 0 ? n : 1
        printf "%.0f %.0f %.1f %.1f\n", n / t, 100 * (p1 - p0) / hz / t,
            1e6 * (p1 - p0) / hz / n, 1e6 * c / hz / n }'
}

# theirs MTU: sockperf ping-pong of $seconds. Prints its rate over the run after its
# warm-up, and the CPU time per message of both sides over the whole run.
theirs() {
    serverBefore=$(ticks $server)
    placed /usr/bin/time -f "%U %S" -o "$work/time" \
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

# One run of the given kind (0 swsim, 1 echo, 2 sock), its figures into $work/run<kind>.
run() {
    case $1 in
    0) ours $sim 127.0.0.2 "$mtu" >"$work/run0" ;;
    1) ours $echoPeer 127.0.0.4 "$mtu" >"$work/run1" ;;
    2) theirs "$mtu" >"$work/run2" ;;
    esac
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "messages/s of swdiag against swsim and against link_echo, and of sockperf ping-pong;"
echo "CPU us per message of swsim, of swdiag (against swsim), of sockperf's server and client"
printf '%5s %5s %8s %8s %8s %10s %9s %6s | %6s %6s %7s %7s\n' mtu round swsim echo sock \
    swsim/sock echo/sock "swsim%" swsim swdiag "sock sr" "sock pp"
for mtu in 20 1000 8192; do
    : >"$work/rows"
    for round in $(seq "$rounds"); do
        for k in 0 1 2; do
            run $(((k + round) % 3))
        done
        set -- $(cat "$work/run0") $(cat "$work/run1") $(cat "$work/run2")
        printf '%5d %5d %8d %8d %8d %10s %9s %5d%% | %6s %6s %7s %7s\n' "$mtu" "$round" "$1" \
            "$5" "$9" "$(ratio "$1" "$9")" "$(ratio "$5" "$9")" "$2" "$3" "$4" "${10}" "${11}"
        echo "$1 $5 $9" >>"$work/rows"
    done
    bySwsim=$(awk '{ print $1 }' "$work/rows" | median)
    byEcho=$(awk '{ print $2 }' "$work/rows" | median)
    bySock=$(awk '{ print $3 }' "$work/rows" | median)
    printf '%5d %5s %8d %8d %8d %10s %9s\n' "$mtu" median "$bySwsim" "$byEcho" "$bySock" \
        "$(ratio "$bySwsim" "$bySock")" "$(ratio "$byEcho" "$bySock")"
done

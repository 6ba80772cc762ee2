#!/bin/sh
# Link-test rate beside a known peer, for message sizes of 20, 1000 and 8192 bytes, in one
# private network namespace, the same number of seconds per run:
#   swsim   swdiag -test-link against a simulated switch (swsim, 127.0.0.2): the goal's
#           figure;
#   echo    swdiag -test-link against link_echo (127.0.0.4), a peer that does nothing but
#           blocking reads and writes on the one connection, as sockperf's server does: the
#           figure of swdiag alone, without swsim's event loop;
#   sock    sockperf's TCP ping-pong against a sockperf server (127.0.0.3), which serves its
#           one connection with blocking reads: the goal's peer;
#   sock-e  the same against a sockperf server that waits in epoll (127.0.0.5) as swsim's
#           one event loop for all its switches does.
# The four take turns, in an order that rotates each round so that none always comes
# first. Prints messages per second of each run and the ratios to sockperf, then the median
# of the rounds; the share of a CPU swsim took during its run (near 100 % it would be the
# bottleneck) and the CPU time per message of swsim, swdiag and sockperf's server and
# client. Then, for each size, one short run of each pair under strace -c (too slow for
# the timed runs) gives the system calls per exchange of each side, by name: those made at
# least once per ten exchanges (the rest is setting up). Last, one RESULT line per size
# for bench/all. Builds what it runs; installs sockperf and strace when they are missing.
#
# A run of swdiag that ends within the second it began in counts as failed (swdiag's
# rule), with the rate 0: give runs of 2 seconds or more.
#
#   bench/link_test.sh [seconds per run [rounds]]     (defaults: 3 seconds, 3 rounds)
#   PIN_CPU=0 bench/link_test.sh ...                  (every process on CPU 0)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-3}
rounds=${2:-3}
if [ "${KX_NETNS:-}" != isolated ]; then
    [ -f build/CMakeCache.txt ] || scripts/build >/dev/null
    cmake --build build --target swsim swdiag link_echo >/dev/null
    missing=""
    for tool in sockperf strace; do
        command -v $tool >/dev/null 2>&1 || missing="$missing $tool"
    done
    if [ -n "$missing" ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y -q $missing >/dev/null 2>&1 ||
            { apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null; }
    fi
    exec scripts/netns-run "$0" "$@"
fi
. bench/common.sh

bin=build/bin
work=$(mktemp -d)
sim= echoPeer= server= epollServer= tracer=
trap 'kill $tracer $sim $echoPeer $server $epollServer 2>/dev/null; wait 2>/dev/null
      rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP PIPE  # so that the cleanup above runs

# The prefix that runs a command on CPU $PIN_CPU when that is set. A prefix, not a shell
# function, so that $! of a command started in the background is the command itself.
placed=${PIN_CPU:+taskset -c $PIN_CPU}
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

$placed "$bin/swsim" -s 127.0.0.2 >"$work/sim.log" &
sim=$!
$placed build/bench/link_echo 127.0.0.4 >"$work/echo.log" &
echoPeer=$!
$placed sockperf server --tcp -i 127.0.0.3 -p 11111 >"$work/server.log" 2>&1 &
server=$!
echo "T:127.0.0.5:11111" >"$work/epoll.feed"
$placed sockperf server -f "$work/epoll.feed" -F epoll >"$work/epoll.log" 2>&1 &
epollServer=$!
waitFor "$work/sim.log" "swsim ready"
waitFor "$work/echo.log" "link_echo ready"
waitFor "$work/server.log" "to block on socket"
waitFor "$work/epoll.log" "to block on socket"

# ours PEER-PID ADDRESS MTU: one link test of $seconds, ended by SIGINT as an operator
# would. Prints "messages/s peer-CPU% peer-us/message swdiag-us/message".
ours() {
    peerBefore=$(ticks "$1")
    start=$(now)
    $placed "$bin/swdiag" "$2" -test-link "$3" >"$work/ours" &
    tool=$!
    sleep "$seconds"
    clientTicks=$(ticks $tool)
    kill -INT $tool
    wait $tool || true
    end=$(now)
    received=$(awk '/received/ { print $1 }' "$work/ours")
    awk -v n="${received:-0}" -v t0="$start" -v t1="$end" -v p0="$peerBefore" \
        -v p1="$(ticks "$1")" -v c="$clientTicks" -v hz="$hz" 'BEGIN {
        t = t1 - t0; rate = n / t; n = n > 0 ? n : 1  # a failed test: rate 0
        printf "%.0f %.0f %.1f %.1f\n", rate, 100 * (p1 - p0) / hz / t,
            1e6 * (p1 - p0) / hz / n, 1e6 * c / hz / n }'
}

# sockperf's count of the messages its client received in the whole run (warm-up too).
totalReceived() { sed -n 's/.*Total Run.*ReceivedMessages=\([0-9]*\).*/\1/p' "$1"; }

# theirs SERVER-PID ADDRESS MTU: sockperf ping-pong of $seconds. Prints its rate over the
# run after its warm-up, and the CPU time per message of both sides over the whole run.
theirs() {
    serverBefore=$(ticks "$1")
    $placed /usr/bin/time -f "%U %S" -o "$work/time" \
        sockperf ping-pong --tcp -i "$2" -p 11111 -m "$3" -t "$seconds" >"$work/theirs" 2>&1
    awk -v s0="$serverBefore" -v s1="$(ticks "$1")" -v hz="$hz" -v cpu="$(cat "$work/time")" \
        -v total="$(totalReceived "$work/theirs")" '
        function field(name,    i) {
            for (i = 1; i <= NF; i++)
                if (index($i, name "=") == 1)
                    return substr($i, length(name) + 2) + 0
        }
        /Valid Duration/ { run = field("RunTime"); n = field("ReceivedMessages") }
        END {
            split(cpu, c, " "); total = total > 0 ? total : 1
            printf "%.0f %.1f %.1f\n", (run > 0 ? n / run : 0), 1e6 * (s1 - s0) / hz / total,
                1e6 * (c[1] + c[2]) / total }' "$work/theirs"
}

# One run of the given kind (0 swsim, 1 echo, 2 sock, 3 sock-e) into $work/run<kind>.
run() {
    case $1 in
    0) ours $sim 127.0.0.2 "$mtu" >"$work/run0" ;;
    1) ours $echoPeer 127.0.0.4 "$mtu" >"$work/run1" ;;
    2) theirs $server 127.0.0.3 "$mtu" >"$work/run2" ;;
    3) theirs $epollServer 127.0.0.5 "$mtu" >"$work/run3" ;;
    esac
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# attach PID FILE: counts the system calls of the running process PID into FILE with
# strace -c, until detach.
attach() {
    strace -c -f -o "$2" -p "$1" 2>"$work/tracer.log" &
    tracer=$!
    waitFor "$work/tracer.log" attached
}
detach() {
    kill -INT $tracer
    wait $tracer || true
    tracer=
}

# perExchange STRACE-FILE EXCHANGES: the system calls per exchange in strace -c's summary,
# counting those made at least once per ten exchanges: their sum, then each by name.
perExchange() {
    awk -v n="$2" '
        /^-/ || /^%/ || / total$/ { next }
        NF >= 5 && $4 >= n / 10 { sum += $4; list = list sprintf(" %s %.2f", $NF, $4 / n) }
        END { n = n > 0 ? n : 1; printf "%.2f (%s)\n", sum / n, substr(list, 2) }' "$1"
}

# countOurs PEER-PID ADDRESS: a second of swdiag -test-link $mtu under strace, the peer
# traced too. Prints "swdiag's calls per exchange|the peer's".
countOurs() {
    attach "$1" "$work/peer.trace"
    strace -c -f -o "$work/client.trace" "$bin/swdiag" "$2" -test-link "$mtu" >"$work/ours" &
    clientTracer=$!
    sleep 1
    kill -INT "$(pgrep -P $clientTracer)"
    wait $clientTracer || true
    detach
    n=$(awk '/received/ { print $1 }' "$work/ours")
    echo "$(perExchange "$work/client.trace" "$n")|$(perExchange "$work/peer.trace" "$n")"
}

# countTheirs ADDRESS SERVER-OPTION...: the same for a second of sockperf ping-pong
# against a sockperf server of its own started under strace (sockperf's epoll server ends
# on the interrupted wait that attaching to it causes), on ADDRESS, port 11111.
countTheirs() {
    address=$1
    shift
    strace -c -f -o "$work/peer.trace" sockperf server "$@" >"$work/counted.log" 2>&1 &
    tracer=$!
    waitFor "$work/counted.log" "to block on socket"
    strace -c -f -o "$work/client.trace" \
        sockperf ping-pong --tcp -i "$address" -p 11111 -m "$mtu" -t 1 >"$work/theirs" 2>&1
    kill -INT "$(pgrep -P $tracer)"
    wait $tracer || true
    tracer=
    n=$(totalReceived "$work/theirs")
    echo "$(perExchange "$work/client.trace" "$n")|$(perExchange "$work/peer.trace" "$n")"
}

# The system calls per exchange of each side at this size, into $work/calls<mtu>: one
# line per pair, "CLIENT CALLS (BY NAME), SERVER CALLS (BY NAME)". Each sockperf server
# of a count has an address of its own, so that none waits for the last one's port.
countCalls() {
    countOurs $sim 127.0.0.2 | sed 's/^/swdiag /; s/|/, swsim /' >"$work/calls$mtu"
    address=127.0.$((mtu / 256 + 10)).$((mtu % 256 + 1))
    countTheirs $address --tcp -i $address -p 11111 |
        sed 's/^/sockperf client /; s/|/, server /' >>"$work/calls$mtu"
    address=127.0.$((mtu / 256 + 50)).$((mtu % 256 + 1))
    echo "T:$address:11111" >"$work/counted.feed"
    countTheirs $address -f "$work/counted.feed" -F epoll |
        sed 's/^/sockperf client /; s/|/, epoll server /' >>"$work/calls$mtu"
}

echo "messages/s of swdiag against swsim and against link_echo, and of sockperf ping-pong"
echo "against its server and its epoll server; CPU us per message of swsim, of swdiag"
echo "(against swsim), of sockperf's server and client (against the server)"
line='%5s %5s %8s %8s %8s %8s %10s %9s %6s | %6s %6s %7s %7s\n'
printf "$line" mtu round swsim echo sock sock-e swsim/sock echo/sock "swsim%" swsim swdiag \
    "sock sr" "sock pp"
: >"$work/results"
for mtu in 20 1000 8192; do
    : >"$work/rows"
    for round in $(seq "$rounds"); do
        for k in 0 1 2 3; do
            run $(((k + round) % 4))
        done
        set -- $(cat "$work/run0" "$work/run1" "$work/run2" "$work/run3")
        printf "$line" "$mtu" "$round" "$1" "$5" "$9" "${12}" "$(ratio "$1" "$9")" \
            "$(ratio "$5" "$9")" "$2%" "$3" "$4" "${10}" "${11}"
        echo "$1 $5 $9 ${12}" >>"$work/rows"
    done
    for column in 1 2 3 4; do
        awk -v c=$column '{ print $c }' "$work/rows" | median >"$work/median$column"
    done
    set -- $(cat "$work/median1" "$work/median2" "$work/median3" "$work/median4")
    printf "$line" "$mtu" median "$1" "$2" "$3" "$4" "$(ratio "$1" "$3")" "$(ratio "$2" "$3")" \
        "" "" "" "" ""
    echo "$mtu $1 $3 $2 $4" >>"$work/results"
    countCalls
    echo "system calls per exchange at $mtu bytes:"
    sed 's/^/    /' "$work/calls$mtu"
done

while read -r mtu bySwsim bySock byEcho bySockEpoll; do
    result "swdiag -test-link $mtu B vs swsim" "$bySwsim/s" "$bySock/s" \
        "$(ratio "$bySwsim" "$bySock")x" ">= 1.0x" "$(yesIf "$bySwsim >= $bySock")"
done <"$work/results"
# Each side against its like: swdiag with a blocking echo server beside sockperf with its
# blocking server, and swdiag with swsim (one epoll loop) beside sockperf with its epoll
# server.
while read -r mtu bySwsim bySock byEcho bySockEpoll; do
    note "link test $mtu B, like against like: swdiag+link_echo $byEcho/s, sockperf+server $bySock/s ($(ratio "$byEcho" "$bySock")x); swdiag+swsim $bySwsim/s, sockperf+epoll server $bySockEpoll/s ($(ratio "$bySwsim" "$bySockEpoll")x)"
done <"$work/results"
# The totals alone: "swdiag 2.00, swsim 3.00; sockperf client 2.00, server 2.00; ...".
for mtu in 20 1000 8192; do
    note "link test $mtu B, system calls per exchange: $(sed 's/ ([^)]*)//g' "$work/calls$mtu" |
        paste -sd';' | sed 's/;/; /g')"
done

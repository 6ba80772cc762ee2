#!/bin/sh
# alertfwd beside socat's UDP relay, under the same offered load in the same run: RATE
# 32-byte notifications a second for SECONDS, then a burst of BURST at once, each sent by
# bench/udpsend to the relay's port and counted by bench/udpcount at the monitoring port.
# The same load sent straight into the counter first shows that neither end is the
# bottleneck. Then a burst of BURST from one simulated switch, through alertfwd and to
# swdiag -notify (whose printed lines are counted). Prints per load and relay the
# datagrams sent, received, lost and out of order, and alertfwd's figures beside socat's.
# Runs inside the isolated test bed; everything is bounded and stopped. Installs socat
# when it is missing.
# Its last lines are the RESULT lines that bench/all collects (bench/common.sh).
#
#   bench/alertfwd.sh [rate [seconds [burst]]]      (defaults: 100000, 1, 10000)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${KX_NETNS:-}" != isolated ]; then
    if ! command -v socat >/dev/null 2>&1; then
        apt-get install -y -q socat >/dev/null || { apt-get update -q && apt-get install -y -q socat; }
    fi
    exec "$top/scripts/netns-run" "$0" "$@"
fi
. "$top/bench/common.sh"
rate=${1:-100000}
seconds=${2:-1}
burst=${3:-10000}
bin=$top/build/bin
bench=$top/build/bench
relay_out=39990 socat_in=39991 socat_out=39992 direct=39993
work=$(mktemp -d)
sim= relay= socat= listener=
trap 'kill $listener $socat $relay $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP PIPE  # so that the cleanup above runs

# await_line FILE PATTERN: waits (at most 5 s) until FILE holds a line matching PATTERN.
await_line() {
    for i in $(seq 500); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.01; done
    echo "$0: no '$2' in $1" >&2
    exit 1
}

# await_bound PORT: waits (at most 2 s) until a UDP socket is bound to PORT.
await_bound() {
    for i in $(seq 200); do ss -Huln "sport = :$1" | grep -q . && return 0; sleep 0.01; done
    echo "$0: nothing bound to UDP port $1" >&2
    exit 1
}

# row LOAD RELAY SENT RECEIVED OUT_OF_ORDER: one line of the table.
row() {
    awk -v load="$1" -v relay="$2" -v sent="$3" -v received="$4" -v order="$5" 'BEGIN {
        printf "%-30s %-15s %9d %9d %9d %8.2f %12s\n", load, relay, sent, received,
            sent - received, (sent > 0 ? 100 * (sent - received) / sent : 0), order }'
}

# measure LOAD RELAY IN OUT COUNT RATE: udpsend sends COUNT datagrams at RATE to port IN,
# udpcount counts them at port OUT; prints the row and keeps what was received in $got.
measure() {
    "$bench/udpcount" "$4" "$5" 1000 10000 >"$work/count.out" &
    counter=$!
    await_bound "$4"
    "$bench/udpsend" "$3" "$5" "$6" >"$work/send.out"
    wait $counter
    set -- "$1" "$2" "$(cut -d' ' -f2 "$work/send.out")" $(cat "$work/count.out")
    got=$5
    row "$1" "$2" "$3" "$5" "${13}"
}

# compare LOAD COUNT RATE: the same load straight into the counter, through alertfwd and
# through socat; then alertfwd's delivery beside socat's.
compare() {
    measure "$1" direct $direct $direct "$2" "$3"
    measure "$1" alertfwd "$relay_in" $relay_out "$2" "$3"
    ours=$got
    measure "$1" socat $socat_in $socat_out "$2" "$3"
    oursGot=$ours theirsGot=$got
    awk -v ours="$ours" -v theirs="$got" -v count="$2" 'BEGIN {
        printf "%-30s alertfwd lost %.2f %%, socat %.2f %%; alertfwd delivered %.2f x socat\n",
            "", 100 * (count - ours) / count, 100 * (count - theirs) / count,
            (theirs > 0 ? ours / theirs : 0) }'
}

"$bin/swsim" --control "$work/ctl" -s 127.0.0.2 >"$work/sim.out" 2>&1 &
sim=$!
await_line "$work/sim.out" "swsim ready"
"$bin/alertfwd" 127.0.0.1 $relay_out 0x1 0 127.0.0.2 >"$work/relay.out" &
relay=$!
await_line "$work/relay.out" "listening for types"
relay_in=$(sed -n 's/^using udp port //p' "$work/relay.out")
socat -u UDP4-RECV:$socat_in,bind=127.0.0.1 UDP4-SENDTO:127.0.0.1:$socat_out &
socat=$!
await_bound $socat_in

printf "%-30s %-15s %9s %9s %9s %8s %12s\n" load relay sent received lost "lost %" "out of order"
compare "$rate/s for $seconds s" $((rate * seconds)) "$rate"
lost() { awk -v count="$1" -v got="$2" 'BEGIN { printf "%.3f", 100 * (count - got) / count }'; }
offered=$((rate * seconds))
rateResult="$(lost $offered "$oursGot") % lost|$(lost $offered "$theirsGot") % lost|$(
    awk -v ours="$oursGot" -v theirs="$theirsGot" 'BEGIN {
        printf "%.2fx delivered", (theirs > 0 ? ours / theirs : 0) }')|$(
    yesIf "$(lost $offered "$oursGot") < 0.01")"
compare "burst of $burst" "$burst" 0

# A burst from one switch: swsim sends it as fast as its socket takes it.
"$bench/udpcount" $relay_out "$burst" 1000 10000 >"$work/count.out" &
counter=$!
await_bound $relay_out
sent=$("$bin/swsim" --tell "$work/ctl" "notify 127.0.0.2 1 index 7 count $burst" | cut -d' ' -f3)
wait $counter
set -- $(cat "$work/count.out")
row "burst of $burst from a switch" alertfwd "$sent" "$2" "${10}"
burstResult="$((sent - $2)) lost of $sent|-|-|$(yesIf "$2 >= $sent && $sent >= $burst")"

# The same to swdiag -notify, which takes the switch's registration over.
"$bin/swdiag" 127.0.0.2 -notify 1 >"$work/listener.out" &
listener=$!
port=
for i in $(seq 500); do
    port=$(sed -n 's/^using udp port //p' "$work/listener.out")
    [ -n "$port" ] && "$bin/swsim" --tell "$work/ctl" "registration 127.0.0.2" |
        grep -q ":$port types" && break
    sleep 0.01
done
sent=$("$bin/swsim" --tell "$work/ctl" "notify 127.0.0.2 1 index 7 count $burst" | cut -d' ' -f3)
lines=-1 quiet=0
for i in $(seq 300); do  # until no line came for 0.5 s (at most 30 s)
    sleep 0.1
    now=$(grep -c '^127\.0\.0\.2 ' "$work/listener.out" || true)
    if [ "$now" = "$lines" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    lines=$now
    [ $quiet -lt 5 ] || break
done
row "burst of $burst from a switch" "swdiag -notify" "$sent" "$lines" -

IFS='|' read -r ours theirs ratio met <<END
$rateResult
END
result "alertfwd, $rate notifications/s for $seconds s" "$ours" "$theirs" "$ratio" "< 0.01 % lost" "$met"
IFS='|' read -r ours theirs ratio met <<END
$burstResult
END
result "alertfwd, one switch's burst of $burst" "$ours" "$theirs" "$ratio" "nothing lost" "$met"

#!/bin/sh
# alertfwd forwarding a bounded burst of 32-byte notifications from one simulated switch
# to a monitoring port: datagrams per second at the monitoring end and the share lost on
# the way. The switch sends COUNT notifications in commands of CHUNK each (default: one
# burst of all), with a pause of PAUSE seconds after each command (default none). Runs
# inside the isolated test bed; everything is bounded and stopped.
#
#   bench/alertfwd.sh [count [chunk [pause]]]      (defaults: 10000, count, 0)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${KX_NETNS:-}" != isolated ]; then
    exec "$top/scripts/netns-run" "$0" "$@"
fi
count=${1:-10000}
chunk=${2:-$count}
pause=${3:-0}
bin=$top/build/bin
monitor=39999
work=$(mktemp -d)
sim= relay=
trap 'kill $relay $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP PIPE  # so that the cleanup above runs

"$bin/swsim" --control "$work/ctl" -s 127.0.0.2 >"$work/sim.out" 2>&1 &
sim=$!
for i in $(seq 500); do grep -q "swsim ready" "$work/sim.out" && break; sleep 0.01; done

"$top/build/bench/udpcount" $monitor "$count" 1000 10000 >"$work/count.out" &
counter=$!
"$bin/alertfwd" 127.0.0.1 $monitor 0x1 0 127.0.0.2 >"$work/relay.out" &
relay=$!
for i in $(seq 500); do
    "$bin/swsim" --tell "$work/ctl" "registration 127.0.0.2" | grep -q "types 0x1" && break
    sleep 0.01
done

commands=$(( (count + chunk - 1) / chunk ))
i=0
while [ $i -lt $commands ]; do
    left=$((count - i * chunk))
    n=$((left < chunk ? left : chunk))
    "$bin/swsim" --tell "$work/ctl" "notify 127.0.0.2 1 index $i count $n" >/dev/null
    [ "$pause" = 0 ] || sleep "$pause"
    i=$((i + 1))
done
wait $counter

set -- $(cat "$work/count.out")
received=$2 seconds=$8
echo "alertfwd: $count sent in $commands command(s) (pause $pause s), $received forwarded," \
    "$(awk "BEGIN { printf \"%.1f\", 100 * ($count - $received) / $count }")% lost," \
    "$(awk "BEGIN { if ($seconds > 0) printf \"%d\", $received / $seconds; else print \"-\" }")" \
    "datagrams/s at the monitoring port"

#!/bin/sh
# swscan against a fabric of N simulated kx switches (default 1000): how many it found
# (the goal is all of them) and how long the run took. Runs inside the isolated test bed;
# bounded: one discovery run of about ten seconds.
# Its last lines are the RESULT lines that bench/all collects (bench/common.sh).
#
#   bench/swscan.sh [switches]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${KX_NETNS:-}" != isolated ]; then
    exec "$top/scripts/netns-run" "$0" "$@"
fi
. "$top/bench/common.sh"
switches=${1:-1000}
bin=$top/build/bin
work=$(mktemp -d)
sim=
trap '[ -n "$sim" ] && kill $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP PIPE  # so that the cleanup above runs

now() { date +%s.%N; }

"$bin/swsim" --count "$switches" --base 127.0.1.1 >"$work/sim.out" 2>&1 &
sim=$!
for i in $(seq 1000); do grep -q "swsim ready" "$work/sim.out" && break; sleep 0.01; done
grep -q "swsim ready" "$work/sim.out" || { cat "$work/sim.out"; exit 1; }

started=$(now)
"$bin/swscan" >"$work/scan.out"
ended=$(now)
found=$(head -1 "$work/scan.out" | awk '{ print $2 }')
listed=$(($(wc -l <"$work/scan.out") - 1))
distinct=$(tail -n +2 "$work/scan.out" | sort -u | wc -l)
echo "swscan: found $found of $switches switches ($listed listed, $distinct distinct) in" \
    "$(awk "BEGIN { printf \"%.2f\", $ended - $started }") s"
result "swscan of $switches switches" "$found found in $(awk "BEGIN { printf \"%.2f\", $ended - $started }") s" \
    - - "all found" "$(yesIf "$found == $switches && $distinct == $switches")"

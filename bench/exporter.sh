#!/bin/sh
# kxexporter under load: N simulated kx switches (default 1000), found through the
# exporter's own rollcall and /sd, each probed once per pass by C concurrent clients
# (default 8) through /probe. Prints per pass the probes per second and the 50th and 99th
# percentile of the probe time (the goal: all 1000 probed in under 2 seconds), then the
# exporter's peak memory, and the CPU each process used during the load: swsim is one
# thread, so a share of one core well below 100% shows that the simulated switches are
# not what limits the rate. Runs inside the isolated test bed; bounded: one rollcall of
# about ten seconds, then the passes.
# Its last lines are the RESULT lines that bench/all collects (bench/common.sh).
#
#   bench/exporter.sh [switches [clients [passes]]]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${KX_NETNS:-}" != isolated ]; then
    exec "$top/scripts/netns-run" "$0" "$@"
fi
. "$top/bench/common.sh"
switches=${1:-1000}
clients=${2:-8}
passes=${3:-3}
bin=$top/build/bin
work=$(mktemp -d)
sim= exporter=
trap '[ -n "$exporter" ] && kill $exporter 2>/dev/null; [ -n "$sim" ] && kill $sim 2>/dev/null
      wait 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP PIPE  # so that the cleanup above runs

now() { date +%s.%N; }
# CPU seconds a process has used so far (user and system).
cpu() { awk -v tick="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / tick }' "/proc/$1/stat"; }
metric() { curl -s http://127.0.0.1:9742/metrics | awk -v name="$1" '$1 == name { print $2 }'; }

"$bin/swsim" --count "$switches" --base 127.0.1.1 >"$work/sim.out" 2>&1 &
sim=$!
for i in $(seq 1000); do grep -q "swsim ready" "$work/sim.out" && break; sleep 0.01; done
grep -q "swsim ready" "$work/sim.out" || { cat "$work/sim.out"; exit 1; }

"$bin/kxexporter" --discovery.interval=3600 2>"$work/exporter.err" &
exporter=$!
started=$(now)
for i in $(seq 600); do
    [ "$(metric kx_exporter_discovered_switches)" = "$switches" ] && break
    sleep 0.1
done
curl -s http://127.0.0.1:9742/sd | grep -o '"targets": \["[0-9.]*"\]' | cut -d'"' -f4 >"$work/targets"
found=$(wc -l <"$work/targets")
echo "rollcall: $found of $switches switches in /sd after" \
    "$(awk "BEGIN { printf \"%.1f\", $(now) - $started }") s"
[ "$found" -eq "$switches" ] || { cat "$work/exporter.err"; exit 1; }

sim_cpu=$(cpu $sim) exporter_cpu=$(cpu $exporter) load_started=$(now)
for pass in $(seq "$passes"); do
    echo "pass $pass:"
    "$top/build/bench/probe_load" 9742 "$clients" "$work/targets" | tee -a "$work/passes" |
        sed 's/^/  /'
done
load_seconds=$(awk "BEGIN { print $(now) - $load_started }")
share() { awk "BEGIN { printf \"%.2f s, %.0f%% of one core\", $2 - $1, 100 * ($2 - $1) / $load_seconds }"; }
echo "exporter peak memory: $(awk '/VmHWM/ { print $2, $3 }' /proc/$exporter/status)"
echo "CPU during the passes: exporter $(share "$exporter_cpu" "$(cpu $exporter)")," \
    "swsim $(share "$sim_cpu" "$(cpu $sim)")"
slowest=$(awk '/^probes:/ { for (i = 1; i < NF; i++) if ($(i + 1) == "s,") s = $i
                            if (s > max) max = s } END { print max + 0 }' "$work/passes")
result "kxexporter, $switches switches probed by $clients clients" "slowest pass $slowest s" - - \
    "< 2 s per pass" "$(yesIf "$slowest < 2")"

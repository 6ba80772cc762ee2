#!/bin/sh
# Prints swsim's figures at scale: the time one process takes to bind N switches and
# announce itself, the rate of sequential test-port requests spread over all of them, and
# the link-test echo rate. Runs inside the isolated test bed; every loop is bounded.
# Its last lines are the RESULT lines that bench/all collects (bench/common.sh).
#
#   bench/swsim.sh [switches [requests]]      (defaults: 1000 switches, 2000 requests)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${KX_NETNS:-}" != isolated ]; then
    exec "$top/scripts/netns-run" "$0" "$@"
fi
. "$top/bench/common.sh"
switches=${1:-1000}
requests=${2:-2000}
bin=$top/build/bin
out=$(mktemp)
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -f "$out"' EXIT

now() { date +%s.%N; }
elapsed() { awk "BEGIN { printf \"%.3f\", $2 - $1 }"; }

started=$(now)
"$bin/swsim" --count "$switches" --base 127.0.1.1 >"$out" &
sim=$!
for i in $(seq 500); do grep -q "swsim ready" "$out" && break; sleep 0.01; done
readySeconds=$(elapsed "$started" "$(now)")
echo "ready: $(cat "$out") after $readySeconds s"

# Sequential requests, one swdiag run of 10 requests per switch visited, round robin.
runs=$((requests / 10))
started=$(now)
i=0
while [ $i -lt $runs ]; do
    n=$((i % switches))
    address=127.0.$((1 + (n + 1) / 256)).$(((n + 1) % 256))
    "$bin/swdiag" "$address" -get-uptime -get-uptime -get-uptime -get-uptime -get-uptime \
        -get-uptime -get-uptime -get-uptime -get-uptime -get-uptime >/dev/null
    i=$((i + 1))
done
seconds=$(elapsed "$started" "$(now)")
perSecond=$(awk "BEGIN { printf \"%d\", $runs * 10 / $seconds }")
echo "requests: $((runs * 10)) over $runs switches in $seconds s, $perSecond per second"

# Link test: 2 seconds of 1500-byte messages against one switch.
"$bin/swdiag" 127.0.1.2 -test-link 1500 &
link=$!
sleep 2
kill -INT $link
wait $link || true
result "swsim, $switches switches" "ready in $readySeconds s, $perSecond requests/s" \
    - - - -

#!/bin/bash
# Builds the fuzz targets (clang, into build-fuzz/) and runs each for the given number of
# seconds inside the private network namespace of scripts/netns-run, then prints per
# target: executions, seconds, crashes and where the crash inputs went. Seconds 0 runs
# every target once over its seed corpus and nothing more (as CI does).
#
#   fuzz/run.sh SECONDS [target ...]     (targets: the names under fuzz/corpus/)
#
# KX_FUZZ_JOBS (1 or 2, default 1) targets run at once. The corpus each run grows lives in
# build-fuzz/corpus/<target>; the seeds in fuzz/corpus/ are only read. Exit status 1 when
# any target crashed, leaked or timed out.
set -eu
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [ "$1" -ge 0 ] 2>/dev/null; then
    echo "usage: $0 SECONDS [target ...]" >&2
    exit 2
fi
seconds=$1
shift
targets=${*:-$(ls fuzz/corpus)}
jobs=${KX_FUZZ_JOBS:-1}
[ "$jobs" -ge 1 ] && [ "$jobs" -le 2 ] || { echo "KX_FUZZ_JOBS: 1 or 2" >&2; exit 2; }

generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
[ -f build-fuzz/CMakeCache.txt ] ||
    cmake -S . -B build-fuzz $generator -DKX_FUZZ=ON -DKX_WERROR=ON \
        -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j 2 >/dev/null

# run_target NAME: one libFuzzer run; its log, crash inputs and figures stay in build-fuzz/.
run_target() {
    local name=$1 work=build-fuzz/corpus/$1 crashes=build-fuzz/crashes/$1
    local log=build-fuzz/logs/$1.log
    mkdir -p "$work" "$crashes" build-fuzz/logs
    local limit="-max_total_time=$seconds"
    [ "$seconds" -eq 0 ] && limit="-runs=0"
    local started ended status=0
    started=$(date +%s)
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
        scripts/netns-run "build-fuzz/bin/fuzz_$name" "$limit" -timeout=20 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "fuzz/corpus/$name" \
        >"$log" 2>&1 || status=$?
    ended=$(date +%s)
    local executions crashed
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    crashed=$(grep -c -E '^==[0-9]+==ERROR|runtime error|^SUMMARY: libFuzzer' "$log" || true)
    [ "$status" -ne 0 ] && [ "$crashed" -eq 0 ] && crashed=1
    echo "$name ${executions:-?} $((ended - started)) $crashed $crashes" \
        >"build-fuzz/logs/$name.figures"
}

running=0
for name in $targets; do
    [ -d "fuzz/corpus/$name" ] || { echo "$0: no target $name" >&2; exit 2; }
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
printf '%-18s %12s %8s %8s  %s\n' target executions seconds crashes "crash inputs"
for name in $targets; do
    read -r _ executions took crashed where <"build-fuzz/logs/$name.figures"
    printf '%-18s %12s %8s %8s  %s\n' "$name" "$executions" "$took" "$crashed" "$where"
    if [ "$crashed" != 0 ]; then
        failed=1
        echo "--- $name: build-fuzz/logs/$name.log" >&2
        grep -E -A12 '^==[0-9]+==ERROR|runtime error' "build-fuzz/logs/$name.log" | head -40 >&2
    fi
done
exit $failed

#!/usr/bin/env bash
# The time from a test's end to its verdict on six days of a cycling test at 1 Hz (518,400
# SmData samples) with its last hour of MCU frames at the full line rate (628,200 frames): the
# runner's verdict stage as `varnholt-run --report-only` runs it (both logs read, the report and
# its quality gate, its four files beside the logs, the limits, the JUnit and BDF files), on the
# logs bench_report writes (reportBenchLogs.h, record "lasthour": the whole analysis runs), as
# journals and as workbooks. The workers' own saves at the test's end come before this and are
# timed by their benchmarks. Each case: one warm-up, then RUNS runs (3); wall and CPU seconds and
# peak memory of each run.
#   bench/run_verdict.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-3}
runner="$build/tools/run/varnholt-run"
dir=$(mktemp -d /tmp/run-verdict-XXXXXX)
trap 'rm -rf "$dir"' EXIT
VARNHOLT_REPORT_BENCH_DIR="$dir" "$build/bench/bench_report" --benchmark_filter=SixDay >"$dir/inprocess.txt" 2>&1
echo "varnholt-run --report-only, $(nproc) processors here"
for kind in journal xlsx; do
    for ((k = 0; k <= runs; k++)); do
        out="$dir/out-$kind-$k"
        mkdir "$out"
        cp "$dir"/lasthour-*."$kind" "$out"/ 2>/dev/null || true
        [ "$kind" = xlsx ] && cp "$dir"/lasthour-McuData-part*.xlsx "$out"/ 2>/dev/null || true
        status=0
        /usr/bin/time -f "%e %U %S %M" -o "$dir/time" "$runner" --report-only "$out/lasthour-SmData.$kind" \
            "$out/lasthour-McuData.$kind" --max-error all=5 --max-error-at-empty all=5 \
            --junit "$out/run.junit.xml" --bdf "$out/run.bdf.csv" >"$dir/out" 2>&1 || status=$?
        ((k == 0)) && continue
        read -r wall user sys rss < <(tail -n 1 "$dir/time")
        printf "%-8s run %d: %6.2f s wall, %6.2f s CPU, %6.0f MB peak, exit %d (%s)\n" "$kind" "$k" "$wall" \
            "$(echo "$user + $sys" | bc)" "$(echo "$rss / 1024" | bc)" "$status" "$(grep -c "^written" "$dir/out") files, $(grep "^verdict" "$dir/out")"
        rm -rf "$out"
    done
done

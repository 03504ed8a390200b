#!/usr/bin/env bash
# Wall time and peak memory of the whole varnholt-report process on six days of a cycling test
# at 1 Hz (518,400 SmData samples) with its last hour of MCU frames at the full line rate
# (628,200 frames), as journals and as workbooks, on all processors and on two (taskset -c 0,1).
#   bench/report_process.sh [BUILD_DIR] [RUNS]
# The logs are written once by bench_report (reportBenchLogs.h: the program's own writers),
# into a temporary folder removed at the end (KEEP=1 keeps it). Records:
#   cycling   full cycles throughout; the first full-to-empty discharge lies before the MCU's
#             hour, so the report on journals refuses (exit 1) after reading and aligning;
#   lasthour  shallow cycles, then a full charge and a 1.5 C discharge to empty within the hour:
#             the whole analysis runs;
#   twopcs    lasthour with the MCU logged on a second PC (another boot, its wall clock 61.3 s
#             behind): the report sets the clocks by the current, then the whole analysis runs.
# Workbooks carry no clock, so they are timed as the report takes them (the frame period
# estimated from the currents) and with the period given (--mcu-period, 1/174.5 s).
# Each case: one warm-up, then RUNS runs (5); the median, minimum and maximum of the wall time,
# of the CPU time (user + system, s) and of the peak resident memory (MB, /usr/bin/time's
# maximum resident set), and the exit status.
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
report="$build/tools/report/varnholt-report"
dir=$(mktemp -d /tmp/report-process-XXXXXX)
cleanup() { [[ "${KEEP:-0}" == 1 ]] && echo "logs kept in $dir" || rm -rf "$dir"; }
trap cleanup EXIT

VARNHOLT_REPORT_BENCH_DIR="$dir" "$build/bench/bench_report" --benchmark_filter=SixDay >"$dir/inprocess.txt" 2>&1
cat "$dir/inprocess.txt"

# median min max of the numbers on stdin
stats() { sort -g | awk '{v[NR] = $1} END {printf "%8.3f %8.3f %8.3f", v[int((NR + 1) / 2)], v[1], v[NR]}'; }

measure() { # label pin args...
    local label=$1 pin=$2
    shift 2
    local pinned=()
    [[ "$pin" != all ]] && pinned=(taskset -c "$pin")
    : >"$dir/wall" && : >"$dir/cpu" && : >"$dir/rss"
    local status=0
    for ((k = 0; k <= runs; k++)); do
        status=0
        "${pinned[@]}" /usr/bin/time -f "%e %U %S %M" -o "$dir/time" "$report" "$@" >"$dir/out" 2>&1 || status=$?
        ((k == 0)) && continue
        # The figures are the last line (a failed command's status comes before them).
        read -r wall user sys rss < <(tail -n 1 "$dir/time")
        echo "$wall" >>"$dir/wall"
        echo "$user $sys" | awk '{print $1 + $2}' >>"$dir/cpu"
        echo "$rss" | awk '{print $1 / 1024}' >>"$dir/rss"
    done
    printf "%-40s %-5s %s   %s   %s   exit %d\n" "$label" "$pin" "$(stats <"$dir/wall")" "$(stats <"$dir/cpu")" \
        "$(stats <"$dir/rss")" "$status"
}

echo
echo "varnholt-report, $runs runs after a warm-up; $(nproc) processors here"
printf "%-40s %-5s %8s %8s %8s   %8s %8s %8s   %8s %8s %8s\n" case cpus "wall s" min max "cpu s" min max \
    "peak MB" min max
for pin in all 0,1; do
    for record in cycling lasthour twopcs; do
        measure "$record journals" "$pin" "$dir/$record-SmData.journal" "$dir/$record-McuData.journal"
        measure "$record workbooks" "$pin" "$dir/$record-SmData.xlsx" "$dir/$record-McuData.xlsx"
        measure "$record workbooks --mcu-period 1/174.5" "$pin" --mcu-period 0.0057306590257879654 \
            "$dir/$record-SmData.xlsx" "$dir/$record-McuData.xlsx"
    done
done

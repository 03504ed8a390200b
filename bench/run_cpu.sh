#!/usr/bin/env bash
# The CPU of varnholt-run while a 1 Hz test runs beside an MCU link at the full line rate: both
# simulators on one simulated bench (a port folder of their own), the runner on a plan of a
# constant current and a rest at real time, its CPU time (user + system, all its threads: the
# SMU and MCU workers, their save threads, the journal syncer and its own main loop) over the
# run, as a share of one core. Each simulator's own CPU is printed apart (they stand in for the
# instruments, not part of the goal).
#   bench/run_cpu.sh [BUILD_DIR] [SECONDS] [RATE]   (default build, 120 s, max)
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-120}
rate=${3:-max}
dir=$(mktemp -d /tmp/run-cpu-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$dir/ports
mkdir -m 700 "$XDG_RUNTIME_DIR"
half=$((seconds / 2))
cat >"$dir/cpu.plan" <<PLAN
constant current -500 mA until below 2500 mV or above 4300 mV or after $half s
rest $half s, output off
PLAN

# Waits until a simulator has said its first line (it has published its link then).
said() { while [ ! -s "$1" ]; do sleep 0.05; done; }
"$build/sim/smu/varnholt-smu-sim" --link-name cpusmu --soc 80 --bench --bench-file "$dir/cell" >"$dir/smu.out" 2>&1 &
pids+=($!)
said "$dir/smu.out"
"$build/sim/mcu/varnholt-mcu-sim" --link-name cpumcu --rate "$rate" --bench --bench-file "$dir/cell" >"$dir/mcu.out" 2>&1 &
pids+=($!)
said "$dir/mcu.out"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
start=$(date +%s.%N)
(cd "$dir" && exec "$build/tools/run/varnholt-run" --smu cpusmu --mcu cpumcu --plan cpu.plan >run.out 2>run.err) &
runner=$!
last=0
# The steady share: from 10 s in to 10 s before the plan's end (no start, no saves, no report).
steadyFrom=""; steadyTo=""
while kill -0 "$runner" 2>/dev/null; do
    t=$(ticks "$runner" 2>/dev/null) && last=$t
    now=$(date +%s.%N)
    if [ -z "$steadyFrom" ] && (($(echo "$now - $start > 10" | bc))); then steadyFrom="$t $now"; fi
    if [ -z "$steadyTo" ] && (($(echo "$now - $start > $seconds - 10" | bc))); then steadyTo="$t $now"; fi
    smu=$(ticks "${pids[0]}")
    mcu=$(ticks "${pids[1]}")
    sleep 0.5
done
status=0
wait "$runner" || status=$?
end=$(date +%s.%N)
wall=$(echo "$end - $start" | bc)
echo "varnholt-run, ${seconds} s plan at real time, MCU at rate $rate; exit status $status"
awk -v t="$last" -v hz="$hz" -v w="$wall" 'BEGIN {printf "runner: %.2f s CPU over %.1f s: %.2f %% of a core\n", t / hz, w, 100 * t / hz / w}'
read -r t0 w0 <<<"$steadyFrom"
read -r t1 w1 <<<"$steadyTo"
awk -v a="$t0" -v b="$t1" -v x="$w0" -v y="$w1" -v hz="$hz" \
    'BEGIN {printf "runner while the test runs: %.2f %% of a core (%.0f s)\n", 100 * (b - a) / hz / (y - x), y - x}'
awk -v t="$smu" -v hz="$hz" -v w="$wall" 'BEGIN {printf "SMU simulator: %.2f %% of a core\n", 100 * t / hz / w}'
awk -v t="$mcu" -v hz="$hz" -v w="$wall" 'BEGIN {printf "MCU simulator: %.2f %% of a core\n", 100 * t / hz / w}'
grep -E '^(McuData|SmData) log' "$dir/run.out" || true
for f in "$dir"/*-McuData*.xlsx; do [ -e "$f" ] && echo "McuData rows: $(/usr/bin/python3 -c "import openpyxl,sys; print(openpyxl.load_workbook(sys.argv[1], read_only=True)['Sheet'].max_row - 1)" "$f")"; done

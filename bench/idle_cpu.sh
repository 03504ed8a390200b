#!/usr/bin/env bash
# Idle load of the whole program: start it with its window shown (offscreen), let it settle,
# then read its CPU time over a 30 s window. Prints the share of one core.
#   bench/idle_cpu.sh [--busy] [path/to/varnholt] [seconds]
# --busy measures while the machine works around it: two processes spin on the CPU and one
# opens and closes a pseudo-terminal pair and makes and removes a file in /tmp 50 times a
# second (the kind of churn that wakes a program that watches terminals).
set -euo pipefail
busy=0
if [[ "${1:-}" == "--busy" ]]; then
    busy=1
    shift
fi
program=$(realpath "${1:-build/src/app/varnholt}")
seconds=${2:-30}
workdir=$(mktemp -d)
loads=()
cleanup() {
    kill "$pid" 2>/dev/null || true
    for l in "${loads[@]}"; do kill "$l" 2>/dev/null || true; done
    rm -rf "$workdir"
}
(cd "$workdir" && QT_QPA_PLATFORM=offscreen exec "$program") >/dev/null 2>&1 &
pid=$!
trap cleanup EXIT
if ((busy)); then
    for _ in 1 2; do
        (while :; do :; done) &
        loads+=($!)
    done
    /usr/bin/python3 -c '
import os, time
while True:
    m, s = os.openpty()
    with open("'"$workdir"'/churn", "w") as f:
        f.write("x")
    os.remove("'"$workdir"'/churn")
    os.close(s); os.close(m)
    time.sleep(0.02)
' &
    loads+=($!)
fi
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v b="$busy" \
    'BEGIN { printf "idle CPU%s: %.3f%% of one core over %d s (%d ticks)\n", b ? " (busy machine)" : "", 100 * t / hz / s, s, t }'

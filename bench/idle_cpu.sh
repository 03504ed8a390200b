#!/usr/bin/env bash
# Idle load of the whole program: start it with its window shown (offscreen), let it settle,
# then read its CPU time over a 30 s window. Prints the share of one core.
#   bench/idle_cpu.sh [path/to/varnholt] [seconds]
set -euo pipefail
program=$(realpath "${1:-build/src/app/varnholt}")
seconds=${2:-30}
workdir=$(mktemp -d)
(cd "$workdir" && QT_QPA_PLATFORM=offscreen exec "$program") >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$workdir"' EXIT
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "idle CPU: %.2f%% of one core over %d s (%d ticks)\n", 100 * t / hz / s, s, t }'

#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program on a simulated bench: a simulated
# gauge MCU and a simulated source-measure unit with a cell appear in the port lists of both
# tabs. Both simulators end when the program ends. With --no-sim the program starts alone,
# for real instruments.
set -euo pipefail
workdir=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target varnholt varnholt-mcu-sim varnholt-smu-sim varnholt-convert varnholt-report

# Files that the program writes go to the folder it was started in.
cd "$workdir"
if [ "${1:-}" != "--no-sim" ]; then
    "$root/build/sim/mcu/varnholt-mcu-sim" --exit-with-parent --rate 1 --bench --soc-offset 1.5 --soc-gain 0.98 &
    mcu=$!
    "$root/build/sim/smu/varnholt-smu-sim" --exit-with-parent --speed 1 --bench &
    smu=$!
    trap 'kill $mcu $smu 2>/dev/null || true' EXIT
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # A machine without a screen: the program runs on a virtual X display instead.
    echo "run.sh: no display; starting the program under xvfb-run" >&2
    xvfb-run -a "$root/build/src/app/varnholt"
else
    "$root/build/src/app/varnholt"
fi

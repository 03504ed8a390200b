#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program on a simulated bench: a simulated
# gauge MCU and a simulated source-measure unit with a cell appear in the port lists of both
# tabs. Beside the program the viewer (varnholt-view) follows the test's journals in the
# folder where the program writes. The simulators and the viewer end when the program ends.
# With --no-sim the program and the viewer start without the simulators, for real instruments.
set -euo pipefail
workdir=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target varnholt varnholt-mcu-sim varnholt-smu-sim varnholt-convert varnholt-report varnholt-view

# Files that the program writes go to the folder it was started in.
cd "$workdir"
if [ "${1:-}" != "--no-sim" ]; then
    "$root/build/sim/mcu/varnholt-mcu-sim" --exit-with-parent --rate 1 --bench --soc-offset 1.5 --soc-gain 0.98 &
    mcu=$!
    "$root/build/sim/smu/varnholt-smu-sim" --exit-with-parent --speed 1 --bench &
    smu=$!
    trap 'kill $mcu $smu 2>/dev/null || true' EXIT
fi
# The viewer, then the program; the viewer is ended when the program has ended, and the
# program's exit status is the script's. One shell for both, so that under xvfb-run they share
# the virtual display.
beside='"$1" "$3" & viewer=$!; trap "kill $viewer 2>/dev/null || true" EXIT; "$2"'
view="$root/build/tools/view/varnholt-view"
program="$root/build/src/app/varnholt"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # A machine without a screen: the program runs on a virtual X display instead.
    echo "run.sh: no display; starting the program under xvfb-run" >&2
    xvfb-run -a bash -c "$beside" run "$view" "$program" "$workdir"
else
    bash -c "$beside" run "$view" "$program" "$workdir"
fi

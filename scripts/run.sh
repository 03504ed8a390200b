#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program on a simulated bench: a simulated
# gauge MCU and a simulated source-measure unit with a cell appear in the port lists of both
# tabs. Beside the program the viewer (varnholt-view) follows the test's journals in the
# folder where the program writes. The simulators and the viewer end when the program ends.
# With --no-sim the program and the viewer start without the simulators, for real instruments.
# Options for a simulator follow --mcu-sim or --smu-sim, up to the next of these three words:
#   bash scripts/run.sh --mcu-sim --rate 20 --fault lost-byte --smu-sim --speed 60 --soc 90
# Ctrl-C in this terminal ends the program (in order: a running test's output is switched off
# and both logs are written), the viewer and both simulators.
set -euo pipefail
noSim=0
mcuArgs=()
smuArgs=()
target=
for arg in "$@"; do
    case "$arg" in
    --no-sim) noSim=1 target= ;;
    --mcu-sim) target=mcu ;;
    --smu-sim) target=smu ;;
    *)
        case "$target" in
        mcu) mcuArgs+=("$arg") ;;
        smu) smuArgs+=("$arg") ;;
        *)
            echo "run.sh: unknown option $arg (--no-sim, --mcu-sim ARGS..., --smu-sim ARGS...)" >&2
            exit 2
            ;;
        esac
        ;;
    esac
done
workdir=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target varnholt varnholt-mcu-sim varnholt-smu-sim varnholt-convert varnholt-report varnholt-view

# Files that the program writes go to the folder it was started in.
cd "$workdir"
if [ "$noSim" -eq 0 ]; then
    # One coherent bench unless told otherwise: the MCU simulator gauges the SMU simulator's
    # cell with a set SOC error. Options given for a simulator replace these defaults.
    [ "${#mcuArgs[@]}" -gt 0 ] || mcuArgs=(--bench --soc-offset 1.5 --soc-gain 0.98)
    [ "${#smuArgs[@]}" -gt 0 ] || smuArgs=(--bench)
    # Each in a session of its own, so that Ctrl-C leaves them to the program's close (its
    # output-off reaches the simulated instrument); they end with this script. A simulator is
    # started when it prints its first line (its port is published); one that refuses its
    # options or the virtual port folder (not private to this user) ends at once with the
    # cause on stderr, and so does this script.
    sims=()
    trap 'kill ${sims[@]+"${sims[@]}"} 2>/dev/null || true' EXIT
    startSim() {
        local out line
        exec {out}< <(exec setsid "$1" --exit-with-parent "${@:2}")
        sims+=($!)
        if ! IFS= read -r line <&"$out"; then
            echo "run.sh: $(basename "$1") did not start" >&2
            exit 1
        fi
        echo "$line"
        cat <&"$out" & # its later lines
    }
    startSim "$root/build/sim/mcu/varnholt-mcu-sim" ${mcuArgs[@]+"${mcuArgs[@]}"}
    startSim "$root/build/sim/smu/varnholt-smu-sim" ${smuArgs[@]+"${smuArgs[@]}"}
fi
# The viewer, then the program; the viewer is ended when the program has ended, and the
# program's exit status is the script's. One shell for both, so that under xvfb-run they share
# the virtual display. The program's pid goes to the file named by $4.
beside='"$1" "$3" & viewer=$!; trap "kill $viewer 2>/dev/null || true" EXIT
"$2" & program=$!; echo $program >"$4"; wait $program'
view="$root/build/tools/view/varnholt-view"
program="$root/build/src/app/varnholt"
pidFile=$(mktemp)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # A machine without a screen: the program runs on a virtual X display instead. The display
    # runs in a session of its own, so that Ctrl-C does not take it from under the program:
    # the signal goes to the program alone, which then closes in order (a running test's output
    # switched off, both logs written), and the display ends after it.
    echo "run.sh: no display; starting the program under xvfb-run (Ctrl-C ends it)" >&2
    setsid xvfb-run -a bash -c "$beside" run "$view" "$program" "$workdir" "$pidFile" &
    display=$!
    forward() { [ -s "$pidFile" ] && kill "-$1" "$(cat "$pidFile")" 2>/dev/null || true; }
    trap 'forward INT' INT
    trap 'forward TERM' TERM
    trap 'forward HUP' HUP
    status=0
    # wait returns early when a signal comes in; wait again until the display session ended.
    while kill -0 "$display" 2>/dev/null; do
        wait "$display" && status=0 || status=$?
    done
    rm -f "$pidFile"
    exit "$status"
else
    bash -c "$beside" run "$view" "$program" "$workdir" "$pidFile"
    status=$?
    rm -f "$pidFile"
    exit "$status"
fi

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
# It installs only what building and running needs (scripts/setup.sh --run), which takes root.
# The programs are not run as root: under sudo they are built and started as the user who called
# sudo; run as root without sudo, they run as root and the script says so.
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
bash scripts/setup.sh --run

# asUser prefixes every command that builds or starts a program: empty, or a switch to the user
# who called sudo, with that user's home and runtime folder (sudo keeps neither; the runtime
# folder holds the virtual port folder that the user's other shells see).
asUser=()
if [ "$(id -u)" -eq 0 ]; then
    if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] && userUid=$(id -u "$SUDO_USER" 2>/dev/null); then
        userGid=$(id -g "$SUDO_USER")
        userHome=$(getent passwd "$SUDO_USER" | cut -d: -f6)
        asUser=(setpriv "--reuid=$userUid" "--regid=$userGid" --init-groups env -u XDG_RUNTIME_DIR
            "HOME=$userHome" "USER=$SUDO_USER" "LOGNAME=$SUDO_USER")
        if [ -d "/run/user/$userUid" ] && [ "$(stat -c %u "/run/user/$userUid")" = "$userUid" ]; then
            asUser+=("XDG_RUNTIME_DIR=/run/user/$userUid")
        fi
        echo "run.sh: building and starting the programs as $SUDO_USER" >&2
    else
        echo "run.sh: running as root without sudo, so the program, the viewer and the simulators" \
            "run as root; run 'sudo bash scripts/run.sh' from your own account to start them as yourself" >&2
    fi
fi

# The build folder is the user's when the user can write it; one that an earlier run as root
# made is built as root, and the programs still start as the user.
builder=("${asUser[@]}")
writable() { # the build folder, or the tree it is to be made in, and what an earlier build left in it
    if [ -e build ]; then
        for f in build build/CMakeCache.txt build/build.ninja build/.ninja_log; do
            [ ! -e "$f" ] || "${asUser[@]}" test -w "$f" || return 1
        done
    else
        "${asUser[@]}" test -w .
    fi
}
if [ "${#asUser[@]}" -gt 0 ] && ! writable; then
    echo "run.sh: $SUDO_USER cannot write $root/build; building as root" >&2
    builder=()
fi
# A fresh build folder is configured without the tests and the benchmarks, whose packages the
# full set-up (scripts/setup.sh, scripts/test.sh) installs; a configured one is left as it is.
configure=()
[ -f build/CMakeCache.txt ] || configure=(-DBUILD_TESTING=OFF -DVARNHOLT_BENCH=OFF)
${builder[@]+"${builder[@]}"} cmake -S . -B build -G Ninja ${configure[@]+"${configure[@]}"} >/dev/null
${builder[@]+"${builder[@]}"} cmake --build build -j "$(nproc)" --target varnholt varnholt-mcu-sim varnholt-smu-sim varnholt-convert varnholt-report varnholt-view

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
        exec {out}< <(exec setsid ${asUser[@]+"${asUser[@]}"} "$1" --exit-with-parent "${@:2}")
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
pidFile=$(${asUser[@]+"${asUser[@]}"} mktemp) # written by the shell that starts the program
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # A machine without a screen: the program runs on a virtual X display instead. The display
    # runs in a session of its own, so that Ctrl-C does not take it from under the program:
    # the signal goes to the program alone, which then closes in order (a running test's output
    # switched off, both logs written), and the display ends after it.
    echo "run.sh: no display; starting the program under xvfb-run (Ctrl-C ends it)" >&2
    setsid ${asUser[@]+"${asUser[@]}"} xvfb-run -a bash -c "$beside" run "$view" "$program" "$workdir" "$pidFile" &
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
    ${asUser[@]+"${asUser[@]}"} bash -c "$beside" run "$view" "$program" "$workdir" "$pidFile"
    status=$?
    rm -f "$pidFile"
    exit "$status"
fi

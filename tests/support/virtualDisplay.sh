#!/usr/bin/env bash
# Runs a command on a virtual display of its own:  virtualDisplay.sh COMMAND [ARGS...]
# Xvfb chooses a free display itself and names it once it accepts clients (-displayfd), so
# suites run side by side on one machine never pick the same display, as xvfb-run -a can.
set -uo pipefail
errors=$(mktemp "${TMPDIR:-/tmp}/virtualDisplay.XXXXXX") || exit 125
coproc xvfb { exec Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1280x1024x24 2>"$errors"; }
pid=$xvfb_PID
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$errors"' EXIT
# The time-out only catches a server that neither starts nor fails.
if ! read -r -t 120 number <&"${xvfb[0]}" || [ -z "$number" ]; then
    echo "virtualDisplay.sh: Xvfb did not start:" >&2
    cat "$errors" >&2
    exit 125
fi
DISPLAY=:$number "$@"

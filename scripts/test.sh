#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: the plain build, then the whole suite
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the thread-sharing tests under
# ThreadSanitizer. ctest prints its summary for each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

build() { # build DIR [cmake options...]
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

status=0

build build
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1

# LeakSanitizer reports Qt's own one-off allocations (offscreen platform, screens, D-Bus).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build build-asan -DVARNHOLT_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 900) || status=1

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
build build-tsan -DVARNHOLT_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug
(cd build-tsan && ctest --output-on-failure -j "$jobs" --timeout 900 -L tsan) || status=1

exit $status

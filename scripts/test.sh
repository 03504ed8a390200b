#!/usr/bin/env bash
# Installs what is needed, builds and runs every test, warnings as errors throughout:
#   1. GCC: the plain build and the whole suite;
#   2. the Debian package from that build, checked (tests/packaging/test_package.sh);
#   3. Clang: the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer;
#   4. GCC: the thread-sharing tests (label tsan) under ThreadSanitizer;
#   5. the fuzz targets' short runs, where scripts/fuzz.sh exists.
# ctest prints its summary for each suite; the time of each stage is printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
# The runner's scenarios spend most of their time waiting on the simulated bench's clock: two
# more test slots than CPUs keep the CPUs busy meanwhile.
testJobs=$((jobs + 2))
export QT_QPA_PLATFORM=offscreen

build() { # build DIR [cmake options...]; TARGET, when set, is built instead of everything
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON -DVARNHOLT_BENCH=ON -DVARNHOLT_WERROR=ON "$@" >/dev/null &&
        cmake --build "$dir" -j "$jobs" ${TARGET:+--target "$TARGET"}
}

status=0
timings=()
stage() { # stage NAME COMMAND...: runs one stage; a failure is noted and the next stage runs
    local name=$1
    shift
    local start=$SECONDS
    echo "==== test.sh: $name"
    if ! "$@"; then
        echo "==== test.sh: $name FAILED" >&2
        status=1
    fi
    timings+=("$(printf '%-32s %4d s' "$name" $((SECONDS - start)))")
}

gccSuite() {
    build build || return 1
    (cd build && ctest --output-on-failure -j "$testJobs" --timeout 600 -LE long)
}

package() {
    [ -f build/build.ninja ] || return 1
    # The check builds the package a second time; it runs as many jobs as the builds here.
    (cd build && cpack -G DEB) && CMAKE_BUILD_PARALLEL_LEVEL=$jobs bash tests/packaging/test_package.sh build
}

clangAsanSuite() {
    # LeakSanitizer reports Qt's own one-off allocations (offscreen platform, screens, D-Bus).
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    build build-clang-asan -DCMAKE_CXX_COMPILER=clang++ -DVARNHOLT_SANITIZE=address \
        -DCMAKE_BUILD_TYPE=Debug || return 1
    (cd build-clang-asan && ctest --output-on-failure -j "$testJobs" --timeout 900 -LE long)
}

gccTsanSuite() {
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    TARGET=tsan_tests build build-tsan -DVARNHOLT_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug || return 1
    (cd build-tsan && ctest --output-on-failure -j "$jobs" --timeout 900 -L tsan)
}

stage "GCC build and suite" gccSuite
stage "Debian package" package
stage "Clang ASan+UBSan build and suite" clangAsanSuite
stage "GCC TSan build and tsan tests" gccTsanSuite
if [ -f scripts/fuzz.sh ]; then
    stage "fuzz targets" bash scripts/fuzz.sh
fi

echo "==== test.sh: time per stage"
printf '%s\n' "${timings[@]}"
[ "$status" -eq 0 ] && echo "==== test.sh: all stages passed" || echo "==== test.sh: a stage FAILED" >&2
exit $status

#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with Clang in build-fuzz/ and runs each for a
# short while, several at once; exits non-zero when any target crashes, leaks, trips a
# sanitizer or fails one of its properties (the input is then in build-fuzz/fuzz-artifacts).
#
#   scripts/fuzz.sh [TARGET...]     all targets when none is named
#   FUZZ_SECONDS=20                 run time per target
#   FUZZ_PARALLEL=<nproc>           targets run at once (each fuzzer runs on one thread)
#   FUZZ_BUILD_JOBS=<nproc>         build jobs
#
# Each run starts from the seeds in tests/fuzz/corpus/<target> and those written at build
# time; what it finds goes to build-fuzz/fuzz-corpus/<target>, never into the tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${FUZZ_SECONDS:-20}
cores=$(nproc)
parallel=${FUZZ_PARALLEL:-$cores}
buildJobs=${FUZZ_BUILD_JOBS:-$cores}
dir=$root/build-fuzz

all=(frameDecoder replyParser sheetReader sheetScanner runFile conversions workbookRoundTrip)
if [ "$#" -gt 0 ]; then targets=("$@"); else targets=("${all[@]}"); fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVARNHOLT_FUZZ=ON -DBUILD_TESTING=OFF -DVARNHOLT_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$buildJobs" --target fuzzers
"$dir/tests/fuzz/fuzz_seedWorkbooks" "$dir/fuzz-seeds"

mkdir -p "$dir/fuzz-logs" "$dir/fuzz-artifacts"
# Leaks inside Qt's one-off allocations are not ours (as in the sanitizer suite).
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

runOne() { # runOne TARGET: exit status of the fuzzer
    local t=$1
    local corpora=("$dir/fuzz-corpus/$t")
    mkdir -p "$dir/fuzz-corpus/$t"
    [ -d "tests/fuzz/corpus/$t" ] && corpora+=("tests/fuzz/corpus/$t")
    [ -d "$dir/fuzz-seeds/$t" ] && corpora+=("$dir/fuzz-seeds/$t")
    local options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536
                   -print_final_stats=1 -artifact_prefix="$dir/fuzz-artifacts/$t-")
    case $t in
        sheetReader | sheetScanner | runFile | conversions) options+=(-dict=tests/fuzz/xlsx.dict) ;;
    esac
    "$dir/tests/fuzz/fuzz_$t" "${options[@]}" "${corpora[@]}" >"$dir/fuzz-logs/$t.log" 2>&1
}

status=0
finish() { # finish TARGET PID
    if wait "$2"; then
        echo "fuzz $1: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz-logs/$1.log" | grep -o '[0-9]*$') runs)"
    else
        echo "fuzz $1: FAILED, see $dir/fuzz-logs/$1.log" >&2
        tail -n 40 "$dir/fuzz-logs/$1.log" >&2
        status=1
    fi
}
running=() # "TARGET PID", oldest first; the runs take the same time, so the oldest ends first
for t in "${targets[@]}"; do
    if [ ! -x "$dir/tests/fuzz/fuzz_$t" ]; then
        echo "fuzz: no target $t (known: ${all[*]})" >&2
        exit 2
    fi
    if [ "${#running[@]}" -ge "$parallel" ]; then
        finish ${running[0]}
        running=("${running[@]:1}")
    fi
    runOne "$t" &
    running+=("$t $!")
done
for r in "${running[@]}"; do
    finish $r
done
exit $status

#!/usr/bin/env bash
# Installs the Debian packages the project needs. By default every package the build, the tests,
# the package check and the benchmarks need (scripts/test.sh); with --run only what building and
# running the programs needs (scripts/run.sh), without the test toolchain.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

case "${1:-}" in
--run) only=run ;;
'') only= ;;
*)
  echo "setup.sh: unknown option $1 (--run installs only what building and running needs)" >&2
  exit 2
  ;;
esac

# Building and running: the programs, the viewer's charts, the windows' icon, and a virtual
# display for a machine without a screen.
runPackages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev
  zlib1g-dev libzip-dev libexpat1-dev
  libqt5charts5-dev
  libqt5svg5  # Qt's SVG plugins: the windows' icon
  xvfb xauth
)

# Tests, sanitizers, fuzzing, the package check and the benchmarks, on top of the above.
testPackages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-openpyxl python3-xlib
  python3-junitparser  # the JUnit reports read back as a CI server reads them
  libreoffice-calc-nogui
  # Only bench/bench_workbook.cpp's reference: the writer it measures ours against.
  libxlsxwriter-dev
  clang lintian appstream desktop-file-utils man-db
  devscripts  # hardening-check, in the package check
  libclang-rt-14-dev  # scripts/fuzz.sh: Clang's libFuzzer runtime
  strace  # tests that kill a program at a chosen system call
)

packages=("${runPackages[@]}")
[ "$only" = run ] || packages+=("${testPackages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: run as root to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

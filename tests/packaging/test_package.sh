#!/usr/bin/env bash
# Checks the Debian package that `cpack -G DEB` wrote in a build folder: its control fields and
# dependencies, its contents, a man page for every program whose options match the program's
# --help and that names every other program, each program's --version, the users' README and
# the changelog, hardening-check on every program, the desktop entries and AppStream metadata,
# that apt could install it here (a simulation), lintian (errors fail), that the packaged
# program starts from PATH and closes, that the program's and the viewer's windows carry the
# package's icon and the class their desktop entries name, that no program holds a path of the
# build, and that a second build of the package from a copy of the source in another folder
# gives the same bytes. Prints what it finds; exits non-zero on the
# first failed check.
#
# usage: test_package.sh BUILD_DIR
# The second build runs as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says (ninja's default when unset).
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

fail() {
    echo "test_package: FAIL: $*" >&2
    exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
deb=$build/varnholt_${version}_amd64.deb
[ -f "$deb" ] || fail "no package $deb"
echo "== $deb"

# ---- control fields and dependencies
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varnholt ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = electronics ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^.+\ \<.+@.+\>$ ]] || fail "Maintainer '$(field Maintainer)'"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no extended description"
depends=$(field Depends)
echo "Depends: $depends"
# The shared libraries the programs link, as dpkg-shlibdeps names their packages.
for package in libc6 libstdc++6 libqt5core5a libqt5gui5 libqt5widgets5 libqt5serialport5 \
    libqt5charts5 libqt5svg5 libxcb1 libzip4 libexpat1 zlib1g; do
    tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | grep -qxF -- "$package" ||
        fail "Depends lacks $package"
done

# ---- contents
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
echo "$contents" | grep -v '/$'
programs=(varnholt varnholt-convert varnholt-mcu-sim varnholt-smu-sim varnholt-view varnholt-report varnholt-run)
expected=(
    /usr/share/applications/org.varnholt.Varnholt.desktop
    /usr/share/applications/org.varnholt.Varnholt.View.desktop
    /usr/share/icons/hicolor/scalable/apps/org.varnholt.Varnholt.svg
    /usr/share/metainfo/org.varnholt.Varnholt.metainfo.xml
    /usr/share/doc/varnholt/README.md.gz
    /usr/share/doc/varnholt/copyright
    /usr/share/doc/varnholt/changelog.gz
    /usr/share/varnholt/plans/batteryCharging.plan
    /usr/share/varnholt/plans/getSocOcvTable.plan
    /usr/share/varnholt/plans/currentPerformanceTest.plan
    /usr/share/varnholt/plans/custom.plan
)
for p in "${programs[@]}"; do
    expected+=("/usr/bin/$p" "/usr/share/man/man1/$p.1.gz")
done
for path in "${expected[@]}"; do
    grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path"
done
# Nothing outside /usr, nothing of the build or the tests.
if grep -v '^/usr/' <<<"$contents" | grep -qv '^/$'; then
    fail "files outside /usr: $(grep -v '^/usr/' <<<"$contents" | grep -v '^/$' | tr '\n' ' ')"
fi
if grep -Eq '/(test_|bench_)|\.a$|\.h$' <<<"$contents"; then
    fail "test, benchmark or development files in the package"
fi

# ---- unpacked: programs, man pages, desktop entry, metadata
unpacked=$(mktemp -d)
second=$(mktemp -d)
trap 'rm -rf "$unpacked" "$second"' EXIT
dpkg-deb -x "$deb" "$unpacked"
bin=$unpacked/usr/bin
for p in $(ls "$bin"); do
    page=$unpacked/usr/share/man/man1/$p.1.gz
    [ -f "$page" ] || fail "$p has no man page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "man page of $p: $warnings"
    zcat "$page" | grep -q "^\.TH .*\"Varnholt $version\"" || fail "the man page of $p is not of version $version"
    # The man pages name each other.
    seeAlso=$(zcat "$page" | sed 's/\\-/-/g' | sed -n '/^\.SH SEE ALSO/,/^\.SH /p')
    for other in $(ls "$bin"); do
        [ "$other" = "$p" ] || grep -q "^\.BR $other (1)" <<<"$seeAlso" ||
            fail "the man page of $p does not name $other under SEE ALSO"
    done
    # Each program, the window too, answers --version (and --help, below) without a display.
    [ "$(env -u DISPLAY "$bin/$p" --version)" = "$p $version" ] || fail "$p --version says '$("$bin/$p" --version)'"
    # Every option of --help has its own entry in the man page: a tag line of bold words
    # (.B, .BI, .BR) naming it. Roff writes a minus as \-.
    text=$(zcat "$page" | sed 's/\\-/-/g')
    for option in $("$bin/$p" --help | grep -oE -- '(^|[ ,])--[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
        grep -Eq -- "^\.B[IR]? (.* )?$option( |\"|$)" <<<"$text" || fail "the man page of $p lacks an entry for $option"
    done
done

# ---- hardening: hardening-check on every program; a "no" fails, except where the check says
# itself that it cannot tell (below)
echo "== hardening-check"
command -v hardening-check >/dev/null || fail "no hardening-check (package devscripts, scripts/setup.sh)"
skip=()
# Control-flow protection needs C start files built for it, which a release gives exactly when
# its dpkg-buildflags asks for -fcf-protection (Debian 12 does not: no program there has it).
dpkg-buildflags --get CXXFLAGS | grep -q -- '-fcf-protection' || skip+=(--nocfprotection)
# "Fortify: no, only unprotected functions found" is, as its manual says, what a program built
# with fortify shows when every call it has was proved safe at compile time or cannot be checked
# at run time; then the build's compile commands must show that everything was fortified.
fortifiedBuild() {
    /usr/bin/python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, sys
commands, root = json.load(open(sys.argv[1])), sys.argv[2]
ours = [c for c in commands if c["file"].startswith((root + "/src/", root + "/tools/", root + "/sim/"))]
bare = [c["file"] for c in ours if "-D_FORTIFY_SOURCE=" not in c.get("command", " ".join(c.get("arguments", [])))]
print(f"{len(ours)} compiled sources, {len(bare)} without fortify", *bare[:5], file=sys.stderr)
sys.exit(0 if ours and not bare else 1)
PY
}
for p in $(ls "$bin"); do
    report=$(hardening-check "${skip[@]}" "$bin/$p" || true)
    echo "$report"
    missing=$(grep ': no' <<<"$report" | grep -v '(ignored)$' || true)
    if grep -q 'Fortify Source functions: no, only unprotected functions found' <<<"$missing"; then
        fortifiedBuild || fail "$p has no fortified calls and its build was not fortified"
        missing=$(grep -v 'Fortify Source functions' <<<"$missing" || true)
    fi
    [ -z "$missing" ] || fail "hardening-check on $p: $(tr -s ' \n' ' ' <<<"$missing")"
done

# ---- the users' documentation: a README of their own, compressed; the changelog's release
doc=$unpacked/usr/share/doc/varnholt
gzip -t "$doc/README.md.gz" || fail "README.md.gz is not a whole gzip file"
readme=$(zcat "$doc/README.md.gz")
changes=$(zcat "$doc/changelog.gz")
for p in $(ls "$bin"); do
    grep -qw -- "$p" <<<"$readme" || fail "the README does not tell of $p"
    grep -qw -- "$p" <<<"$changes" || fail "the changelog does not name $p"
done
# Nothing of the source tree or the build, which the package does not have.
if grep -nE '(scripts/|build/|\bsrc/|cmake )' <<<"$readme"; then fail "the README names the developers' tree"; fi
grep -q "^varnholt ($version)" <<<"$changes" || fail "the changelog has no entry for $version"

for desktop in "$unpacked"/usr/share/applications/*.desktop; do
    name=$(basename "$desktop")
    desktop-file-validate "$desktop" || fail "desktop entry $name"
    exec=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$bin/${exec%% *}" ] || fail "$name starts '$exec', which the package does not hold"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$unpacked/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon for $name"
    grep -q '^StartupWMClass=' "$desktop" || fail "$name names no StartupWMClass"
done
metainfo=$unpacked/usr/share/metainfo/org.varnholt.Varnholt.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "AppStream metadata"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata has no release $version"
for p in $(ls "$bin"); do
    grep -q "<binary>$p</binary>" "$metainfo" || fail "the metadata's <provides> lacks $p"
done
# The FILES sections of the programs that write logs name every folder they use.
for p in varnholt varnholt-run; do
    files=$(zcat "$unpacked/usr/share/man/man1/$p.1.gz" | sed 's/\\-/-/g' | sed -n '/^\.SH FILES/,/^\.SH [^F]/p')
    for folder in 'XDG_RUNTIME_DIR/varnholt-ports' '/tmp/varnholt-ports-' 'XDG_STATE_HOME/varnholt' '.local/state/varnholt'; do
        grep -qF -- "$folder" <<<"$files" || fail "the FILES section of $p does not name $folder"
    done
done

# ---- apt would install it and its dependencies (a simulation: nothing changes here)
apt-get install -s -q "$deb" >"$unpacked/apt.log" 2>&1 || { cat "$unpacked/apt.log"; fail "apt cannot install the package"; }
grep -q '^Inst varnholt ' "$unpacked/apt.log" || { cat "$unpacked/apt.log"; fail "apt would not install varnholt"; }

# ---- lintian: errors fail; warnings and notes are shown
if command -v lintian >/dev/null; then
    echo "== lintian"
    status=0
    findings=$(lintian --fail-on error --display-info "$deb" 2>&1) || status=$?
    grep -v 'running with root privileges' <<<"$findings" || true
    [ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"
fi

# ---- the packaged program starts from PATH and closes from its window
echo "== the packaged program"
PATH=$bin:$PATH "$root/tests/support/virtualDisplay.sh" /usr/bin/python3 "$root/tests/app/program_close.py" varnholt ||
    fail "the packaged program did not start and close"

# ---- the windows as a task bar sees them: the package's icon, the class the entries name
echo "== the windows' icon and class"
applications=$unpacked/usr/share/applications
PATH=$bin:$PATH "$root/tests/support/virtualDisplay.sh" /usr/bin/python3 "$root/tests/packaging/window_identity.py" \
    "$bin/varnholt" Varnholt "$applications/org.varnholt.Varnholt.desktop" ||
    fail "the program's window"
PATH=$bin:$PATH "$root/tests/support/virtualDisplay.sh" /usr/bin/python3 "$root/tests/packaging/window_identity.py" \
    "$bin/varnholt-view" "Varnholt viewer" "$applications/org.varnholt.Varnholt.View.desktop" ||
    fail "the viewer's window"

# ---- reproducible: the same source, copied to another folder and built there, gives the same
# package; so no path of the machine that built it may be in a program
echo "== no build path in the programs"
for p in $(ls "$bin"); do
    for path in "$root" "$build"; do
        if grep -qaF -- "$path" "$bin/$p"; then fail "$p holds the path $path"; fi
    done
done
echo "== a second build of the package, from a copy of the source in $second/source"
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
mkdir "$second/source"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # The files of the checkout as they are now (changes not yet committed too), not its builds.
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 cp --parents -a -t "$second/source" 2>/dev/null) || fail "the source cannot be copied"
    # The package's file times come from the last commit, which the copy has no history of.
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
    export SOURCE_DATE_EPOCH
else
    tar -C "$root" --exclude="./$(realpath --relative-to="$root" "$build")" -cf - . | tar -C "$second/source" -xf - ||
        fail "the source cannot be copied"
fi
cmake -S "$second/source" -B "$second/build" -G Ninja -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" \
    -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" -DBUILD_TESTING=OFF -DVARNHOLT_BENCH=OFF >/dev/null ||
    fail "the second build does not configure"
cmake --build "$second/build" >"$second/build.log" 2>&1 || { tail -20 "$second/build.log"; fail "the second build failed"; }
(cd "$second/build" && cpack -G DEB >/dev/null) || fail "the second package was not made"
again=$second/build/$(basename "$deb")
if ! cmp -s "$deb" "$again"; then
    # Say what differs: the listings (modes, owners, sizes, times), then the contents.
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again") | head -20 || true
    mkdir "$second/one" "$second/two"
    dpkg-deb -R "$deb" "$second/one" && dpkg-deb -R "$again" "$second/two"
    diff -r --brief "$second/one" "$second/two" || true
    launcher=$(cache CMAKE_CXX_COMPILER_LAUNCHER)
    [ -z "$launcher" ] || echo "the first build ran through $launcher, which may write the source paths otherwise (ccache's base_dir makes them relative): make the package of a build without it, as scripts/test.sh does" >&2
    fail "two builds of the package differ"
fi
echo "the second build gave the same $(basename "$deb") ($(stat -c %s "$deb") bytes)"

echo "test_package: the package passed every check"

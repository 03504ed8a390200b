"""varnholt-run on the simulated bench: both simulators on pseudo-terminals as one bench (the
SMU simulator publishes its cell, the MCU simulator gauges it with a set SOC error), each
scenario in a folder and a virtual port folder of its own.

  pass      a charge-rest-discharge plan in accelerated time, limits it holds: exit 0, a
            JUnit report without failures (read by junitparser), the report's files
  fail      the same plan with a limit it breaks: exit 1, the failing check named
  refused   a plan with errors: exit 2, each error with its line, nothing sent to the SMU
  sigterm   SIGTERM while built-in case 4's first step runs: the output switched off, both
            logs placed, exit 3
  smukill   the SMU simulator killed while a step runs: exit 3, output-off attempted, logs placed
  realtime  a short plan at real time without an MCU link: output off first, one sample a
            second, exit 0
  onerest   a plan of one 1 s rest, run 20 times in accelerated time: every run finished,
            exit 0, its one step counted and shown
  early     SIGTERM the moment the first step switches the output on: counted as step 1
  diskfull  the output folder on a full disk (a small tmpfs, as root): exit 3, the disk named
            with its cause, not the instrument

  refusals  outputs into a missing folder, empty port names, a limit without an MCU link:
            each exit 2 before anything reaches the SMU; no Qt noise on stderr without
            XDG_RUNTIME_DIR
  fulldisk  the BDF file into a full tmpfs (as root), beside an earlier run's JUnit file:
            exit 3, the BDF file named as not written with its cause, in the summary and in the
            JUnit file that replaced the earlier one

With --texts-reworded the runner is a build whose worker status texts are all reworded: the
program must hold none of the window's texts, and the scenario must pass as it is.

pass and fail start in a workspace that holds an earlier run's JUnit and BDF files: the run
replaces both, and fail's logs judged again with --report-only replace its JUnit file too.

Time. With --time-scale the runner's steps run on a clock that many times faster, beside the
SMU simulator's --speed; the report integrates the SMU's current over real time, so its
capacity figure is the simulated one over the factor (no capacity limit is held here), while
the SOC errors are ratios and keep their meaning. Waits end at the processes' own lines and
the command log; program_driver.HANG_S only catches a hang."""
import argparse
import glob
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_driver import (HANG_S, CommandLog, Failure, end_started, journal_lines, sheet_rows,  # noqa: E402
                            start_simulator, wait_until)

SCALE = 100
OUTPUT_ON = "smua.source.output = smua.OUTPUT_ON"
OUTPUT_OFF = ("smua.source.output = smua.OUTPUT_OFF", "smua.source.output =  smua.OUTPUT_OFF")

CYCLE_PLAN = """# one cycle for the report: full, a rest, a discharge to empty, a rest
constant voltage 4200 mV, current limit 1860 mA, until the current is below 155 mA
rest 1200 s, output off
constant current -2000 mA until below 3000 mV or above 4300 mV
rest 1200 s, output off
"""
LONG_STEP_PLAN = """constant current -500 mA until below 2500 mV or above 4300 mV
rest 600 s
"""
BAD_PLAN = """constant current -500 mA until below 2500 mV or above 4300 mV
rest 99999 s, output off
pulse train of nothing
"""
SHORT_PLAN = """rest 3 s, output off
constant current -500 mA until below 2500 mV or above 4300 mV or after 3 s
"""
ONE_REST_PLAN = """rest 1 s, output off
"""
# Texts the workers show in the window; a runner build with the texts reworded holds none.
WINDOW_TEXTS = (b"Testcase is finished.", b"Connection failed!", b"Port is occuped!", b"open success!",
                b"Port may be removed or occupied", b"SmData save failed!", b"Instrument open failed!")


# The exit status ctest reads as a skipped test (SKIP_RETURN_CODE).
SKIP_STATUS = 77


class Skip(Exception):
    """The scenario cannot run here; the reason is printed."""


class Runner:
    """varnholt-run as a process: its stdout lines as they come."""

    def __init__(self, command, workdir, env):
        self.proc = subprocess.Popen(command, cwd=workdir, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines, self.errors = [], []
        threading.Thread(target=self.read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self.read, args=(self.proc.stderr, self.errors), daemon=True).start()

    @staticmethod
    def read(stream, into):
        for line in stream:
            into.append(line.rstrip("\n"))

    def said(self, prefix):
        return next((line for line in list(self.lines) if line.startswith(prefix)), None)

    def wait(self):
        status = self.proc.wait(timeout=HANG_S * 10)
        time.sleep(0.2)  # the readers take the last lines
        return status

    def text(self):
        return "\n".join(self.lines) + "\n--- stderr\n" + "\n".join(self.errors)


def bench(args, top, soc=97, speed=SCALE):
    tag = str(os.getpid())
    command_log = os.path.join(top, "commands.txt")
    cell = os.path.join(top, "bench-cell")
    smu = start_simulator([args.smu_sim, "--link-name", "runsmu" + tag, "--speed", str(speed), "--soc", str(soc),
                           "--bench", "--bench-file", cell, "--command-log", command_log, "--exit-with-parent"],
                          "ready ")
    start_simulator([args.mcu_sim, "--link-name", "runmcu" + tag, "--rate", "20", "--bench", "--bench-file", cell,
                     "--soc-offset", "1.0", "--exit-with-parent"], "varnholt-mcu-sim: ")
    return smu, "runsmu" + tag, "runmcu" + tag, command_log


def write(path, text):
    with open(path, "w") as f:
        f.write(text)
    return path


def logs_placed(out, problems):
    for kind in ("SmData", "McuData"):
        books = glob.glob(os.path.join(out, f"*-{kind}.xlsx"))
        if len(books) != 1:
            problems.append(f"{kind}: {len(books)} workbooks in {out}")
        elif len(sheet_rows(books[0])) < 2:
            problems.append(f"{books[0]} holds no row")


def junit_suite(path):
    import junitparser
    suites = list(junitparser.JUnitXml.fromfile(path))
    if len(suites) != 1:
        raise Failure(f"{path}: {len(suites)} test suites")
    return suites[0]


STALE = '<property name="verdict" value="held"/> of an earlier run'


def verdict_run(args, top, env, limit, expected):
    out = os.path.join(top, "out")
    os.makedirs(out)
    _, smu, mcu, _ = bench(args, top)
    plan = write(os.path.join(top, "cycle.plan"), CYCLE_PLAN)
    junit = write(os.path.join(top, "run.junit.xml"), STALE)
    write(os.path.join(out, "run.bdf.csv"), STALE)
    run = Runner([args.runner, "--smu", smu, "--mcu", mcu, "--plan", plan, "--out", out, "--time-scale", str(SCALE),
                  "--max-error", limit, "--max-error-at-empty", "all=8", "--junit", junit,
                  "--bdf", os.path.join(out, "run.bdf.csv")], top, env)
    status = run.wait()
    print(run.text())
    problems = []
    if status != expected:
        problems.append(f"exit status {status}, not {expected}")
    logs_placed(out, problems)
    for ext in ("txt", "json", "csv", "png"):
        if len(glob.glob(os.path.join(out, f"*-Accuracy.{ext}"))) != 1:
            problems.append(f"no Accuracy.{ext} beside the logs")
    if not os.path.exists(os.path.join(out, "run.bdf.csv")):
        problems.append("no BDF file")
    for f in (junit, os.path.join(out, "run.bdf.csv")):
        if STALE in open(f).read():
            problems.append(f"{f} still holds the earlier run's")
    suite = junit_suite(junit)
    failures = [c for c in suite if any(type(r).__name__ == "Failure" for r in c.result)]
    errors = [c for c in suite if any(type(r).__name__ == "Error" for r in c.result)]
    if errors:
        problems.append(f"JUnit errors: {[c.name for c in errors]}")
    return problems, run, failures


def scenario_pass(args, top, env):
    problems, run, failures = verdict_run(args, top, env, "NomSOC=6", 0)
    if failures:
        problems.append(f"JUnit failures: {[c.name for c in failures]}")
    if not run.said("verdict: held"):
        problems.append("no held verdict")
    return problems


def scenario_fail(args, top, env):
    problems, run, failures = verdict_run(args, top, env, "NomSOC=0.5", 1)
    named = [c.name for c in failures]
    if not any("NomSOC max error" in n for n in named):
        problems.append(f"the NomSOC max error check is not among the JUnit failures {named}")
    if not any(line.startswith("  FAILED NomSOC max error") for line in run.lines):
        problems.append("the summary does not name the failing check")
    # The same logs judged again in the same workspace with a limit they hold: the failed
    # run's JUnit file gives way to this verdict.
    out = os.path.join(top, "out")
    junit = os.path.join(top, "run.junit.xml")
    sm = glob.glob(os.path.join(out, "*-SmData.xlsx"))
    mcu = glob.glob(os.path.join(out, "*-McuData.xlsx"))
    if len(sm) == 1 and len(mcu) == 1:
        again = subprocess.run([args.runner, "--report-only", sm[0], mcu[0], "--max-error", "NomSOC=6",
                                "--junit", junit], cwd=top, env=env, capture_output=True, text=True, timeout=HANG_S)
        print(again.stdout, again.stderr)
        if again.returncode != 0:
            problems.append(f"--report-only: exit status {again.returncode}, not 0")
        suite = junit_suite(junit)
        verdict = [p.value for p in suite.properties() if p.name == "verdict"]
        if verdict != ["held"] or any(c.result for c in suite if c.name.endswith("limit")):
            problems.append(f"--report-only left the JUnit verdict {verdict}")
    return problems


def scenario_refused(args, top, env):
    _, smu, mcu, command_log = bench(args, top)
    plan = write(os.path.join(top, "bad.plan"), BAD_PLAN)
    run = Runner([args.runner, "--smu", smu, "--mcu", mcu, "--plan", plan], top, env)
    status = run.wait()
    print(run.text())
    problems = []
    if status != 2:
        problems.append(f"exit status {status}, not 2")
    for line in ("line 2:", "line 3:"):
        if not any(line in e for e in run.errors):
            problems.append(f"no error for {line}")
    if os.path.exists(command_log) and open(command_log).read():
        problems.append("commands reached the SMU: " + open(command_log).read()[:200])
    if glob.glob(os.path.join(top, "*.journal")) or glob.glob(os.path.join(top, "*.xlsx")):
        problems.append("a refused plan left logs")
    check = subprocess.run([args.runner, "--check-plan", plan], capture_output=True, text=True, timeout=HANG_S)
    if check.returncode != 2 or "line 2:" not in check.stderr:
        problems.append(f"--check-plan: status {check.returncode}, {check.stderr!r}")
    # Several files: each is checked and named, and one bad plan among good ones gives status 2.
    good = write(os.path.join(top, "good.plan"), LONG_STEP_PLAN)
    for files, status in (([good, good], 0), ([good, plan, good], 2)):
        check = subprocess.run([args.runner, "--check-plan", *files], capture_output=True, text=True, timeout=HANG_S)
        held = [line for line in check.stdout.splitlines() if line.startswith(good + ": ") and "within the safe window" in line]
        if check.returncode != status or len(held) != files.count(good):
            problems.append(f"--check-plan {' '.join(files)}: status {check.returncode}, {check.stdout!r} {check.stderr!r}")
        if status and f"{plan}: line 2:" not in check.stderr:
            problems.append(f"--check-plan {' '.join(files)} does not name the bad plan's line: {check.stderr!r}")
    return problems


def interrupted(args, top, env, interrupt, what, wait_for_line=True):
    """Runs a long step (of a plan, or built-in case 4's charge) and interrupts it once the
    output is on; the command log and the run."""
    smu_proc, smu, mcu, command_log = bench(args, top, soc=90)
    commands = CommandLog(command_log)
    plan = write(os.path.join(top, "long.plan"), LONG_STEP_PLAN)
    test = ["--plan", plan] if what == "plan" else ["--case", "4"]
    run = Runner([args.runner, "--smu", smu, "--mcu", mcu, *test, "--time-scale", "10"], top, env)
    if wait_for_line:
        wait_until(lambda: run.said("step 1/2" if what == "plan" else "step 1/18"), HANG_S,
                   "the first step's progress line")
    wait_until(lambda: commands.count(OUTPUT_ON) > 0, HANG_S, "the output switched on")
    # The runner shows a step the moment it starts: the MCU's first frames may still be on
    # their way, and a link without a frame places no McuData log.
    wait_until(lambda: any(journal_lines(j, "F") for j in glob.glob(os.path.join(top, "*-McuData.journal"))),
               HANG_S, "an MCU frame in the McuData journal")
    at = time.time()
    interrupt(run, smu_proc)
    status = run.wait()
    time.sleep(0.3)
    commands.stop = True
    print(run.text())
    problems = []
    if status != 3:
        problems.append(f"exit status {status}, not 3")
    logs_placed(top, problems)
    return problems, run, commands, at


def scenario_sigterm(args, top, env):
    problems, run, commands, at = interrupted(args, top, env, lambda r, smu: r.proc.send_signal(signal.SIGTERM),
                                              "case")
    after = [c for t, c in commands.lines if t >= at]
    last_on = max((i for i, c in enumerate(after) if c == OUTPUT_ON), default=-1)
    if not any(c in OUTPUT_OFF for c in after[last_on + 1:]):
        problems.append(f"no output off after the signal: {after[-10:]}")
    if not run.said("verdict: not judged: the run was ended by SIGTERM during step 1 of 18"):
        problems.append("the verdict does not name the signal and the step")
    journals = glob.glob(os.path.join(top, "*-SmData.journal"))
    if journals:
        problems.append(f"the SmData journal was left: {journals}")
    return problems


def scenario_smukill(args, top, env):
    problems, run, _, _ = interrupted(args, top, env, lambda r, smu: smu.kill(), "plan")
    if not any("output off attempted" in e for e in run.errors):
        problems.append("no output-off attempt reported")
    if not run.said("verdict: not judged: the source-measure unit failed"):
        problems.append("the verdict does not name the instrument")
    return problems


def scenario_realtime(args, top, env):
    _, smu, _, command_log = bench(args, top, speed=1)
    commands = CommandLog(command_log)
    plan = write(os.path.join(top, "short.plan"), SHORT_PLAN)
    run = Runner([args.runner, "--smu", smu, "--plan", plan], top, env)
    status = run.wait()
    time.sleep(0.3)
    commands.stop = True
    print(run.text())
    problems = []
    if status != 0:
        problems.append(f"exit status {status}, not 0")
    sent = [c for _, c in commands.lines]
    if not sent or sent[0] not in OUTPUT_OFF:
        problems.append(f"the first command is not output off: {sent[:3]}")
    books = glob.glob(os.path.join(top, "*-SmData.xlsx"))
    if len(books) != 1:
        problems.append(f"{len(books)} SmData workbooks")
    else:
        rows = sheet_rows(books[0])[1:]
        # A sample a real second over 3 s of rest and up to 3 s of current.
        if not 5 <= len(rows) <= 9:
            problems.append(f"{len(rows)} samples in about 6 s")
    if not run.said("summary: varnholt-run short, finished, step 2 of 2"):
        problems.append("no summary of a finished run")
    return problems


def scenario_onerest(args, top, env):
    _, smu, _, _ = bench(args, top)
    plan = write(os.path.join(top, "one.plan"), ONE_REST_PLAN)
    problems = []
    for k in range(20):
        out = os.path.join(top, f"run{k}")
        os.makedirs(out)
        run = Runner([args.runner, "--smu", smu, "--plan", plan, "--out", out, "--time-scale", str(SCALE)], top, env)
        status = run.wait()
        if status != 0 or not run.said("summary: varnholt-run one, finished, step 1 of 1") or \
                not run.said("step 1/1 rest 1 s, output off"):
            print(run.text())
            problems.append(f"run {k}: exit status {status}, not a finished run of its one step")
    return problems


def scenario_early(args, top, env):
    problems, run, _, _ = interrupted(args, top, env, lambda r, smu: r.proc.send_signal(signal.SIGTERM), "plan",
                                      wait_for_line=False)
    if not run.said("verdict: not judged: the run was ended by SIGTERM during step 1 of 2"):
        problems.append("the verdict does not count the running step")
    if not run.said("summary: varnholt-run long, ended by SIGTERM, step 1 of 2"):
        problems.append("the summary does not count the running step")
    return problems


def full_disk_run(args, top, env, smu, free):
    """A short plan into a folder of a 1 MiB tmpfs filled up to `free` bytes, with the fallback
    folder on the same disk: the run, its status, its verdict line and the folder."""
    disk = os.path.join(top, f"disk{free}")
    os.makedirs(disk)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk], check=True)
    try:
        out = os.path.join(disk, "out")
        os.makedirs(out)
        env = dict(env, XDG_STATE_HOME=os.path.join(disk, "state"))
        plan = write(os.path.join(top, "short.plan"), SHORT_PLAN)
        path = os.path.join(disk, "ballast")
        ballast = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(ballast, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass  # full
        os.ftruncate(ballast, max(0, os.path.getsize(path) - free))
        os.close(ballast)
        run = Runner([args.runner, "--smu", smu, "--plan", plan, "--out", out, "--time-scale", str(SCALE)], top, env)
        status = run.wait()
        print(run.text())
        journals = glob.glob(os.path.join(out, "*-SmData.journal"))
        return run, status, run.said("verdict: not judged: ") or "", out, journals
    finally:
        subprocess.run(["umount", "-l", disk])


def scenario_diskfull(args, top, env):
    if os.geteuid() != 0:
        raise Skip("a full disk needs a tmpfs, which only root may mount")
    _, smu, _, _ = bench(args, top)
    problems = []
    # No room at all: neither a journal nor a workbook is written. Room for the journal (a
    # page) but not for a workbook: its rows are kept there, and it is named.
    for free, kept in ((0, " SmData rows are lost: no journal holds them"),
                       (4096, "SmData rows are kept in the journal " + "{out}/")):
        run, status, verdict, out, journals = full_disk_run(args, top, env, smu, free)
        kept = kept.format(out=out)
        if free and not any(verdict.endswith(j) for j in journals):
            problems.append(f"free {free}: the journal named is not on the disk: {journals}")
        if status != 3:
            problems.append(f"free {free}: exit status {status}, not 3")
        if "the disk failed: the SmData log could not be saved" not in verdict or \
                "No space left on device" not in verdict or kept not in verdict:
            problems.append(f"free {free}: the verdict does not name the disk, its cause and the rows: {verdict!r}")
        if any("source-measure unit failed" in line or "instrument stopped" in line for line in run.lines + run.errors):
            problems.append(f"free {free}: the disk's failure is reported as the instrument's")
        if not run.said("summary: varnholt-run short, failed, step 2 of 2"):
            problems.append(f"free {free}: the summary does not say the run failed after its two steps")
    return problems


def check_reworded(runner):
    """A runner built with the texts reworded holds none of the window's texts."""
    with open(runner, "rb") as f:
        program = f.read()
    held = [t.decode() for t in WINDOW_TEXTS if t in program]
    problems = [f"the reworded build still holds {held}"] if held else []
    if b" (reworded)" not in program:
        problems.append("the runner holds no reworded text")
    return problems


def scenario_refusals(args, top, env):
    _, smu, mcu, command_log = bench(args, top)
    plan = write(os.path.join(top, "short.plan"), SHORT_PLAN)
    missing = os.path.join(top, "missing")
    cases = [
        (["--out", missing], "--out names no folder: " + missing),
        (["--junit", os.path.join(missing, "run.junit.xml")], "--junit names no folder: " + missing),
        (["--bdf", os.path.join(missing, "run.bdf.csv")], "--bdf names no folder: " + missing),
        (["--mcu", ""], "--mcu is given an empty name"),
        (["--max-error", "all=3"], "needs --mcu"),
    ]
    problems = []
    for extra, refusal in cases:
        command = [args.runner, "--smu", smu, "--plan", plan, *extra]
        done = subprocess.run(command, cwd=top, env=env, capture_output=True, text=True, timeout=HANG_S)
        if done.returncode != 2 or refusal not in done.stderr:
            problems.append(f"{extra}: exit status {done.returncode}, {done.stderr!r}")
    done = subprocess.run([args.runner, "--smu", "", "--plan", plan], cwd=top, env=env, capture_output=True,
                          text=True, timeout=HANG_S)
    if done.returncode != 2 or "--smu is given an empty name" not in done.stderr:
        problems.append(f"--smu '': exit status {done.returncode}, {done.stderr!r}")
    # A refused run does not leave an earlier run's verdict for CI to read.
    junit = write(os.path.join(top, "run.junit.xml"), STALE)
    done = subprocess.run([args.runner, "--smu", smu, "--mcu", "", "--plan", plan, "--junit", junit], cwd=top,
                          env=env, capture_output=True, text=True, timeout=HANG_S)
    errors = [r.message for c in junit_suite(junit) for r in c.result if type(r).__name__ == "Error"]
    if done.returncode != 2 or not any("the run was refused: --mcu is given an empty name" in m for m in errors):
        problems.append(f"a refused run's JUnit file: {open(junit).read()!r}")
    if os.path.exists(command_log) and open(command_log).read():
        problems.append("commands reached the SMU: " + open(command_log).read()[:200])
    if glob.glob(os.path.join(top, "*.journal")) or glob.glob(os.path.join(top, "*.xlsx")):
        problems.append("a refused run left logs")
    # A CI service's environment: no runtime folder, and Qt keeps quiet.
    bare = {k: v for k, v in env.items() if k != "XDG_RUNTIME_DIR"}
    check = subprocess.run([args.runner, "--check-plan", plan], cwd=top, env=bare, capture_output=True, text=True,
                           timeout=HANG_S)
    if check.returncode != 0 or check.stderr or check.stdout != plan + ": 2 steps, within the safe window\n":
        problems.append(f"--check-plan without XDG_RUNTIME_DIR: {check.returncode}, {check.stdout!r}, {check.stderr!r}")
    return problems


def scenario_fulldisk(args, top, env):
    if os.geteuid() != 0:
        raise Skip("a full disk needs a tmpfs, which only root may mount")
    disk = os.path.join(top, "disk")
    os.makedirs(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk], capture_output=True, text=True)
    if mounted.returncode != 0:
        raise Skip("no tmpfs: " + mounted.stderr.strip())
    try:
        # At real time, so that the run itself is judged: the exit status is the output's.
        _, smu, _, _ = bench(args, top, speed=1)
        plan = write(os.path.join(top, "short.plan"), SHORT_PLAN)
        junit = write(os.path.join(disk, "run.junit.xml"), STALE + " " * 8192)
        bdf = os.path.join(disk, "run.bdf.csv")
        ballast = os.open(os.path.join(disk, "ballast"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(ballast, b"x" * 4096) > 0:
                pass
        except OSError:
            pass  # full: what the test wants
        os.close(ballast)
        run = Runner([args.runner, "--smu", smu, "--plan", plan, "--junit", junit, "--bdf", bdf], top, env)
        status = run.wait()
        print(run.text())
        problems = []
        if status != 3 or not run.said("verdict: held"):
            problems.append(f"exit status {status}, not 3 after a held verdict")
        named = f"  NOT WRITTEN the Battery Data Format file {bdf}: "
        line = run.said(named)
        if not line or "No space left on device" not in line:
            problems.append(f"the summary does not name the BDF file and its cause: {line!r}")
        if os.path.exists(bdf):
            problems.append("a BDF file is on the full disk")
        text = open(junit).read() if os.path.exists(junit) else ""
        if STALE in text:
            problems.append("the earlier run's JUnit file is still there")
        elif text:
            errors = [c for c in junit_suite(junit) if any(type(r).__name__ == "Error" for r in c.result)]
            if not any(bdf in (r.message or "") for c in errors for r in c.result):
                problems.append(f"the JUnit file does not name the BDF file: {text}")
        return problems
    finally:
        end_started()
        subprocess.run(["umount", disk])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--runner", required=True)
    parser.add_argument("--mcu-sim", required=True)
    parser.add_argument("--smu-sim", required=True)
    parser.add_argument("--texts-reworded", action="store_true")
    args = parser.parse_args()
    top = tempfile.mkdtemp(prefix=f"program_run_{args.scenario}_")
    ports = os.path.join(top, "ports")
    os.makedirs(ports, mode=0o700)
    os.environ["XDG_RUNTIME_DIR"] = ports  # a port folder of this test's own
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    problems = []
    try:
        if args.texts_reworded:
            problems = check_reworded(args.runner)
        problems = problems or globals()["scenario_" + args.scenario](args, top, env)
    except Failure as e:
        problems = [str(e)]
    except Skip as e:
        print("SKIP:", e)
        subprocess.run(["rm", "-rf", top])
        return SKIP_STATUS
    finally:
        end_started()
    for p in problems:
        print("FAIL:", p)
    if problems:
        print("files kept in", top)
    else:
        subprocess.run(["rm", "-rf", top])
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

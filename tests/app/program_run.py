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
from program_driver import HANG_S, CommandLog, Failure, end_started, sheet_rows, start_simulator, wait_until  # noqa: E402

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


def verdict_run(args, top, env, limit, expected):
    out = os.path.join(top, "out")
    os.makedirs(out)
    _, smu, mcu, _ = bench(args, top)
    plan = write(os.path.join(top, "cycle.plan"), CYCLE_PLAN)
    junit = os.path.join(top, "run.junit.xml")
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


def interrupted(args, top, env, interrupt, what):
    """Runs a long step (of a plan, or built-in case 4's charge) and interrupts it once the
    output is on; the command log and the run."""
    smu_proc, smu, mcu, command_log = bench(args, top, soc=90)
    commands = CommandLog(command_log)
    plan = write(os.path.join(top, "long.plan"), LONG_STEP_PLAN)
    test = ["--plan", plan] if what == "plan" else ["--case", "4"]
    run = Runner([args.runner, "--smu", smu, "--mcu", mcu, *test, "--time-scale", "10"], top, env)
    wait_until(lambda: run.said("step 1/2" if what == "plan" else "step 1/18"), HANG_S,
               "the first step's progress line")
    wait_until(lambda: commands.count(OUTPUT_ON) > 0, HANG_S, "the output switched on")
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
    if not run.said("verdict: not judged: the run was ended by SIGTERM after step 1 of 18"):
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--runner", required=True)
    parser.add_argument("--mcu-sim", required=True)
    parser.add_argument("--smu-sim", required=True)
    args = parser.parse_args()
    top = tempfile.mkdtemp(prefix=f"program_run_{args.scenario}_")
    ports = os.path.join(top, "ports")
    os.makedirs(ports, mode=0o700)
    os.environ["XDG_RUNTIME_DIR"] = ports  # a port folder of this test's own
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    problems = []
    try:
        problems = globals()["scenario_" + args.scenario](args, top, env)
    except Failure as e:
        problems = [str(e)]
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

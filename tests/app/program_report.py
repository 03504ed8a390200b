"""The gauge accuracy report on one run of the real program on the simulated bench: the SMU
simulator publishes its cell, the MCU simulator gauges it with a set SOC error (--soc-offset,
--soc-gain), and the program, driven through its window under Xvfb, runs test case "Custom"
from a cell at 85 % through its charge, the rest after it and the first discharge train to
empty; End test then ends it. The charge begins at its current limit, so that its taper to
62 mA is a full by the report's rule (a tenth of the charge's highest current): a top-up begun
at 4.2 V from a nearly full cell starts near 500 mA, and at --speed the record shows a cell
that many times smaller than the simulated one, so no capacity of its own makes 62 mA a full's
current. varnholt-report runs on the program's journals and on its
workbooks of the same record; both reports must be made, agree within 0.1 pp on every SOC
figure (max |error|, at full, at empty, fit offset) and within 0.5 % on the capacity, and
find the set error roughly.

Time. The program samples once a real second and times its steps on its own clock, so the
1200 s rest after the charge takes 20 real minutes whatever the simulator's speed; the SMU
simulator's --speed only shortens the charge and the discharge (at 30, the 0.3 C discharge
takes some 6.5 minutes). The figures stay meaningful at that speed because the reference is
a ratio: 100 % at full, 0 % at empty, linear in the charge the SMU's samples pass, and a
sample's current holds for the whole sample in every step from full to empty (the rest and
the constant-current pulse), so the factor between real and simulated time cancels. What
the speed costs is resolution: the cell the MCU reports moves at each SMU command, about
once a real second, by up to speed x 0.0083 pp at 930 mA (0.25 pp at 30), which bounds how
much it adds to max |error|. The measured capacity is the simulated one divided by the
speed (the SMU's currents are held for real seconds), the same in both reports.

The set error, roughly. NomSOC = offset + gain x true SOC, and the report's reference runs
from this test case's full (constant voltage 4.2 V down to 62 mA: the model's cell at about
99.5 %) to its empty (2.8 V under 930 mA: about -1.4 % of the model's scale). So the fit
finds offset + gain x (true SOC at empty), about 1.4 pp below the set offset, and a gain
about 1 % above the set one. The check allows 2.5 pp and 0.03: room for these and the
speed's resolution, while a gauge without the set error (fit offset near -1.4 pp, gain
near 1.01) fails it.

Journals: the program removes each journal once its rows are in placed workbooks; they are
appended in place (one descriptor, never renamed or truncated), so a hard link taken as soon
as each appears holds every line after the program removes its name."""
import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_driver import (HANG_S, CommandLog, Failure, Window, end_started, finish, journal_lines,  # noqa: E402
                            start_program, start_simulator, wait_listed, wait_until)

FIGURES = ("NomSOC(%)", "CusSOC(%)", "SmoothSOC(%)")
SOC_TOLERANCE_PP = 0.1
CAPACITY_TOLERANCE = 0.005
SET_OFFSET_TOLERANCE_PP = 2.5
SET_GAIN_TOLERANCE = 0.03
CUSTOM_CASE = "4"  # the journal numbers test cases from 1; "Custom" is the list's fourth
REST_AFTER_DISCHARGE = "4"  # Custom's steps: charge, rest, discharge train, rest, ...


class JournalKeeper:
    """Hard-links every journal that appears in the folder into `kept`, at once."""

    def __init__(self, folder, kept):
        self.folder, self.kept = folder, kept
        self.names = set()
        self.stop = False
        self.thread = threading.Thread(target=self.follow, daemon=True)
        self.thread.start()

    def follow(self):
        while not self.stop:
            for path in glob.glob(os.path.join(self.folder, "*.journal")):
                name = os.path.basename(path)
                if name not in self.names:
                    try:
                        os.link(path, os.path.join(self.kept, name))
                        self.names.add(name)
                    except FileNotFoundError:
                        pass  # removed between the listing and the link: reported as missing
            time.sleep(0.02)

    def one(self, kind):
        found = [n for n in self.names if n.endswith(f"-{kind}.journal") or re.search(f"-{kind}-\\d+\\.journal$", n)]
        return os.path.join(self.kept, found[0]) if len(found) == 1 else None


def header_stem(path):
    """The workbook stem a journal's header names: `varnholt-journal <version> <kind> <stem> ...`."""
    with open(path) as f:
        words = f.readline().split()
    return words[3] if len(words) >= 4 and words[0] == "varnholt-journal" else None


def placed_rows(path, tag):
    """(rows in the journal, rows its last W line covers)."""
    placed = journal_lines(path, "W")
    return len(journal_lines(path, tag)), int(placed[-1][2]) if placed else 0


def parse_report(text):
    """The figures of one summary: {figure: {name: value}} and the capacity, mAh."""
    figures = {}
    for line in text.splitlines():
        words = line.split()
        if words and words[0] in FIGURES and len(words) == 9:
            names = ("max", "at", "rms", "mean", "full", "empty", "offset", "gain")
            figures[words[0]] = {n: (v if n == "at" else float(v)) for n, v in zip(names, words[1:])}
    capacity = re.search(r"^\s*Measured capacity \(full to empty\): (\S+) mAh$", text, re.M)
    return figures, float(capacity.group(1)) if capacity else None


def run_report(args, sm, mcu, what):
    command = [args.report, sm, mcu]
    print(f"--- report on {what}: {' '.join(command)}")
    done = subprocess.run(command, capture_output=True, text=True, timeout=600)
    print(done.stdout + done.stderr + f"(exit status {done.returncode})")
    return done


def drive(args, top, workdir, program_log):
    tag = str(os.getpid())
    kept = os.path.join(top, "kept")
    os.makedirs(kept)
    command_log = os.path.join(top, "commands.txt")
    cell_file = os.path.join(top, "bench-cell")
    start_simulator([args.smu_sim, "--link-name", "rptsmu" + tag, "--speed", str(args.speed), "--soc", str(args.soc),
                     "--bench-file", cell_file, "--command-log", command_log, "--exit-with-parent"], "ready ")
    start_simulator([args.mcu_sim, "--link-name", "rptmcu" + tag, "--rate", str(args.rate), "--bench-file", cell_file,
                     "--soc-offset", str(args.soc_offset), "--soc-gain", str(args.soc_gain), "--exit-with-parent"],
                    "varnholt-mcu-sim: ")
    commands = CommandLog(command_log)
    keeper = JournalKeeper(workdir, kept)
    proc = start_program(args.program, workdir, program_log)
    w = Window(args.widget_map)
    wait_listed(program_log.name, "MCU", "rptmcu" + tag)
    w.choose("comboBox_McuPortSelection", "rptmcu" + tag)
    w.click("pushButton_McuUartOpen")
    mcu_journal = wait_until(lambda: keeper.one("McuData"), HANG_S, "the McuData journal")
    w.click("tab_Sm")
    wait_listed(program_log.name, "SM", "rptsmu" + tag)
    w.choose("comboBox_SmPortSelection", "rptsmu" + tag)
    w.click("pushButton_SmUartOpen")
    wait_until(lambda: commands.count("*IDN?"), HANG_S, "the instrument's identity query")
    w.choose("comboBox_SmTestcase", "Custom")
    w.click("pushButton_SmStartTest")
    sm_journal = wait_until(lambda: keeper.one("SmData"), HANG_S, "the SmData journal")
    started = time.monotonic()

    # Each step's line, as it comes; the generous bounds only catch a hang.
    discharge_s = 3.2 * 3600 / args.speed
    bounds = {"2": 3 * 3600 / args.speed + 300, "3": 1200 + 600, REST_AFTER_DISCHARGE: 3 * discharge_s + 300}
    for step, bound in bounds.items():
        line = wait_until(lambda: [p for p in journal_lines(sm_journal, "P") if p[3] == step], bound,
                          f"step {step} of the test")[0]
        if line[2] != CUSTOM_CASE:
            raise Failure(f"the test that runs is not Custom: {' '.join(line)}")
        print(f"{time.monotonic() - started:7.1f} s: step {step}: {' '.join(line[4:])}", flush=True)
        if proc.poll() is not None:
            raise Failure(f"the program ended during the test, status {proc.returncode}")
    wait_until(lambda: len([s for s in journal_lines(sm_journal, "S") if s[3] == REST_AFTER_DISCHARGE]) >= 3, 30,
               "three samples of the rest after the discharge")
    w.click("pushButton_SmEndTest")
    # Both logs placed: every row under a W line, and the journals' names gone.
    for journal, row in ((sm_journal, "S"), (mcu_journal, "F")):
        wait_until(lambda: placed_rows(journal, row)[1] == placed_rows(journal, row)[0] > 0 and
                   not os.path.exists(os.path.join(workdir, os.path.basename(journal))), 120,
                   f"{os.path.basename(journal)}'s rows in placed workbooks")
    print(f"{time.monotonic() - started:7.1f} s: both logs placed", flush=True)
    proc.send_signal(signal.SIGTERM)
    status = proc.wait(timeout=30)
    commands.stop = keeper.stop = True
    problems = [] if status == 0 else [f"the program's exit status {status}"]
    return sm_journal, mcu_journal, problems


def compare(journal_report, book_report, args):
    problems = []
    (jf, jcap), (bf, bcap) = parse_report(journal_report.stdout), parse_report(book_report.stdout)
    for name, figures, cap in (("journals", jf, jcap), ("workbooks", bf, bcap)):
        if set(figures) != set(FIGURES) or cap is None:
            problems.append(f"the report on the {name} gives no complete summary")
    if problems:
        return problems
    print(f"{'figure':14} {'value':7} {'journals':>9} {'workbooks':>9} {'diff':>7}")
    for figure in FIGURES:
        for value in ("max", "full", "empty", "offset"):
            a, b = jf[figure][value], bf[figure][value]
            print(f"{figure:14} {value:7} {a:9.2f} {b:9.2f} {b - a:+7.2f}")
            if abs(b - a) > SOC_TOLERANCE_PP:
                problems.append(f"{figure} {value}: {a:.2f} from the journals, {b:.2f} from the workbooks")
    print(f"capacity: {jcap:.1f} mAh from the journals, {bcap:.1f} mAh from the workbooks")
    if abs(bcap - jcap) > CAPACITY_TOLERANCE * jcap:
        problems.append(f"capacity: {jcap:.1f} mAh from the journals, {bcap:.1f} mAh from the workbooks")
    for name, figures in (("journals", jf), ("workbooks", bf)):
        nom = figures["NomSOC(%)"]
        if abs(nom["offset"] - args.soc_offset) > SET_OFFSET_TOLERANCE_PP or \
                abs(nom["gain"] - args.soc_gain) > SET_GAIN_TOLERANCE:
            problems.append(f"the report on the {name} finds NomSOC offset {nom['offset']:+.2f} pp, gain "
                            f"{nom['gain']:.4f}; set {args.soc_offset:+.2f} pp, {args.soc_gain:.4f}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    for name in ("--program", "--widget-map", "--mcu-sim", "--smu-sim", "--report"):
        parser.add_argument(name, required=True)
    parser.add_argument("--speed", type=float, default=30)
    parser.add_argument("--soc", type=float, default=85)
    parser.add_argument("--rate", type=float, default=20)
    parser.add_argument("--soc-offset", type=float, default=3.0)
    parser.add_argument("--soc-gain", type=float, default=0.96)
    args = parser.parse_args()
    top = tempfile.mkdtemp(prefix="varnholt-report-run-")
    workdir = os.path.join(top, "work")
    os.makedirs(workdir)
    with open(os.path.join(top, "program.log"), "w") as program_log:
        try:
            sm_journal, mcu_journal, problems = drive(args, top, workdir, program_log)
        except Failure as e:
            problems = [str(e)]
        finally:
            end_started()
    if not problems:
        books = [os.path.join(workdir, header_stem(j) + ".xlsx") for j in (sm_journal, mcu_journal)]
        from_journals = run_report(args, sm_journal, mcu_journal, "the journals")
        from_books = run_report(args, books[0], books[1], "the workbooks")
        for name, done in (("journals", from_journals), ("workbooks", from_books)):
            if done.returncode != 0:
                problems.append(f"the report on the {name} was not made (exit status {done.returncode})")
        problems += compare(from_journals, from_books, args)
    return finish(problems, top)


if __name__ == "__main__":
    sys.exit(main())

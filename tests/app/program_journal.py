"""The real program on the simulated bench, driven through its window under Xvfb (clicks and
keys through XTest): both simulators on pseudo-terminals, an MCU link and a source-meter test.

--mode kill9: kill -9 during the test; the journals on disk then hold every row taken up to
the last second before the kill; a restart in the same folder writes them as workbooks
(checked with openpyxl against the journals), says so, and removes the journals.
--mode SIGINT | SIGTERM | SIGHUP: the signal during the test ends the program as a window
close does: the output-off reaches the simulator, both logs are written, exit status 0."""
import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import openpyxl
from Xlib import X, XK, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_close import find_window  # noqa: E402

END_TEST_OFF = "smua.source.output =  smua.OUTPUT_OFF"
MEASURE_V = "print(smua.measure.v())"


class Failure(Exception):
    pass


STARTED = []  # every process started here, ended when the test ends


def wait_until(check, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


class CommandLog:
    """Follows the SMU simulator's command log and notes when each command arrived."""

    def __init__(self, path):
        self.path = path
        self.lines = []  # (arrival time, command)
        self.stop = False
        self.thread = threading.Thread(target=self.follow, daemon=True)
        self.thread.start()

    def follow(self):
        offset, partial = 0, ""
        while not self.stop:
            if os.path.exists(self.path):
                with open(self.path) as f:
                    f.seek(offset)
                    data = f.read()
                    offset = f.tell()
                now = time.time()
                partial += data
                *whole, partial = partial.split("\n")
                self.lines.extend((now, line) for line in whole)
            time.sleep(0.02)

    def count(self, command, before=None):
        return sum(1 for t, c in list(self.lines) if c == command and (before is None or t < before))


class Window:
    def __init__(self, widget_map):
        self.d = display.Display()
        self.window = find_window(self.d, "Varnholt", time.monotonic() + 30)
        if self.window is None:
            raise Failure("the window never appeared")
        out = subprocess.run([widget_map], capture_output=True, text=True, check=True).stdout
        self.places = {}
        for line in out.splitlines():
            name, x, y = line.split()
            self.places[name] = (int(x), int(y))

    def click(self, name):
        origin = self.window.translate_coords(self.d.screen().root, 0, 0)
        x, y = self.places[name]
        xtest.fake_input(self.d, X.MotionNotify, x=x - origin.x, y=y - origin.y)
        self.d.sync()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()
        time.sleep(0.3)

    def type(self, text):
        for ch in text:
            code = self.d.keysym_to_keycode(XK.string_to_keysym(ch))
            xtest.fake_input(self.d, X.KeyPress, code)
            xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def key(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()
        time.sleep(0.2)

    def choose(self, combo, prefix):
        # The popup opens on the click; typing picks the entry that starts with the prefix.
        self.click(combo)
        self.type(prefix)
        time.sleep(0.2)
        self.key("Return")


def start_program(args, workdir, log):
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)  # a real X window
    env["QT_XCB_GL_INTEGRATION"] = "none"
    proc = subprocess.Popen([args.program], cwd=workdir, env=env, stderr=log)
    STARTED.append(proc)
    return proc


def journal_lines(path, tag):
    """The whole lines of one tag as fields [tag, wall_ms, ...], without the boot time and the
    checksum; each line's checksum is checked here with zlib, apart from the program."""
    with open(path) as f:
        lines = f.read().split("\n")[:-1]
    if not lines:
        return []  # not one whole line yet: the syncer has not taken the first to the disk
    if not lines[0].startswith("varnholt-journal 2 "):
        raise Failure(f"{path}: not a version 2 journal")
    fields = []
    for line in lines:
        body, sum_text = line[:-10], line[-8:]
        if line[-10:-8] != " *" or f"{zlib.crc32(body.encode()):08x}" != sum_text:
            raise Failure(f"{path}: bad checksum on {line!r}")
        if line.startswith(tag + " "):
            f = body.split(" ")
            if int(f[2]) < 0:
                raise Failure(f"{path}: no boot time on {line!r}")
            fields.append(f[:2] + f[3:])
    return fields


def sheet_rows(path):
    book = openpyxl.load_workbook(path, read_only=True)
    rows = [list(r) for r in book["Sheet"].iter_rows(values_only=True)]
    book.close()
    return rows


def drive_to_test(args, workdir, tag, program_log):
    """Both simulators, the program, an MCU link and a running test case 0."""
    command_log = os.path.join(workdir, "..", tag + "-commands.txt")
    sims = [
        subprocess.Popen([args.mcu_sim, "--rate", "100", "--link-name", "jrnlmcu" + tag, "--exit-with-parent"],
                         stdout=subprocess.DEVNULL),
        subprocess.Popen([args.smu_sim, "--link-name", "jrnlsmu" + tag, "--command-log", command_log,
                          "--exit-with-parent"], stdout=subprocess.DEVNULL),
    ]
    STARTED.extend(sims)
    ports = os.path.join(os.environ["XDG_RUNTIME_DIR"], "varnholt-ports")
    for name in ("jrnlmcu" + tag, "jrnlsmu" + tag):
        wait_until(lambda: os.path.islink(os.path.join(ports, name)), 10, "the simulator " + name)
    commands = CommandLog(command_log)
    proc = start_program(args, workdir, program_log)
    w = Window(args.widget_map)
    time.sleep(1.0)  # the port lists fill within a listing interval
    w.choose("comboBox_McuPortSelection", "jrnlmcu" + tag)
    w.click("pushButton_McuUartOpen")
    wait_until(lambda: glob.glob(os.path.join(workdir, "*-McuData.journal")), 10, "the McuData journal")
    w.click("tab_Sm")
    w.choose("comboBox_SmPortSelection", "jrnlsmu" + tag)
    w.click("pushButton_SmUartOpen")
    wait_until(lambda: commands.count("*IDN?"), 10, "the instrument's identity query")
    w.click("pushButton_SmStartTest")
    wait_until(lambda: glob.glob(os.path.join(workdir, "*-SmData.journal")), 10, "the SmData journal")
    return proc, sims, commands


def kill9(args, workdir, program_log):
    proc, sims, commands = drive_to_test(args, workdir, str(os.getpid()), program_log)
    sm_journal = glob.glob(os.path.join(workdir, "*-SmData.journal"))[0]
    wait_until(lambda: len(journal_lines(sm_journal, "S")) >= 4, 20, "four samples in the journal")
    time.sleep(0.6)
    proc.send_signal(signal.SIGKILL)
    killed = time.time()
    proc.wait()
    time.sleep(0.2)
    kept = os.path.join(workdir, "..", "kept")
    os.makedirs(kept)
    for j in glob.glob(os.path.join(workdir, "*.journal")):
        shutil.copy(j, kept)
    mcu_journal = glob.glob(os.path.join(kept, "*-McuData.journal"))[0]
    sm_journal = glob.glob(os.path.join(kept, "*-SmData.journal"))[0]
    frames = journal_lines(mcu_journal, "F")
    samples = journal_lines(sm_journal, "S")
    steps = journal_lines(sm_journal, "P")
    problems = []
    # Every frame up to the last second before the kill: frames come every 10 ms.
    last_frame_ms = int(frames[-1][1])
    print(f"{len(frames)} frames, the last {killed * 1000 - last_frame_ms:.0f} ms before the kill")
    if last_frame_ms < killed * 1000 - 1000:
        problems.append("the McuData journal misses the last second's frames")
    # Every sample whose voltage query reached the instrument over a second before the kill.
    taken = commands.count(MEASURE_V, before=killed - 1.0)
    print(f"{len(samples)} samples in the journal, {taken} taken over a second before the kill")
    if len(samples) < taken:
        problems.append("the SmData journal misses samples")
    if not steps or steps[0][2:4] != ["1", "1"] or " ".join(steps[0][4:]) != \
            "constant voltage 4200 mV, current limit 1860 mA, until the current is below 155 mA":
        problems.append(f"step line {steps[:1]}")
    if any(s[2:4] != ["1", "1"] for s in samples):
        problems.append("samples not tagged with test case 1, step 1")

    # The restart in the same folder.
    log_path = os.path.join(workdir, "..", "restart.log")
    with open(log_path, "w") as restart_log:
        again = start_program(args, workdir, restart_log)
        wait_until(lambda: not glob.glob(os.path.join(workdir, "*.journal")), 30, "the journals to go")
        time.sleep(0.5)
        again.send_signal(signal.SIGTERM)
        status = again.wait(timeout=10)
    with open(log_path) as f:
        said = f.read()
    print(said)
    mcu_books = glob.glob(os.path.join(workdir, "*-McuData.xlsx"))
    sm_books = glob.glob(os.path.join(workdir, "*-SmData.xlsx"))
    if status != 0:
        problems.append(f"restart exit status {status}")
    if len(mcu_books) != 1 or len(sm_books) != 1:
        problems.append(f"workbooks {os.listdir(workdir)}")
        raise Failure("; ".join(problems))
    mcu_rows = sheet_rows(mcu_books[0])
    sm_rows = sheet_rows(sm_books[0])
    mcu_name, sm_name = os.path.basename(mcu_books[0]), os.path.basename(sm_books[0])
    if f"Recovered {mcu_name}: {len(frames)} rows" not in said:
        problems.append("no McuData recovery text")
    if f"Recovered {sm_name}: {len(samples)} rows; the test did not end, " \
       "the source-measure unit's output may still be on" not in said:
        problems.append("no SmData recovery text")
    if len(mcu_rows) != len(frames) + 1 or mcu_rows[0][0] != "TimeStamp":
        problems.append(f"McuData workbook has {len(mcu_rows)} rows for {len(frames)} frames")
    else:
        for k in (0, len(frames) - 1):
            words = [int(v) for v in frames[k][2:]]
            if mcu_rows[k + 1][0] != k or mcu_rows[k + 1][1:3] != words[0:2]:
                problems.append(f"McuData row {k} differs: {mcu_rows[k + 1][:3]} {words[:2]}")
    if len(sm_rows) != len(samples) + 1:
        problems.append(f"SmData workbook has {len(sm_rows)} rows for {len(samples)} samples")
    else:
        for k, s in enumerate(samples):
            if sm_rows[k + 1] != [int(s[4]), float(s[5]), float(s[6])]:
                problems.append(f"SmData row {k} differs: {sm_rows[k + 1]} {s}")
    commands.stop = True
    return problems


def end_signal(args, workdir, program_log, number):
    proc, sims, commands = drive_to_test(args, workdir, str(os.getpid()), program_log)
    sm_journal = glob.glob(os.path.join(workdir, "*-SmData.journal"))[0]
    wait_until(lambda: len(journal_lines(sm_journal, "S")) >= 3, 20, "three samples")
    sent = time.time()
    proc.send_signal(number)
    try:
        status = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise Failure("the program did not end after the signal")
    took = time.time() - sent
    print(f"ended {took:.3f} s after the signal, status {status}")
    time.sleep(0.3)
    problems = []
    if status != 0:
        problems.append(f"exit status {status}")
    offs = [t for t, c in list(commands.lines) if c == END_TEST_OFF and t >= sent - 0.05]
    if not offs:
        problems.append("End test's output-off never reached the simulator")
    files = sorted(os.listdir(workdir))
    print("files:", files)
    mcu_books = [f for f in files if f.endswith("-McuData.xlsx")]
    sm_books = [f for f in files if f.endswith("-SmData.xlsx")]
    if not mcu_books or len(sm_books) < 1 or any(f.endswith(".journal") for f in files):
        problems.append(f"files after the end: {files}")
    else:
        if len(sheet_rows(os.path.join(workdir, mcu_books[0]))) < 50:
            problems.append("McuData workbook too short")
        samples = sum(len(sheet_rows(os.path.join(workdir, f))) - 1 for f in sm_books)
        if samples < 3:
            problems.append(f"SmData workbooks hold {samples} samples")
    commands.stop = True
    return problems


def main():
    parser = argparse.ArgumentParser()
    for name in ("--mode", "--program", "--widget-map", "--mcu-sim", "--smu-sim"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    top = tempfile.mkdtemp(prefix="varnholt-journal-")
    workdir = os.path.join(top, "work")
    os.makedirs(workdir)
    # The port folder of this test alone (the simulators and the program take it from here),
    # so that tests of other builds on this machine neither see nor take its ports.
    runtime = os.path.join(top, "runtime")
    os.mkdir(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    with open(os.path.join(top, "program.log"), "w") as program_log:
        try:
            if args.mode == "kill9":
                problems = kill9(args, workdir, program_log)
            else:
                problems = end_signal(args, workdir, program_log, getattr(signal, args.mode))
        except Failure as e:
            problems = [str(e)]
        finally:
            # Ended in order, so the simulators take their links away.
            for proc in STARTED:
                if proc.poll() is None:
                    proc.terminate()
                    try:
                        proc.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        proc.kill()
                        proc.wait()
    for p in problems:
        print("FAIL:", p)
    if problems:
        print("program log:", open(os.path.join(top, "program.log")).read())
        print("files kept in", top)
    else:
        shutil.rmtree(top)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

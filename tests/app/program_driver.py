"""Drives the real program and the two simulator programs for the tests of this folder: the
processes started (ended together at the test's end), waits for their signs of readiness, the
program's window under Xvfb (clicks and keys through XTest, at the places widget_map prints),
the SMU simulator's command log, and reading journals and workbooks back."""
import os
import shutil
import subprocess
import threading
import time
import zlib

import openpyxl
from Xlib import X, XK, display
from Xlib.ext import xtest

from program_close import find_window


class Failure(Exception):
    pass


STARTED = []  # every process started here, ended by end_started()


# How long a wait may last before it counts as a hang: waits end at the program's own sign
# (a line, a file, a command), so this only catches a hang, also on two loaded cores.
HANG_S = 60


def wait_until(check, seconds, what):
    """Polls `check` until it gives a true value, which it returns; `seconds` only catches a hang."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


def start_simulator(command, ready_prefix, seconds=HANG_S):
    """Starts a simulator and returns once it has printed its readiness line (it prints it
    after its link is published); the rest of its output is read and dropped."""
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    STARTED.append(proc)
    said = []
    ready = threading.Event()

    def read():
        for line in proc.stdout:
            if not ready.is_set():
                said.append(line)
                if line.startswith(ready_prefix):
                    ready.set()
        ready.set()  # ended without the line: the wait below says so

    threading.Thread(target=read, daemon=True).start()
    if not ready.wait(seconds) or not said or not said[-1].startswith(ready_prefix):
        raise Failure(f"{os.path.basename(command[0])} never said it was ready: {''.join(said)!r}")
    return proc


def use_own_port_folder(top):
    """The port folder of this test alone, under `top` (the simulators and the program take it
    from XDG_RUNTIME_DIR), so that tests of other builds on this machine neither see nor take
    its ports."""
    runtime = os.path.join(top, "runtime")
    os.mkdir(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime


def start_program(program, workdir, log):
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)  # a real X window
    env["QT_XCB_GL_INTEGRATION"] = "none"
    env["QT_LOGGING_RULES"] = "varnholt.app.debug=true"  # its signs of readiness (wait_listed)
    proc = subprocess.Popen([program], cwd=workdir, env=env, stderr=log)
    STARTED.append(proc)
    return proc


def wait_listed(log_path, kind, name):
    """Waits until the program's log says its `kind` ("MCU" or "SM") port list holds `name`:
    only then can the entry be chosen, however long a loaded machine takes to list it."""
    sign = f"{kind} port listed: "

    def listed():
        with open(log_path, errors="replace") as f:
            return any(sign in line and name in line for line in f)
    wait_until(listed, HANG_S, f"the {kind} port {name} in the program's list")


def end_started():
    """Ends every process started here, in order, so that the simulators take their links away."""
    for proc in STARTED:
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    STARTED.clear()


def finish(problems, top):
    """Prints the problems with the program's log and keeps the test's folder for a look, or
    removes the folder; the test's exit status."""
    for p in problems:
        print("FAIL:", p)
    if problems:
        print("program log:", open(os.path.join(top, "program.log")).read())
        print("files kept in", top)
    else:
        shutil.rmtree(top)
    return 1 if problems else 0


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


def journal_lines(path, tag):
    """The whole lines of one tag as fields [tag, wall_ms, ...], without the record number, the
    boot time and the checksum; each line's checksum (over the journal's id, then the line) and
    its record number are checked here with zlib, apart from the program."""
    with open(path) as f:
        lines = f.read().split("\n")[:-1]
    if not lines:
        return []  # not one whole line yet: the syncer has not taken the first to the disk
    if not lines[0].startswith("varnholt-journal 3 "):
        raise Failure(f"{path}: not a version 3 journal")
    journal_id = lines[0][:-10].split(" ")[5]
    fields = []
    for number, line in enumerate(lines):
        body, sum_text = line[:-10], line[-8:]
        covered = body if number == 0 else journal_id + body
        if line[-10:-8] != " *" or f"{zlib.crc32(covered.encode()):08x}" != sum_text:
            raise Failure(f"{path}: bad checksum on {line!r}")
        f = body.split(" ")
        if number > 0 and int(f[1]) != number:
            raise Failure(f"{path}: line {number + 1} is not record {number}: {line!r}")
        if line.startswith(tag + " "):
            if int(f[3]) < 0:
                raise Failure(f"{path}: no boot time on {line!r}")
            fields.append([f[0], f[2]] + f[4:])
    return fields


def sheet_rows(path):
    book = openpyxl.load_workbook(path, read_only=True)
    rows = [list(r) for r in book["Sheet"].iter_rows(values_only=True)]
    book.close()
    return rows

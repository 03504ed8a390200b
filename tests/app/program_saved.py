""""Saved" means on the disk: the real program under Xvfb receives frames from the MCU simulator
at the full line rate; Disconnect is clicked, and the moment the window shows "Connection terminated
and data saved!" (seen on its debug log) the program is killed with SIGKILL. Every frame it took
before the close must then be on the disk, in the journal or in a placed workbook: the rows run
without a gap, and the journal's last row is from the moment of the click, not from the last
periodic sync up to half a second before it. Three trials."""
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

from Xlib import X
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_driver import (HANG_S, STARTED, Failure, Window, end_started, finish, journal_lines,  # noqa: E402
                            sheet_rows, start_simulator, wait_listed, use_own_port_folder,
                            wait_until)

SAVED_TEXT = "MCU status: Connection terminated and data saved!"
RATE = "max"  # the full line rate, 174.5 frames a second
# The journal's last row may be older than the click by the time the click takes to arrive and
# a few frame periods; the periodic sync would leave up to 500 ms.
SLACK_MS = 100


class KillOnText:
    """Reads the program's stderr and kills it with SIGKILL the moment the saved text is logged."""

    def __init__(self, proc, log):
        self.proc, self.log = proc, log
        self.killed_at = None
        self.thread = threading.Thread(target=self.follow, daemon=True)
        self.thread.start()

    def follow(self):
        for raw in self.proc.stderr:
            line = raw.decode(errors="replace")
            if self.killed_at is None and SAVED_TEXT in line:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.killed_at = time.time()
            self.log.write(line)
            self.log.flush()  # read by wait_listed


def click_at_once(w, name):
    """A click whose press is sent at the returned time (the pointer moved there first)."""
    origin = w.window.translate_coords(w.d.screen().root, 0, 0)
    x, y = w.places[name]
    xtest.fake_input(w.d, X.MotionNotify, x=x - origin.x, y=y - origin.y)
    w.d.sync()
    time.sleep(0.05)
    sent = time.time()
    xtest.fake_input(w.d, X.ButtonPress, 1)
    xtest.fake_input(w.d, X.ButtonRelease, 1)
    w.d.sync()
    return sent


def counters_of(workdir):
    """The frames on the disk as (counter, wall ms or None), and where they were found."""
    journals = glob.glob(os.path.join(workdir, "*-McuData.journal"))
    if journals:
        return [(int(f[2]), int(f[1])) for f in journal_lines(journals[0], "F")], "journal"
    books = glob.glob(os.path.join(workdir, "*-McuData*.xlsx"))
    if len(books) == 1:
        return [(int(r[1]), None) for r in sheet_rows(books[0])[1:]], "workbook"
    raise Failure(f"neither a journal nor one workbook: {sorted(os.listdir(workdir))}")


def trial(args, workdir, tag, log):
    sim = start_simulator([args.mcu_sim, "--rate", RATE, "--link-name", "savedmcu" + tag, "--exit-with-parent"],
                          "varnholt-mcu-sim: ")
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)  # a real X window
    env["QT_XCB_GL_INTEGRATION"] = "none"
    env["QT_LOGGING_RULES"] = "varnholt.app.debug=true"
    proc = subprocess.Popen([args.program], cwd=workdir, env=env, stderr=subprocess.PIPE)
    STARTED.append(proc)
    killer = KillOnText(proc, log)
    w = Window(args.widget_map)
    wait_listed(log.name, "MCU", "savedmcu" + tag)
    w.choose("comboBox_McuPortSelection", "savedmcu" + tag)
    w.click("pushButton_McuUartOpen")
    wait_until(lambda: glob.glob(os.path.join(workdir, "*-McuData.journal")), HANG_S, "the McuData journal")
    time.sleep(1.3)  # frames through more than two periodic syncs
    clicked = click_at_once(w, "pushButton_McuUartClose") * 1000
    try:
        proc.wait(timeout=HANG_S)
    except subprocess.TimeoutExpired:
        raise Failure("the saved text never came")
    killer.thread.join(timeout=5)
    sim.terminate()
    if killer.killed_at is None:
        raise Failure(f"the program ended by itself, status {proc.returncode}")
    rows, where = counters_of(workdir)
    problems = []
    if len(rows) < 150:  # over a second of frames
        problems.append(f"only {len(rows)} frames on the disk")
    gaps = [k for k in range(1, len(rows)) if rows[k][0] != (rows[k - 1][0] + 1) % 32768]
    if gaps:
        problems.append(f"{len(gaps)} gaps in the counters, the first after row {gaps[0]}")
    behind = clicked - rows[-1][1] if where == "journal" else None
    print(f"trial {tag}: text {killer.killed_at * 1000 - clicked:.0f} ms after the click, {len(rows)} frames "
          f"in the {where}" + (f", the last {behind:.0f} ms before the click" if behind is not None else ""))
    if behind is not None and behind > SLACK_MS:
        problems.append(f"the journal's last frame is {behind:.0f} ms older than the click")
    return problems


def main():
    parser = argparse.ArgumentParser()
    for name in ("--program", "--widget-map", "--mcu-sim"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    top = tempfile.mkdtemp(prefix="varnholt-saved-")
    use_own_port_folder(top)
    problems = []
    with open(os.path.join(top, "program.log"), "w") as log:
        for n in range(3):
            workdir = os.path.join(top, f"work{n}")
            os.makedirs(workdir)
            try:
                problems += [f"trial {n}: {p}" for p in trial(args, workdir, f"{os.getpid()}x{n}", log)]
            except Failure as e:
                problems.append(f"trial {n}: {e}")
            finally:
                end_started()
    return finish(problems, top)


if __name__ == "__main__":
    sys.exit(main())

"""The real program on the simulated MCU, its journal's disk failing during the log: the journal
moves to the fallback folder with every row, the MCU status line says where the log goes, and
after a kill -9 and a restart with the disk back every frame older than about a second is in one
workbook, once.

--mode full: the working folder is a small tmpfs that fills (needs root for the mount).
--mode eio: strace, attached once the journal exists, fails the next fdatasync of every thread
with EIO: during a log only the journal's syncer syncs, so that is the journal's, and its second
(the moved journal's) goes through.
Exits 77 (skipped) when the mode cannot be set up here."""
import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_driver import (HANG_S, STARTED, Failure, Window, end_started, finish, journal_lines,  # noqa: E402
                            sheet_rows, start_program, start_simulator, wait_listed, use_own_port_folder,
                            wait_until)

SKIPPED = 77
FREE_BYTES = 100 * 1024  # left beside the ballast: a few seconds of frames at the full rate


def fill(folder):
    free = os.statvfs(folder).f_bavail * os.statvfs(folder).f_frsize
    with open(os.path.join(folder, "ballast"), "wb") as f:
        f.write(b"b" * max(0, free - FREE_BYTES))


def break_disk(args, proc, journal, top):
    """--mode eio: strace on every thread of the program, failing the journal's next sync;
    returns once strace says it is attached."""
    if args.mode != "eio":
        return
    said = os.path.join(top, "strace.txt")
    tracer = subprocess.Popen([args.strace, "-f", "-p", str(proc.pid), "-o", "/dev/null",
                               "-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EIO:when=1"],
                              stderr=open(said, "w"))
    STARTED.append(tracer)
    wait_until(lambda: "attached" in open(said).read(), HANG_S, "strace to attach")


def run(args, top, workdir, fallback, program_log):
    tag = str(os.getpid())
    start_simulator([args.mcu_sim, "--rate", "max", "--link-name", "fullmcu" + tag, "--exit-with-parent"],
                    "varnholt-mcu-sim: ")
    proc = start_program(args.program, workdir, program_log)
    w = Window(args.widget_map)
    wait_listed(program_log.name, "MCU", "fullmcu" + tag)
    w.choose("comboBox_McuPortSelection", "fullmcu" + tag)
    w.click("pushButton_McuUartOpen")
    first = wait_until(lambda: glob.glob(os.path.join(workdir, "*-McuData.journal")), HANG_S,
                       "the McuData journal")[0]
    break_disk(args, proc, first, top)
    moved = wait_until(lambda: glob.glob(os.path.join(fallback, "*-McuData.journal")), HANG_S,
                       "the journal in the fallback folder")[0]
    problems = []
    if glob.glob(os.path.join(workdir, "*.journal")):
        problems.append(f"a journal stays in the full folder: {os.listdir(workdir)}")
    cause = "No space left on device" if args.mode == "full" else "Input/output error"
    notice = f"The working folder cannot be written ({cause}); the log goes to {fallback}"

    def told():
        with open(program_log.name, errors="replace") as f:
            return any("MCU status: " in line and notice in line for line in f)
    wait_until(told, HANG_S, "the MCU status line's fallback notice")
    # Rows go on into the moved journal for a while before the kill.
    start = len(journal_lines(moved, "F"))
    wait_until(lambda: len(journal_lines(moved, "F")) > start + 300, HANG_S, "frames in the moved journal")
    time.sleep(0.6)
    proc.send_signal(signal.SIGKILL)
    killed = time.time()
    proc.wait()
    frames = journal_lines(moved, "F")
    last_ms = int(frames[-1][1])
    print(f"{len(frames)} frames in {moved}, the last {killed * 1000 - last_ms:.0f} ms before the kill")
    if last_ms < killed * 1000 - 1000:
        problems.append("the moved journal misses the last second's frames")
    counters = [int(f[2]) for f in frames]
    gaps = [k for k in range(1, len(counters)) if (counters[k] - counters[k - 1]) % 32768 != 1]
    if gaps:
        problems.append(f"frames not consecutive in the moved journal at {gaps[:5]}")

    # The disk back (space freed; the tracer ended with the program), then the restart.
    if args.mode == "full":
        os.remove(os.path.join(workdir, "ballast"))
    log_path = os.path.join(top, "restart.log")
    with open(log_path, "w") as restart_log:
        again = start_program(args.program, workdir, restart_log)
        wait_until(lambda: not glob.glob(os.path.join(workdir, "*.journal")) and
                   not glob.glob(os.path.join(fallback, "*.journal")), HANG_S, "the journals to go")
        wait_until(lambda: "Recovered" in open(log_path, errors="replace").read(), HANG_S, "the recovery text")
        again.send_signal(signal.SIGTERM)
        status = again.wait(timeout=HANG_S)
    if status != 0:
        problems.append(f"restart exit status {status}")
    books = glob.glob(os.path.join(workdir, "*-McuData*.xlsx")) + glob.glob(os.path.join(fallback, "*-McuData*.xlsx"))
    if len(books) != 1:
        problems.append(f"McuData workbooks {books}, one wanted")
        return problems
    rows = sheet_rows(books[0])[1:]
    print(f"{len(rows)} rows in {books[0]}")
    if [r[1] for r in rows] != counters:
        problems.append(f"the workbook's {len(rows)} frames are not the journal's {len(counters)}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    for name in ("--mode", "--program", "--widget-map", "--mcu-sim"):
        parser.add_argument(name, required=True)
    parser.add_argument("--strace")
    args = parser.parse_args()
    if args.mode == "full" and os.geteuid() != 0:
        print("skipped: mounting a small tmpfs needs root")
        return SKIPPED
    if args.mode == "eio" and not args.strace:
        print("skipped: no strace")
        return SKIPPED
    top = tempfile.mkdtemp(prefix="varnholt-diskfault-")
    workdir = os.path.join(top, "work")
    os.makedirs(workdir)
    mounted = args.mode == "full" and subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", workdir]).returncode == 0
    if args.mode == "full" and not mounted:
        print("skipped: cannot mount a tmpfs here")
        shutil.rmtree(top)
        return SKIPPED
    use_own_port_folder(top)
    os.environ["XDG_STATE_HOME"] = os.path.join(top, "state")
    fallback = os.path.join(top, "state", "varnholt")
    if mounted:
        fill(workdir)
    with open(os.path.join(top, "program.log"), "w") as program_log:
        try:
            problems = run(args, top, workdir, fallback, program_log)
        except Failure as e:
            problems = [str(e)]
        finally:
            end_started()
            # What the small disk holds is kept beside the test's other files for a look.
            if mounted:
                for journal in glob.glob(os.path.join(workdir, "*.journal")):
                    shutil.copy(journal, top)
                subprocess.run(["umount", workdir])
    return finish(problems, top)


if __name__ == "__main__":
    sys.exit(main())

"""The real program on the simulated MCU, its working folder a small tmpfs that fills during
the log: the journal moves to the fallback folder with every row, the MCU status line says where
the log goes, and after a kill -9 and a restart with space back every frame older than about a
second is in one workbook, once. Needs root for the mount; exits 77 (skipped) otherwise."""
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
from program_driver import (HANG_S, Failure, Window, end_started, finish, journal_lines,  # noqa: E402
                            sheet_rows, start_program, start_simulator, wait_listed, use_own_port_folder,
                            wait_until)

SKIPPED = 77
FREE_BYTES = 100 * 1024  # left beside the ballast: a few seconds of frames at the full rate


def fill(folder):
    free = os.statvfs(folder).f_bavail * os.statvfs(folder).f_frsize
    with open(os.path.join(folder, "ballast"), "wb") as f:
        f.write(b"b" * max(0, free - FREE_BYTES))


def run(args, top, workdir, fallback, program_log):
    tag = str(os.getpid())
    start_simulator([args.mcu_sim, "--rate", "max", "--link-name", "fullmcu" + tag, "--exit-with-parent"],
                    "varnholt-mcu-sim: ")
    proc = start_program(args.program, workdir, program_log)
    w = Window(args.widget_map)
    wait_listed(program_log.name, "MCU", "fullmcu" + tag)
    w.choose("comboBox_McuPortSelection", "fullmcu" + tag)
    w.click("pushButton_McuUartOpen")
    wait_until(lambda: glob.glob(os.path.join(workdir, "*-McuData.journal")), HANG_S, "the McuData journal")
    moved = wait_until(lambda: glob.glob(os.path.join(fallback, "*-McuData.journal")), HANG_S,
                       "the journal in the fallback folder")[0]
    problems = []
    if glob.glob(os.path.join(workdir, "*.journal")):
        problems.append(f"a journal stays in the full folder: {os.listdir(workdir)}")
    notice = f"The working folder cannot be written (No space left on device); the log goes to {fallback}"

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

    # Space back, then the restart in the same folder.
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
    for name in ("--program", "--widget-map", "--mcu-sim"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("skipped: mounting a small tmpfs needs root")
        return SKIPPED
    top = tempfile.mkdtemp(prefix="varnholt-fulldisk-")
    workdir = os.path.join(top, "work")
    os.makedirs(workdir)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", workdir]).returncode == 0
    if not mounted:
        print("skipped: cannot mount a tmpfs here")
        shutil.rmtree(top)
        return SKIPPED
    use_own_port_folder(top)
    os.environ["XDG_STATE_HOME"] = os.path.join(top, "state")
    fallback = os.path.join(top, "state", "varnholt")
    fill(workdir)
    with open(os.path.join(top, "program.log"), "w") as program_log:
        try:
            problems = run(args, top, workdir, fallback, program_log)
        except Failure as e:
            problems = [str(e)]
        finally:
            end_started()
            # What the small disk holds is kept beside the test's other files for a look.
            for journal in glob.glob(os.path.join(workdir, "*.journal")):
                shutil.copy(journal, top)
            subprocess.run(["umount", workdir])
    return finish(problems, top)


if __name__ == "__main__":
    sys.exit(main())

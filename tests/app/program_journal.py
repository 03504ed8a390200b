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
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_driver import (HANG_S, CommandLog, Failure, Window, end_started, finish, journal_lines,  # noqa: E402
                            sheet_rows, start_program, start_simulator, wait_listed, use_own_port_folder,
                            wait_until)

END_TEST_OFF = "smua.source.output =  smua.OUTPUT_OFF"
MEASURE_V = "print(smua.measure.v())"


def drive_to_test(args, workdir, tag, program_log):
    """Both simulators, the program, an MCU link and a running test case 0."""
    command_log = os.path.join(workdir, "..", tag + "-commands.txt")
    sims = [
        start_simulator([args.mcu_sim, "--rate", "100", "--link-name", "jrnlmcu" + tag, "--exit-with-parent"],
                        "varnholt-mcu-sim: "),
        start_simulator([args.smu_sim, "--link-name", "jrnlsmu" + tag, "--command-log", command_log,
                         "--exit-with-parent"], "ready "),
    ]
    commands = CommandLog(command_log)
    proc = start_program(args.program, workdir, program_log)
    w = Window(args.widget_map)
    wait_listed(program_log.name, "MCU", "jrnlmcu" + tag)
    w.choose("comboBox_McuPortSelection", "jrnlmcu" + tag)
    w.click("pushButton_McuUartOpen")
    wait_until(lambda: glob.glob(os.path.join(workdir, "*-McuData.journal")), HANG_S, "the McuData journal")
    w.click("tab_Sm")
    wait_listed(program_log.name, "SM", "jrnlsmu" + tag)
    w.choose("comboBox_SmPortSelection", "jrnlsmu" + tag)
    w.click("pushButton_SmUartOpen")
    wait_until(lambda: commands.count("*IDN?"), HANG_S, "the instrument's identity query")
    w.click("pushButton_SmStartTest")
    wait_until(lambda: glob.glob(os.path.join(workdir, "*-SmData.journal")), HANG_S, "the SmData journal")
    return proc, sims, commands


def kill9(args, workdir, program_log):
    proc, sims, commands = drive_to_test(args, workdir, str(os.getpid()), program_log)
    sm_journal = glob.glob(os.path.join(workdir, "*-SmData.journal"))[0]
    wait_until(lambda: len(journal_lines(sm_journal, "S")) >= 4, HANG_S, "four samples in the journal")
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
        again = start_program(args.program, workdir, restart_log)
        wait_until(lambda: not glob.glob(os.path.join(workdir, "*.journal")), HANG_S, "the journals to go")
        time.sleep(0.5)
        again.send_signal(signal.SIGTERM)
        status = again.wait(timeout=HANG_S)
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
    wait_until(lambda: len(journal_lines(sm_journal, "S")) >= 3, HANG_S, "three samples")
    sent = time.time()
    proc.send_signal(number)
    try:
        status = proc.wait(timeout=HANG_S)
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
    use_own_port_folder(top)
    with open(os.path.join(top, "program.log"), "w") as program_log:
        try:
            if args.mode == "kill9":
                problems = kill9(args, workdir, program_log)
            else:
                problems = end_signal(args, workdir, program_log, getattr(signal, args.mode))
        except Failure as e:
            problems = [str(e)]
        finally:
            end_started()
    return finish(problems, top)


if __name__ == "__main__":
    sys.exit(main())

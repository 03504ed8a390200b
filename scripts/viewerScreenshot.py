#!/usr/bin/env python3
"""Makes docs/viewer.png from a run on the simulated bench: the SMU simulator publishes its cell,
the MCU simulator gauges it (NomSOC off by +1.5 pp with a gain of 0.98), the program, driven
through its window under Xvfb, runs test case "Custom" from a nearly full cell, and
varnholt-view follows the program's folder on a virtual display of its own. Once the charge
has ended and the rest after it has run a while, two clicks fix cursors A and B (in the charge
and in the rest) and the viewer's screen is written as the PNG.

    xvfb-run -a /usr/bin/python3 scripts/viewerScreenshot.py [--build build] [--out docs/viewer.png]

The rest is timed on the program's clock, so the run takes the charge (a minute or two at
--speed 30) and --rest-seconds of the rest."""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))
from program_driver import (HANG_S, CommandLog, Window, end_started, journal_lines, start_program,  # noqa: E402
                            start_simulator, wait_listed, wait_until)
from program_close import find_window  # noqa: E402
from Xlib import X, display  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

SCREEN = (1280, 1000)


def write_png(path, width, height, bgrx):
    """The screen's 32-bit BGRX pixels as an RGB PNG."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        line = bgrx[y * width * 4:(y + 1) * width * 4]
        for x in range(width):
            b, g, r = line[4 * x], line[4 * x + 1], line[4 * x + 2]
            rows += bytes((r, g, b))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path + ".part", "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    os.replace(path + ".part", path)


def click(d, x, y):
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    d.sync()
    time.sleep(0.3)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    time.sleep(0.5)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    p.add_argument("--out", default=os.path.join(HERE, "..", "docs", "viewer.png"))
    p.add_argument("--rest-seconds", type=float, default=150)
    p.add_argument("--display", default=":93", help="the viewer's virtual display")
    args = p.parse_args()
    b = os.path.abspath(args.build)
    top = tempfile.mkdtemp(prefix="varnholt-shot-")
    workdir = os.path.join(top, "work")
    os.makedirs(workdir)
    tag = str(os.getpid())
    cell = os.path.join(top, "bench-cell")
    commands_path = os.path.join(top, "commands.txt")
    try:
        start_simulator([b + "/sim/smu/varnholt-smu-sim", "--link-name", "shotsmu" + tag, "--speed", "30",
                         "--soc", "97", "--bench-file", cell, "--command-log", commands_path, "--exit-with-parent"],
                        "ready ")
        start_simulator([b + "/sim/mcu/varnholt-mcu-sim", "--link-name", "shotmcu" + tag, "--rate", "20",
                         "--bench-file", cell, "--soc-offset", "1.5", "--soc-gain", "0.98", "--exit-with-parent"],
                        "varnholt-mcu-sim: ")
        commands = CommandLog(commands_path)
        with open(os.path.join(top, "program.log"), "w") as log:
            start_program(b + "/src/app/varnholt", workdir, log)
            w = Window(b + "/tests/app/widget_map")
            wait_listed(log.name, "MCU", "shotmcu" + tag)
            w.choose("comboBox_McuPortSelection", "shotmcu" + tag)
            w.click("pushButton_McuUartOpen")
            w.click("tab_Sm")
            wait_listed(log.name, "SM", "shotsmu" + tag)
            w.choose("comboBox_SmPortSelection", "shotsmu" + tag)
            w.click("pushButton_SmUartOpen")
            wait_until(lambda: commands.count("*IDN?"), HANG_S, "the instrument's identity query")
            w.choose("comboBox_SmTestcase", "Custom")
            w.click("pushButton_SmStartTest")

            # The viewer on a display of its own, where nothing covers it.
            xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten",
                                     "tcp"], stderr=subprocess.DEVNULL)
            time.sleep(1.0)
            env = dict(os.environ, DISPLAY=args.display, QT_XCB_GL_INTEGRATION="none")
            env.pop("QT_QPA_PLATFORM", None)
            viewer = subprocess.Popen([b + "/tools/view/varnholt-view", workdir], env=env, stderr=log)
            try:
                sm = wait_until(lambda: [f for f in os.listdir(workdir) if f.endswith("-SmData.journal")], HANG_S,
                                "the SmData journal")[0]
                path = os.path.join(workdir, sm)
                wait_until(lambda: [l for l in journal_lines(path, "P") if l[3] == "2"], 3600, "the rest after the charge")
                print("the charge has ended; the rest runs", flush=True)
                time.sleep(args.rest_seconds)
                d = display.Display(args.display)
                # The plot spans the window's width right of the controls; A in the charge, B in the rest.
                width = find_window(d, "Varnholt viewer", time.monotonic() + HANG_S).get_geometry().width
                click(d, int(300 + 0.3 * (width - 360)), 300)
                click(d, int(300 + 0.85 * (width - 360)), 300)
                time.sleep(1.5)
                root = d.screen().root
                image = root.get_image(0, 0, SCREEN[0], SCREEN[1], X.ZPixmap, 0xFFFFFFFF)
                write_png(args.out, SCREEN[0], SCREEN[1], image.data)
                print("wrote", args.out, flush=True)
            finally:
                viewer.terminate()
                viewer.wait(timeout=10)
                xvfb.terminate()
                xvfb.wait(timeout=10)
            w.click("pushButton_SmEndTest")
            time.sleep(2)
    finally:
        end_started()
    print("run kept in", top)
    return 0


if __name__ == "__main__":
    sys.exit(main())

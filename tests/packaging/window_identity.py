"""Start a program under an X display (Xvfb), find its window by title and check what a task
bar reads from it: an icon in _NET_WM_ICON (at least one whole image, not blank) and a WM_CLASS
whose class is the StartupWMClass of the program's desktop entry; then close the window as a
window manager would and expect status 0.

usage: window_identity.py PROGRAM TITLE DESKTOP_FILE"""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol

# The window finder of the program's close test, one for both.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from program_close import find_window  # noqa: E402


def icon_images(values):
    """The images of a _NET_WM_ICON value: (width, height, pixels) each, ARGB per pixel."""
    images, i = [], 0
    while i + 2 <= len(values):
        width, height = values[i], values[i + 1]
        pixels = values[i + 2:i + 2 + width * height]
        if width == 0 or height == 0 or len(pixels) != width * height:
            break
        images.append((width, height, pixels))
        i += 2 + width * height
    return images


def check(d, window, desktop_file):
    problems = []
    prop = window.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
    images = icon_images(list(prop.value)) if prop is not None else []
    if not images:
        problems.append("the window has no icon (_NET_WM_ICON)")
    else:
        sizes = ", ".join(f"{w}x{h}" for w, h, _ in images)
        print(f"_NET_WM_ICON: {sizes}")
        if not any(any(p >> 24 for p in pixels) for _, _, pixels in images):
            problems.append("every icon image is fully transparent")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_file)
    wm_class = window.get_wm_class()
    startup_class = entry.get("Desktop Entry", "StartupWMClass", fallback=None)
    print(f"WM_CLASS: {wm_class}, StartupWMClass: {startup_class}")
    if startup_class is None:
        problems.append(f"{desktop_file} names no StartupWMClass")
    elif wm_class is None or wm_class[1] != startup_class:
        problems.append(f"WM_CLASS {wm_class} does not match StartupWMClass={startup_class}")
    return problems


def main():
    program, title, desktop_file = sys.argv[1:4]
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)  # a real X window
    env["QT_XCB_GL_INTEGRATION"] = "none"
    workdir = tempfile.mkdtemp(prefix="varnholt-identity-")
    try:
        return run(program, title, desktop_file, workdir, env)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def run(program, title, desktop_file, workdir, env):
    proc = subprocess.Popen([program], cwd=workdir, env=env)
    d = display.Display()
    window = find_window(d, title, time.monotonic() + 30)
    if window is None:
        proc.kill()
        print(f"FAIL: no window '{title}' appeared")
        return 1
    problems = check(d, window, desktop_file)

    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    window.send_event(protocol.event.ClientMessage(window=window, client_type=protocols,
                                                   data=(32, [delete, X.CurrentTime, 0, 0, 0])))
    d.flush()
    try:
        status = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        problems.append("the program did not end after its window was closed")
        status = None
    if status not in (0, None):
        problems.append(f"exit status {status}")
    for p in problems:
        print(f"FAIL: {os.path.basename(program)}: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

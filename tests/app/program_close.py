"""Start the real program under Xvfb, close its window as a window manager would, and check
that it ends at once with status 0 and writes no file when nothing was done."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display, protocol


def find_window(d, title, deadline):
    while time.monotonic() < deadline:
        stack = [d.screen().root]
        while stack:
            w = stack.pop()
            try:
                name = w.get_wm_name()
                children = w.query_tree().children
            except Exception:
                continue
            if name == title and w.get_attributes().map_state == X.IsViewable:
                return w
            stack.extend(children)
        time.sleep(0.1)
    return None


def main():
    program = sys.argv[1]
    workdir = tempfile.mkdtemp(prefix="varnholt-close-")
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)  # a real X window
    env["QT_XCB_GL_INTEGRATION"] = "none"
    # A port folder of this test's own, not the one that other tests on this machine share.
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="varnholt-close-runtime-")
    atexit.register(shutil.rmtree, env["XDG_RUNTIME_DIR"], True)
    proc = subprocess.Popen([program], cwd=workdir, env=env)
    d = display.Display()
    window = find_window(d, "Varnholt", time.monotonic() + 30)
    if window is None:
        proc.kill()
        print("FAIL: the window never appeared")
        return 1
    geometry = window.get_geometry()
    print(f"window {geometry.width}x{geometry.height}")
    time.sleep(1.0)  # let both workers run a few passes

    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    sent = time.monotonic()
    window.send_event(event)
    d.flush()
    try:
        status = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        print("FAIL: the program did not end after its window was closed")
        return 1
    print(f"ended {time.monotonic() - sent:.3f} s after the close, status {status}")
    files = os.listdir(workdir)
    ok = status == 0 and not files and (geometry.width, geometry.height) == (778, 880)
    if files:
        print("FAIL: files written:", files)
    if status != 0:
        print("FAIL: exit status", status)
    if (geometry.width, geometry.height) != (778, 880):
        print("FAIL: window size")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

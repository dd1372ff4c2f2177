"""Openbox for the X tests, started so that the windows shown after it are
managed: openbox names itself the window manager before it takes the windows
already there, and a window mapped in between stays unmapped. What it runs
at --startup runs after that, so its mark is the sign that it is ready."""
import os
import shutil
import subprocess
import tempfile
import time


def start_openbox(timeout=10.0):
    """The running openbox (a Popen), once it manages windows."""
    folder = tempfile.mkdtemp(prefix="openbox-")
    mark = os.path.join(folder, "ready")
    wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch '{mark}'"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.monotonic() + timeout
    try:
        while not os.path.exists(mark) and wm.poll() is None and time.monotonic() < end:
            time.sleep(0.05)
        ready = os.path.exists(mark)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if not ready:
        wm.terminate()
        wm.wait()
        raise RuntimeError("openbox did not start")
    return wm

#!/usr/bin/env python3
"""vst-test-host --editor under a virtual X server with a window manager:
Nekobi's editor opens in the host's window (effEditOpen answers 1), the
window takes the editor's rectangle, xdotool finds it, and the editor draws
(a screenshot of many colours, kept in the output folder); the host closes
it and exits 0. Our Synth's editor asks for the plug-in window size
preference, a percentage of the 1440x900 display: 75 % x 75 % without one
(1080 x 675), 720 x 359 with a stored 50 % x 40 % (the conversion's single
precision: 900 x 0.4f is 359.99998, truncated).

usage: vst_test_host_editor_test.py VST-TEST-HOST BIN-DIR OUTPUT-DIR
"""
import os
import plistlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, finish  # noqa: E402
from window_manager import start_openbox  # noqa: E402

HOST, BIN, OUTPUT = sys.argv[1], sys.argv[2], sys.argv[3]
TITLE = "vst-test-host editor"


def geometry(window):
    done = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True)
    return dict(line.split("=", 1) for line in done.stdout.split() if "=" in line)


def editor(plugin, env, shot):
    process = subprocess.Popen([HOST, plugin, "--editor", "--secs", "4"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE],
                           capture_output=True, text=True, timeout=20)
    window = found.stdout.split()[0] if found.stdout.split() else None
    size = None
    if check(window is not None, f"{plugin}: no editor window"):
        time.sleep(1.0)   # idle calls: the editor draws
        g = geometry(window)
        size = (int(g.get("WIDTH", 0)), int(g.get("HEIGHT", 0)))
        if shot:
            subprocess.run(["import", "-window", window, shot], check=False)
    out, err = process.communicate(timeout=30)
    check(process.returncode == 0, f"{plugin} --editor: exit {process.returncode}: {err}")
    lines = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return lines, size


def main():
    os.makedirs(OUTPUT, exist_ok=True)
    wm = start_openbox()
    try:
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config")
            shot = os.path.join(OUTPUT, "nekobi.png")
            lines, size = editor("/usr/lib/vst/Nekobi-vst.so", env, shot)
            check(lines.get("editor_open") == "1", f"Nekobi's effEditOpen: {lines}")
            check(lines.get("editor_rect") == "636 108" and size == (636, 108),
                  f"Nekobi's rectangle {lines.get('editor_rect')}, window {size}")
            colours = subprocess.run(["convert", shot, "-format", "%k", "info:"], capture_output=True, text=True)
            check(colours.stdout.strip().isdigit() and int(colours.stdout.strip()) > 50,
                  f"Nekobi's editor drew nothing: {colours.stdout.strip()} colours")
            synth = os.path.join(BIN, "Corvane 4 VST Synth.so")
            prefs = os.path.join(home, "config", "com.kytmark.corvane4.plist")
            for stored, expected in [(None, (1080, 675)), ((50, 40), (720, 359))]:
                if stored:
                    with open(prefs, "rb") as f:
                        values = plistlib.load(f)
                    values["PluginWindowWidth"], values["PluginWindowHeight"] = stored
                    with open(prefs, "wb") as f:
                        plistlib.dump(values, f)
                lines, size = editor(synth, env, None)
                check(lines.get("editor_rect") == "%d %d" % expected and size == expected,
                      f"our Synth with {stored}: rectangle {lines.get('editor_rect')}, window {size}")
    finally:
        wm.terminate()
        wm.wait()
    return finish()


if __name__ == "__main__":
    sys.exit(main())

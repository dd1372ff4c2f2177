#!/usr/bin/env python3
"""An interrupted render leaves nothing behind: corv-render, stopped by SIGINT
(then SIGTERM, then SIGHUP) while it writes a long render, exits with 128 +
the signal, keeps the earlier output as it was and leaves no temporary file
in the folder. The signal is sent as soon as the temporary output holds
samples, so each run takes a fraction of a second.

usage: render_interrupt.py BIN_DIR
"""
import concurrent.futures
import os
import signal
import subprocess
import sys
import tempfile
import time

RENDER = os.path.join(sys.argv[1], "corv-render")
TONE = "module main(0 in, 0 out)(tone)\n{\n    vco osc(1)(44100, 1024);\n    stereo_audio_out o(1)(44100, 1024);\n" \
       "    wire(osc, 1, o, 1);\n    wire(osc, 1, o, 2);\n}\n"
EARLIER = b"an earlier render"


def interrupted(number):
    """Problems of one run stopped by signal `number`, or an empty list."""
    with tempfile.TemporaryDirectory() as d:
        instrument = os.path.join(d, "tone.mom")
        out = os.path.join(d, "out.wav")
        with open(instrument, "w") as f:
            f.write(TONE)
        with open(out, "wb") as f:
            f.write(EARLIER)
        proc = subprocess.Popen([RENDER, instrument, "--seconds", "3600", "--out", out],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        started = False
        while time.monotonic() < deadline and proc.poll() is None and not started:
            started = any(name.startswith(".out.wav.") and os.path.getsize(os.path.join(d, name)) > 44
                          for name in os.listdir(d))
            time.sleep(0.005)
        problems = [] if started else ["no temporary output grew"]
        proc.send_signal(number)
        try:
            _, err = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            _, err = proc.communicate()
            problems.append("did not stop")
        if proc.returncode != 128 + number:
            problems.append("exit status %s, expected %d: %s" % (proc.returncode, 128 + number, err.decode()))
        if b"interrupted" not in err:
            problems.append("no word of the interruption: %r" % err)
        left = sorted(os.listdir(d))
        if left != ["out.wav", "tone.mom"]:
            problems.append("left " + ", ".join(left))
        with open(out, "rb") as f:
            if f.read() != EARLIER:
                problems.append("the earlier output changed")
        return problems


def main():
    names = ("SIGINT", "SIGTERM", "SIGHUP")
    # The three runs side by side: each in its own folder.
    with concurrent.futures.ThreadPoolExecutor(len(names)) as pool:
        results = list(pool.map(lambda name: interrupted(getattr(signal, name)), names))
    failures = 0
    for name, problems in zip(names, results):
        failures += bool(problems)
        print(("FAIL %s: %s" % (name, "; ".join(problems))) if problems else "ok   " + name)
    print("%d passed, %d failed" % (3 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

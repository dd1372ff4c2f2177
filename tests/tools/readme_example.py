#!/usr/bin/env python3
"""Runs the README's "Writing an instrument" example as a newcomer would copy
it: every fenced block of that section, verbatim. A block whose opening fence
names a file ("```text tone.mom") is written to that file in an empty folder;
the "sh" blocks are run there, one after the other, with build/bin/ meaning
the built programs. Then the WAV the commands wrote must hold the note list's
pitch: the frequency of the middle of each note, measured by counting the
zero crossings of its left channel, within 0.5 % of 440 * 2^((note - 69)/12),
and a level that is not silence.

  readme_example.py README.md BIN_DIR

Exit 0 with a line of what was measured, 1 with what differs.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave


def section(readme, title):
    lines = open(readme, encoding="utf-8").read().split("\n")
    start = lines.index("## " + title)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start + 1:end]


def blocks(lines):
    """(info words, text) of each fenced block."""
    out, info, body = [], None, []
    for line in lines:
        if line.startswith("```"):
            if info is None:
                info, body = line[3:].split(), []
            else:
                out.append((info, "\n".join(body) + "\n"))
                info = None
        elif info is not None:
            body.append(line)
    return out


def read_wav(path):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        data = w.readframes(w.getnframes())
    if width != 2:
        raise SystemExit("%s: %d-byte samples, expected 16-bit" % (path, width))
    count = len(data) // (2 * channels)
    left = struct.unpack("<%dh" % (count * channels), data)[0::channels]
    return rate, [s / 32768.0 for s in left]


def frequency(samples, rate):
    """Rising zero crossings over whole periods, with linear interpolation."""
    crossings = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if a < 0.0 <= b:
            crossings.append(i - 1 + (-a) / (b - a))
    if len(crossings) < 3:
        return 0.0
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def main():
    readme, bindir = sys.argv[1], os.path.abspath(sys.argv[2])
    found = blocks(section(readme, "Writing an instrument"))
    files = [(info[1], text) for info, text in found if len(info) == 2]
    commands = [text for info, text in found if info == ["sh"]]
    if not files or not commands:
        print("the section has no file blocks or no sh block")
        return 1
    with tempfile.TemporaryDirectory() as folder:
        for name, text in files:
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        # build/bin/ of the README is the build tree's bin folder here.
        os.symlink(os.path.dirname(bindir), os.path.join(folder, "build"))
        for command in commands:
            run = subprocess.run(["sh", "-e", "-c", command], cwd=folder, capture_output=True, text=True)
            if run.returncode != 0:
                print("%s\nexit %d: %s%s" % (command, run.returncode, run.stdout, run.stderr))
                return 1
        outputs = re.findall(r"--out\s+(\S+)", "".join(commands))
        notes_files = re.findall(r"--notes\s+(\S+)", "".join(commands))
        if len(outputs) != 1 or len(notes_files) != 1:
            print("expected one --out and one --notes in the commands")
            return 1
        rate, left = read_wav(os.path.join(folder, outputs[0]))
        notes = [line.split() for line in open(os.path.join(folder, notes_files[0])) if line.strip()]
    failures = []
    for start, note, _velocity, length in notes:
        start, note, length = float(start), int(note), float(length)
        middle = left[int((start + 0.25 * length) * rate):int((start + 0.75 * length) * rate)]
        expected = 440.0 * 2.0 ** ((note - 69) / 12.0)
        measured = frequency(middle, rate)
        peak = max(abs(s) for s in middle) if middle else 0.0
        print("note %d: %.2f Hz (expected %.2f), peak %.3f" % (note, measured, expected, peak))
        if abs(measured - expected) > 0.005 * expected or peak < 0.05:
            failures.append(note)
    if failures:
        print("wrong pitch or silence for notes %s" % failures)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

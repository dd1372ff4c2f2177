#!/usr/bin/env python3
"""Runs the README's "Writing an instrument" example as a newcomer would copy
it: every fenced block of that section, verbatim. A block whose opening fence
names a file ("```text tone.mom") is written to that file in an empty folder;
the "sh" blocks are run there, one after the other, with build/bin/ meaning
the built programs.

The WAV the commands wrote plays through the master chain: soxi must show two
channels, and sox's stat of the first note (both channels mixed) an RMS above
0.01 and a rough frequency within 2 % of the note's. The same command with
--dry added must hold the note list's pitch exactly: the frequency of the
middle of each note, measured by counting the zero crossings of its left
channel, within 0.5 % of 440 * 2^((note - 69)/12), and a level that is not
silence. After the last note the master chain's delay and reverb still sound
while the dry render is silent.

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


def sox_stat(path, start, length):
    """sox's stat of both channels mixed, from start for length seconds (None: to the end)."""
    trim = ["trim", "%.4f" % start] + (["%.4f" % length] if length is not None else [])
    run = subprocess.run(["sox", path, "-n"] + trim + ["remix", "1,2", "stat"], capture_output=True, text=True)
    values = {}
    for line in run.stderr.splitlines():
        if ":" in line:
            key, value = line.split(":", 1)
            try:
                values[" ".join(key.split())] = float(value)
            except ValueError:
                pass
    return values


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
        notes = [line.split() for line in open(os.path.join(folder, notes_files[0])) if line.strip()]
        wet = os.path.join(folder, outputs[0])
        channels = subprocess.run(["soxi", "-c", wet], capture_output=True, text=True).stdout.strip()
        if channels != "2":
            print("soxi: %r channels, expected 2" % channels)
            return 1
        first_start, first_note, first_length = float(notes[0][0]), int(notes[0][1]), float(notes[0][3])
        stat = sox_stat(wet, first_start, first_length)
        expected = 440.0 * 2.0 ** ((first_note - 69) / 12.0)
        print("master chain, note %d: RMS %.3f, rough frequency %.0f Hz" % (first_note, stat["RMS amplitude"],
                                                                             stat["Rough frequency"]))
        if stat["RMS amplitude"] <= 0.01 or abs(stat["Rough frequency"] - expected) > 0.02 * expected:
            print("the master chain's render is silent or off pitch")
            return 1
        dry_command = commands[-1].replace("--out " + outputs[0], "--dry --out dry.wav")
        run = subprocess.run(["sh", "-e", "-c", dry_command], cwd=folder, capture_output=True, text=True)
        if run.returncode != 0:
            print("%s\nexit %d: %s%s" % (dry_command, run.returncode, run.stdout, run.stderr))
            return 1
        end = max(float(n[0]) + float(n[3]) for n in notes) + 0.05
        wet_tail = sox_stat(wet, end, None)["RMS amplitude"]
        dry_tail = sox_stat(os.path.join(folder, "dry.wav"), end, None)["RMS amplitude"]
        print("after the last note: RMS %.4f through the master chain, %.4f dry" % (wet_tail, dry_tail))
        if not wet_tail > max(dry_tail, 0.01):
            print("the master chain's tail is not longer than the dry one")
            return 1
        rate, left = read_wav(os.path.join(folder, "dry.wav"))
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

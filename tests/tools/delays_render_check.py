#!/usr/bin/env python3
"""Checks corv-render's WAV files of the delay and reverberator instruments
against the float32 models of tests/modules/delays/delays_model.py, which
are written from the modules' documented arithmetic, not from their code.

The instruments put the effect's output on the left channel and its input,
a keyboard gate (exactly 0 or 1), on the right.

  echo WAV --sync RATE TEMPO BEATS
      the synced "delay": the first echo of the gate's rise comes the synced
      length (a beat at the host tempo times the beats, halved until it
      fits the line) after it.
  echo WAV --free RATE CREATED SECONDS
      the free "delay" created with CREATED seconds and given SECONDS by its
      state text: the echo comes trunc-based, D + 1 samples for a whole D.
  reverb WAV RATE DECAY MIX SECONDS
      the reverberator given DECAY and MIX by its state text: every sample
      within one step of the model's (its denormal guard differs by ~1e-20),
      and the tail's energy falling by 60 dB in about DECAY seconds.

Exit 0 with a line of what was measured, 1 with what differs.
"""
import math
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "modules", "delays"))
from delays_model import F, Reverb, delay_echo_after_time, delay_synced_length  # noqa: E402

HIGH = 16384  # half scale


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            raise SystemExit(f"{path}: not 16-bit stereo")
        rate = w.getframerate()
        data = w.readframes(w.getnframes())
    samples = struct.unpack("<%dh" % (len(data) // 2), data)
    return rate, list(samples[0::2]), list(samples[1::2])


def measure_echo(left, right):
    """Frames from the gate's rise to the first echo after the pulse."""
    onset = next((i for i, v in enumerate(right) if v >= HIGH), None)
    if onset is None:
        raise SystemExit("no gate on the right channel")
    end = next((i for i in range(onset, len(right)) if right[i] < HIGH), None)
    if end is None:
        raise SystemExit("the gate never falls")
    echo = next((i for i in range(end, len(left)) if left[i] >= HIGH // 2), None)
    if echo is None:
        raise SystemExit("no echo on the left channel")
    return echo - onset


def to_int16(y):
    """As the sound-file writer converts: clamped, times 32767, truncated."""
    y = 1.0 if y > 1.0 else -1.0 if y < -1.0 else y
    return int(math.trunc(F(y * 32767.0)))


def check_reverb(rate, left, right, decay, mix, seconds):
    rv = Reverb(rate)
    rv.read_state(decay=decay, mix=mix)
    n = min(len(left), int(seconds * rate))
    gate = [1.0 if v == 32767 else 0.0 for v in right[:n]]
    if any(v not in (0, 32767) for v in right[:n]):
        raise SystemExit("the right channel is not a gate")
    expected, _ = rv.block(gate, [0.0] * n)
    worst = max(abs(to_int16(y) - v) for y, v in zip(expected, left[:n]))
    if worst > 1:
        first = next(i for i in range(n) if abs(to_int16(expected[i]) - left[i]) > 1)
        raise SystemExit(f"sample {first}: {left[first]}, the model gives {to_int16(expected[first])}")
    # The tail's energy in 50 ms windows from 0.2 s after the pulse: its
    # slope in dB per second, fitted by least squares.
    start = max(i for i in range(n) if gate[i] == 1.0) + int(0.2 * rate)
    window = int(0.05 * rate)
    points = []
    for s in range(start, n - window, window):
        energy = sum(float(v) * float(v) for v in left[s:s + window]) / window
        points.append((s / rate, 10.0 * math.log10(energy)))
    if len(points) < 8:
        raise SystemExit("the tail is too short to measure")
    mx = sum(p[0] for p in points) / len(points)
    my = sum(p[1] for p in points) / len(points)
    slope = sum((a - mx) * (b - my) for a, b in points) / sum((a - mx) ** 2 for a, _ in points)
    nominal = -60.0 / decay
    # The damping makes the highs die sooner: broadband the tail falls a
    # little faster than the lines' own -60 dB per decay time.
    if not (1.4 * nominal <= slope <= 0.95 * nominal):
        raise SystemExit(f"tail falls {slope:.1f} dB/s, expected about {nominal:.1f}")
    print(f"reverb: {n} samples within one step of the model; tail {slope:.1f} dB/s (nominal {nominal:.1f})")


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    mode, path = argv[1], argv[2]
    rate, left, right = read_wav(path)
    if mode == "echo" and argv[3] == "--sync":
        expected, _ = delay_synced_length(int(argv[4]), float(argv[5]), float(argv[6]))
    elif mode == "echo" and argv[3] == "--free":
        expected = delay_echo_after_time(int(argv[4]), float(argv[5]), float(argv[6]))
    elif mode == "reverb":
        check_reverb(int(argv[3]), left, right, float(argv[4]), float(argv[5]), float(argv[6]))
        return
    else:
        raise SystemExit(__doc__)
    if int(argv[4]) != rate:
        raise SystemExit(f"the file's rate is {rate}, not {argv[4]}")
    measured = measure_echo(left, right)
    if measured != expected:
        raise SystemExit(f"echo after {measured} samples, the model gives {expected}")
    print(f"echo after {measured} samples, as the model gives")


main(sys.argv)

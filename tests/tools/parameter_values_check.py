#!/usr/bin/env python3
"""What docs/MODULES.md says the values mean, measured in corv-render's WAV
(--dry, 44.1 kHz, 3 s): for the tremolo and the compressor a constant 0.5
through the module, the last 2 s measured; for the others a key's gate or
pitch, or a constant, through the module on the left outlet, the source
itself on the right where the timing is measured against it.

  tremolo: the gain swings between 1 - depth and 1 + depth, `speed` is in
  cycles per minute, stereo (mono_stereo 1) swings the right outlet against
  the left (left + right stays twice the input), mono gives both the same.
  compressor: on_off 0 is a bypass that keeps only out_gain; on_off 1 with
  ratio 1 (no compression) applies in_gain and out_gain.
  portamento: a jump covers 63 % in `time` / 2 pi, with prop_cst 0 in
  `time` sqrt(jump) / 2 pi.
  static_delay: time_param p delays a key's gate by 5 (p/127)^2 s, less the
  e^-2 pi its one-second glide leaves.
  flanger: `delay` seconds apart, each echo adds feedback times the one
  before, mixed by depth.
  lin_gain: a state value glides over 4000 samples.
  phaser: the internal LFO's `speed` is in cycles per minute: a sine's
  level, swept by the notches, repeats once per cycle.

  parameter_values_check.py BIN_DIR

Exit 0 with a line per case, 1 with what differs.
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100

TREMOLO = """module main(0 in, 0 out)(tremolo_values)
{
    constant          dc(1)(1, 1024, 0.5);
    tremolo           fx(1)(44100, 1024);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(dc, 1, fx, 1);
    wire(fx, 1, speaker, 1);
    wire(fx, 2, speaker, 2);
}
"""

COMPRESSOR = """module main(0 in, 0 out)(compressor_values)
{
    constant          dc(1)(1, 1024, 0.5);
    compressor        fx(1)(44100, 1024);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(dc, 1, fx, 1);
    wire(dc, 1, fx, 2);
    wire(fx, 1, speaker, 1);
}
"""


PORTAMENTO = """module main(0 in, 0 out)(portamento_values)
{
    keyboard          kb(1)(44100, 1, 1, 0);
    portamento        fx(1)(44100, 1024, 0.1);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(kb, 1, fx, 1);
    wire(kb, 2, fx, 2);
    wire(fx, 1, speaker, 1);
    wire(kb, 2, speaker, 2);
}
"""

STATIC_DELAY = """module main(0 in, 0 out)(static_delay_values)
{
    keyboard          kb(1)(44100, 1, 1, 0);
    static_delay      fx(1)(44100, 1024);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(kb, 1, fx, 1);
    wire(fx, 1, speaker, 1);
    wire(kb, 1, speaker, 2);
}
"""

# The gate scaled to 0.25 so that the echoes stay below full scale.
FLANGER = """module main(0 in, 0 out)(flanger_values)
{
    keyboard          kb(1)(44100, 1, 1, 0);
    lin_gain          scale(1)(44100, 1024, 0, 1);
    flanger           fx(1)(44100, 1024, 0.0038, 0, 0, 0);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(kb, 1, scale, 1);
    wire(scale, 1, fx, 1);
    wire(fx, 1, speaker, 1);
    wire(scale, 1, speaker, 2);
}
"""

LIN_GAIN = """module main(0 in, 0 out)(lin_gain_values)
{
    constant          dc(1)(1, 1024, 0.5);
    lin_gain          fx(1)(44100, 1024, 0, 1);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(dc, 1, fx, 1);
    wire(fx, 1, speaker, 1);
}
"""

# A sine at middle C at half scale into the phaser.
PHASER = """module main(0 in, 0 out)(phaser_values)
{
    vco               osc(1)(44100, 1024);
    lin_gain          scale(1)(44100, 1024, 0, 1);
    phaser            fx(1)(44100, 1024, 500, 0, 0, 0);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(osc, 1, scale, 1);
    wire(scale, 1, fx, 1);
    wire(fx, 1, speaker, 1);
}
"""

# Middle C from 0.5 s, then the F# above (0.5 V) from 1 s: the high note rules.
GLIDE_NOTES = "0.5 60 100 1.5\n1.0 66 100 1.0\n"
# One key from 1.5 s.
GATE_NOTES = "1.5 60 100 1.0\n"


def state(type_name, lines, name="fx"):
    return "  %s %s\n  {\n%s  }\n" % (type_name, name, "".join("     %s\n" % l for l in lines))


def patch(*blocks):
    return "patch root\n{\n%s}\n" % "".join(blocks)


def glide_faults(x, seconds):
    """The left outlet's glide to the right outlet's 0.5 V step covers 63 %
    (1 - 1/e) of it in SECONDS."""
    step = int(np.argmax(x[:, 1] > 0.25))
    reached = int(np.argmax(x[step:, 0] > 0.5 * (1 - np.exp(-1))))
    if abs(reached / RATE - seconds) > 0.002 * seconds + 2.0 / RATE:
        return ["63 %% of the glide in %.5f s, expected %.5f s" % (reached / RATE, seconds)]
    return []


def delay_faults(x, seconds):
    """The left outlet's gate comes SECONDS after the right outlet's."""
    edge = int(np.argmax(x[:, 1] > 0.5))
    late = int(np.argmax(x[:, 0] > 0.5)) - edge
    if abs(late / RATE - seconds) > 2.0 / RATE:
        return ["the gate comes %.5f s late, expected %.5f s" % (late / RATE, seconds)]
    return []


def echo_faults(x, plateaus):
    """The left outlet's levels midway between echoes of the right outlet's
    step: PLATEAUS is (delay in seconds, the levels from the step on)."""
    seconds, levels = plateaus
    edge = int(np.argmax(x[:, 1] > 0.1))
    faults = []
    for k, level in enumerate(levels):
        at = edge + int((k + 0.5) * seconds * RATE)
        if abs(x[at, 0] - level) > 1e-3:
            faults.append("%.4f after %g delays, expected %.4f" % (x[at, 0], k + 0.5, level))
    return faults


def sweep_faults(x, seconds):
    """The left outlet's level (RMS over ten periods of middle C) repeats
    every SECONDS: its autocorrelation peaks there (searched from 0.6 to 1.4
    times it), and not at half of it."""
    power = np.cumsum(x[RATE:, 0] ** 2)
    window = 1686
    level = np.sqrt((power[window:] - power[:-window]) / window)
    level -= level.mean()

    def correlation(lag):
        return np.dot(level[:-lag], level[lag:]) / (len(level) - lag)

    lags = np.arange(int(0.6 * seconds * RATE), int(1.4 * seconds * RATE), 22)
    values = [correlation(lag) for lag in lags]
    period = int(lags[int(np.argmax(values))])
    faults = []
    if abs(period / RATE - seconds) > 0.01 * seconds:
        faults.append("the level repeats every %.4f s, expected %.4f s" % (period / RATE, seconds))
    if correlation(period // 2) > 0.5 * max(values):
        faults.append("the level repeats every half cycle already")
    return faults


def ramp_faults(x, ramp):
    """The left outlet at the given samples: RAMP is a list of (sample, level)."""
    return ["sample %d at %.4f, expected %.4f" % (i, x[i, 0], level) for i, level in ramp
            if abs(x[i, 0] - level) > 2e-3]


# (case, instrument, state text, notes, expected: tremolo (depth, cycles per
# second, stereo), a compressor level, or (a check function, its expectation))
# The expected values are computed here from the reference's words.
CASES = [
    ("tremolo depth 0.5, speed 60, stereo", TREMOLO,
     patch(state("tremolo", ["speed 60", "depth 0.5", "mono_stereo 1"])), None, (0.5, 1.0, True)),
    ("tremolo depth 0.2, speed 150, mono", TREMOLO,
     patch(state("tremolo", ["speed 150", "depth 0.2", "mono_stereo 0"])), None, (0.2, 2.5, False)),
    ("compressor bypass keeps out_gain only", COMPRESSOR,
     patch(state("compressor", ["in_gain 0.4", "out_gain 0.5", "on_off 0"])), None, 0.25),
    ("compressor on at ratio 1 applies both gains", COMPRESSOR,
     patch(state("compressor", ["in_gain 0.4", "out_gain 0.5", "threshold 10", "ratio 1", "on_off 1"])), None, 0.1),
    ("portamento time 0.5, the same time for every jump", PORTAMENTO,
     patch(state("portamento", ["time 0.5", "on_off 1", "prop_cst 1", "legato 0"])), GLIDE_NOTES,
     (glide_faults, 0.5 / (2 * np.pi))),
    ("portamento time 0.5, a half-volt jump, time by the jump", PORTAMENTO,
     patch(state("portamento", ["time 0.5", "on_off 1", "prop_cst 0", "legato 0"])), GLIDE_NOTES,
     (glide_faults, 0.5 * np.sqrt(0.5) / (2 * np.pi))),
    ("static_delay time_param 32", STATIC_DELAY, patch(state("static_delay", ["time_param 32"])), GATE_NOTES,
     (delay_faults, 5 * (32 / 127) ** 2 * (1 - np.exp(-2 * np.pi)))),
    ("flanger delay 0.01, feedback 0.5, depth 0.5", FLANGER,
     patch(state("lin_gain", ["gain 0.25"], "scale"),
           state("flanger", ["delay 0.01", "feedback 0.5", "modulation 0", "depth 0.5"])), GATE_NOTES,
     # dry 0.125, then 0.125 more from each echo, itself halved each time
     (echo_faults, (0.01, [0.125, 0.25, 0.3125, 0.34375]))),
    ("lin_gain gain 0.8 from the state text", LIN_GAIN, patch(state("lin_gain", ["gain 0.8"])), None,
     (ramp_faults, [(1000, 0.1), (2000, 0.2), (4000, 0.4), (30000, 0.4)])),
]
for speed in (120, 60):
    CASES.append(("phaser speed %d, internal LFO" % speed, PHASER,
                  patch(state("vco", ["wave_type 0"], "osc"), state("lin_gain", ["gain 0.5"], "scale"),
                        state("phaser", ["on_off 1", "modulation 2", "depth 0.5", "feedback 0", "frequency 500",
                                         "sync_index 0", "speed %d" % speed, "external_lfo 0"])),
                  None, (sweep_faults, 60.0 / speed)))


def read(path):
    with wave.open(path) as w:
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, 2)
    return frames.astype(float) / 32767.0


def tremolo_faults(x, depth, hertz, stereo):
    faults = []
    left, right = x[RATE:, 0], x[RATE:, 1]
    low, high = 0.5 * (1 - depth), 0.5 * (1 + depth)
    if abs(left.min() - low) > 2e-3 or abs(left.max() - high) > 2e-3:
        faults.append("left swings %.4f .. %.4f, expected %.4f .. %.4f" % (left.min(), left.max(), low, high))
    # The cycles in 2 s: the rises of the swing through its middle.
    centred = left - 0.5
    rises = np.count_nonzero((centred[:-1] < 0) & (centred[1:] >= 0))
    if abs(rises - 2 * hertz) > 1:
        faults.append("%d cycles in 2 s, expected %g" % (rises, 2 * hertz))
    if stereo and np.abs(left + right - 1.0).max() > 2e-3:
        faults.append("left + right is not twice the input")
    if not stereo and np.abs(left - right).max() > 1e-4:
        faults.append("mono outlets differ")
    return faults


def main():
    render = os.path.join(sys.argv[1], "corv-render")
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        for case, instrument, state_text, notes, expect in CASES:
            mom, st, nt, out = (os.path.join(folder, n) for n in ("i.mom", "state.txt", "notes.txt", "out.wav"))
            with open(mom, "w") as f:
                f.write(instrument)
            with open(st, "w") as f:
                f.write(state_text)
            command = [render, mom, "--state", st, "--seconds", "3", "--dry", "--out", out]
            if notes:
                with open(nt, "w") as f:
                    f.write(notes)
                command += ["--notes", nt]
            run = subprocess.run(command, capture_output=True, text=True)
            found = []
            if run.returncode != 0 or run.stderr.strip():
                found.append("exit %d: %s" % (run.returncode, (run.stderr.strip().splitlines() or [""])[0]))
            elif isinstance(expect, tuple) and callable(expect[0]):
                found += expect[0](read(out), expect[1])
            elif isinstance(expect, tuple):
                found += tremolo_faults(read(out), *expect)
            else:
                level = read(out)[RATE:, 0]
                if abs(level.min() - expect) > 1e-3 or abs(level.max() - expect) > 1e-3:
                    found.append("level %.4f .. %.4f, expected %.4f" % (level.min(), level.max(), expect))
            faults += ["%s: %s" % (case, fault) for fault in found]
            print("%s: %s" % (case, "; ".join(found) if found else "as documented"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

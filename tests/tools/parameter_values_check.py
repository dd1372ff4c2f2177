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
  mallet (struck by a gate rising at sample 0): the strike comes 111 samples
  later, the force peaks about rate / (2 pi cutoff) samples after it, and
  the sum of its samples is strength * rate / (2 pi cutoff).
  string (one mode, struck once, its damper open): it rings at its frequency
  times 2^(pitch inlet volts * modulation) and falls as e^(-damping t);
  with four modes and damp_freq 1, mode k (at k times the first) decays
  2^(sqrt(k) - 1) times as fast.
  comb (fed the mallet's pulse): no dry signal, echoes rate / 2^coarse
  samples apart, the first the whole pulse, each `feedback` times the one
  before.
  tube (1 m, open, fed the mallet's pulse): the pulse comes out inverted
  1 m / 343.54 m/s later, then once every round trip, each time
  damping_coef times as much.
  player (a mono file of a 1000 Hz sine at half scale, started by a gate):
  both outlets carry it times `volume`, once or looping; its samples are
  played one per sample whatever the file's rate, so a 22050 Hz file sounds
  an octave high, with the warning that says so.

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


MALLET = """module main(0 in, 0 out)(mallet_values)
{
    constant          gate(1)(1, 1024, 1);
    mallet            fx(1)(44100, 1024, 500, 1);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(gate, 1, fx, 1);
    wire(fx, 1, speaker, 1);
}
"""


def mallet_faults(cutoff, strength):
    def faults(x):
        left = x[:, 0]
        found = []
        onset = int(np.flatnonzero(left)[0]) if left.any() else -1
        if onset != 111:
            found.append("the strike comes at sample %d, expected 111" % onset)
        samples = RATE / (2 * np.pi * cutoff)
        peak = int(np.argmax(left)) - onset
        if abs(peak - samples) > 2:
            found.append("the force peaks %d samples after the strike, expected %.1f" % (peak, samples))
        if abs(left.sum() - strength * samples) > 0.01 * strength * samples:
            found.append("the pulse sums to %.3f, expected %.3f" % (left.sum(), strength * samples))
        return found
    return faults


STRING = """module main(0 in, 0 out)(string_values)
{
    constant          gate(1)(1, 1024, 1);
    constant          pitch(1)(1, 1024, %s);
    mallet            hit(1)(44100, 1024, 500, 0.1);
    string            fx(1)(44100, 1024, 1, 440, 10, 0, 1, 0.2, 0.2);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(gate, 1, hit, 1);
    wire(gate, 1, fx, 1);
    wire(hit, 1, fx, 2);
    wire(pitch, 1, fx, 3);
    wire(fx, 1, speaker, 1);
}
"""


def ringing_faults(hertz, damping):
    def faults(x):
        left = x[:, 0]
        found = []
        # The rises through 0 in the second after the first, and the level
        # of two windows half a second apart.
        second = left[RATE:2 * RATE]
        rises = np.count_nonzero((second[:-1] < 0) & (second[1:] >= 0))
        if abs(rises - hertz) > 1:
            found.append("%d cycles in a second, expected %g" % (rises, hertz))
        window = RATE // 10
        rms = [np.sqrt(np.mean(left[a:a + window] ** 2)) for a in (RATE // 2, RATE)]
        if not rms[0] > 0 or abs(rms[1] / rms[0] - np.exp(-0.5 * damping)) > 0.03 * np.exp(-0.5 * damping):
            found.append("the level falls by %.4f in 0.5 s, expected %.4f" % (rms[1] / max(rms[0], 1e-12),
                                                                              np.exp(-0.5 * damping)))
        return found
    return faults


STRING4 = STRING.replace("1, 440, 10, 0, 1, 0.2, 0.2", "1, 440, 10, 0, 4, 0.13, 0.13")


def mode_decay_faults(damping, damp_freq):
    def faults(x):
        left = x[:, 0]
        found = []
        size = 8192
        frequencies = np.fft.rfftfreq(size, 1 / RATE)

        def level(start, hertz):
            spectrum = np.abs(np.fft.rfft(left[int(start * RATE):int(start * RATE) + size] * np.hanning(size)))
            return spectrum[(frequencies > 0.95 * hertz) & (frequencies < 1.05 * hertz)].max()
        for k in range(1, 5):
            rate = -np.log(level(0.7, 440 * k) / level(0.2, 440 * k)) / 0.5
            expected = damping * 2 ** ((np.sqrt(k) - 1) * damp_freq)
            if abs(rate - expected) > 0.03 * expected:
                found.append("mode %d decays at %.3f per second, expected %.3f" % (k, rate, expected))
        return found
    return faults


COMB = """module main(0 in, 0 out)(comb_values)
{
    constant          gate(1)(1, 1024, 1);
    mallet            hit(1)(44100, 1024, 5000, 1);
    comb              fx(1)(44100, 1024);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(gate, 1, hit, 1);
    wire(hit, 1, fx, 1);
    wire(fx, 1, speaker, 1);
}
"""


def comb_echo_faults(coarse, feedback):
    def faults(x):
        left = x[:, 0]
        found = []
        period = RATE / 2 ** coarse
        pulse = RATE / (2 * np.pi * 5000)   # the sum of the mallet's samples
        strike = 111
        if np.abs(left[:int(strike + period) - 2]).max() > 0:
            found.append("output before the first echo")
        echoes = [left[int(strike + (k + 0.5) * period):int(strike + (k + 1.5) * period)] for k in range(6)]
        peaks = [int(strike + (k + 0.5) * period) + int(np.argmax(e)) for k, e in enumerate(echoes)]
        spacing = (peaks[-1] - peaks[0]) / 5
        if abs(spacing - period) > 0.5:
            found.append("echoes %.2f samples apart, expected %.2f" % (spacing, period))
        sums = np.array([e.sum() for e in echoes])
        if abs(sums[0] - pulse) > 0.01 * pulse:
            found.append("the first echo sums to %.4f, expected the pulse's %.4f" % (sums[0], pulse))
        ratios = sums[1:] / sums[:-1]
        if np.abs(ratios - feedback).max() > 0.01 * feedback:
            found.append("echo ratios %s, expected %g" % (np.round(ratios, 4), feedback))
        return found
    return faults


PLAYER = """module main(0 in, 0 out)(player_values)
{
    constant          gate(1)(1, 1024, 1);
    player            fx(1)(1024);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(gate, 1, fx, 1);
    wire(fx, 1, speaker, 1);
    wire(fx, 2, speaker, 2);
}
"""


TUBE = """module main(0 in, 0 out)(tube_values)
{
    constant          gate(1)(1, 1024, 1);
    mallet            hit(1)(44100, 1024, 5000, 1);
    tube              fx(1)(44100, 1024, 0.01, 1, 1);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(gate, 1, hit, 1);
    wire(hit, 1, fx, 1);
    wire(fx, 1, speaker, 1);
}
"""


def tube_faults(damping):
    def faults(x):
        left = x[:, 0]
        found = []
        pulse = RATE / (2 * np.pi * 5000)
        way = RATE * 1.0 / 343.54   # samples from end to end
        first = 111 + way
        if np.abs(left[:int(first) - 2]).max() > 0:
            found.append("output before the pulse has crossed the tube")
        sums = np.array([left[int(first + (2 * k - 1) * way):int(first + (2 * k + 1) * way)].sum() for k in range(4)])
        expected = -pulse * damping ** np.arange(4)
        if np.abs(sums - expected).max() > 0.01 * pulse:
            found.append("passes sum to %s, expected %s" % (np.round(sums, 4), np.round(expected, 4)))
        return found
    return faults


def sine_file(path, rate):
    """One second of a 1000 Hz sine at half scale, mono, 16 bits."""
    t = np.arange(rate) / rate
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes((0.5 * np.sin(2 * np.pi * 1000 * t) * 32767).astype(np.int16).tobytes())


def player_faults(peak, hertz, looping):
    def faults(x):
        found = []
        playing = x[RATE // 5:RATE * 4 // 5]   # 0.2 s to 0.8 s
        if np.abs(playing[:, 0] - playing[:, 1]).max() > 0:
            found.append("the outlets differ")
        if abs(np.abs(playing[:, 0]).max() - peak) > 1e-3:
            found.append("peak %.4f, expected %.4f" % (np.abs(playing[:, 0]).max(), peak))
        left = playing[:, 0]
        rises = np.count_nonzero((left[:-1] < 0) & (left[1:] >= 0)) / 0.6
        if abs(rises - hertz) > 5:
            found.append("%.0f cycles a second, expected %g" % (rises, hertz))
        later = np.abs(x[RATE * 6 // 5:RATE * 9 // 5, 0]).max()   # 1.2 s to 1.8 s
        if looping and abs(later - peak) > 1e-3:
            found.append("looping, the level after the file's end is %.4f" % later)
        if not looping and later > 0:
            found.append("played once, still %.4f after the file's end" % later)
        return found
    return faults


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
    ("mallet stiffness 500, strength 1", MALLET, patch(state("mallet", ["cutoff 500", "strength 1"])), None, mallet_faults(500, 1)),
    ("mallet stiffness 2000, strength 0.5", MALLET, patch(state("mallet", ["cutoff 2000", "strength 0.5"])), None,
     mallet_faults(2000, 0.5)),
    # A string's state block names the object's bank type.
    ("string at 440 Hz, damping 2", STRING % 0, patch(state("multi_mode", ["damping 2"])), None, ringing_faults(440, 2)),
    ("string one volt down at modulation 1, damping 4", STRING % -1, patch(state("multi_mode", ["damping 4", "modulation 1"])), None,
     ringing_faults(220, 4)),
    ("string one volt down at modulation 0.5", STRING % -1, patch(state("multi_mode", ["damping 2", "modulation 0.5"])), None,
     ringing_faults(440 / 2 ** 0.5, 2)),
    ("string of four modes, damp_freq 1", STRING4 % 0, patch(state("multi_mode", ["damping 2", "damp_freq 1"])), None,
     mode_decay_faults(2, 1)),
    ("comb at 256 Hz, feedback 0.5", COMB, patch(state("comb", ["coarse 8", "feedback 0.5"])), None, comb_echo_faults(8, 0.5)),
    ("comb at 181 Hz, feedback 0.8", COMB, patch(state("comb", ["coarse 7.5", "feedback 0.8"])), None, comb_echo_faults(7.5, 0.8)),
    ("tube damping 0.5", TUBE, patch(state("tube", ["damping_coef 0.5"])), None, tube_faults(0.5)),
    ("tube damping 0.9", TUBE, patch(state("tube", ["damping_coef 0.9"])), None, tube_faults(0.9)),
    # With a sound file: its rate and the warning corv-render must give.
    ("player at volume 0.25, once", PLAYER, patch(state("player", ["volume 0.25", "loop 0"])), None,
     player_faults(0.125, 1000, False), (44100, None)),
    ("player looping a 22050 Hz file at volume 0.5", PLAYER, patch(state("player", ["volume 0.5", "loop 1"])), None,
     player_faults(0.25, 2000, True), (22050, "will be played out of tune")),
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
        for case, instrument, state_text, notes, expect, *sound in CASES:
            mom, st, nt, out, wav = (os.path.join(folder, n)
                                     for n in ("i.mom", "state.txt", "notes.txt", "out.wav", "sound.wav"))
            with open(mom, "w") as f:
                f.write(instrument)
            with open(st, "w") as f:
                f.write(state_text)
            command = [render, mom, "--state", st, "--seconds", "3", "--dry", "--out", out]
            if notes:
                with open(nt, "w") as f:
                    f.write(notes)
                command += ["--notes", nt]
            warning = None
            if sound:
                rate, warning = sound[0]
                sine_file(wav, rate)
                command += ["--player-file", "fx=" + wav]
            run = subprocess.run(command, capture_output=True, text=True)
            found = []
            said = run.stderr.strip()
            if run.returncode != 0 or (said and not (warning and warning in said)):
                found.append("exit %d: %s" % (run.returncode, (said.splitlines() or [""])[0]))
            elif warning and warning not in said:
                found.append("no warning \"%s\"" % warning)
            elif callable(expect):
                found += expect(read(out))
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

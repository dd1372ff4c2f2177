#!/usr/bin/env python3
"""Pulse model of the control-voltage step sequencer, written apart from the
module from its description: the per-sample order (reset edge, run edge,
reset, clock, run change, pass start, step start, pulses with swing, glide,
outputs), the five play modes, the song player, and every single-precision
operation rounded to float32. It runs fixed scenarios and writes, for each,
the state text it starts from, the inputs it is given and the samples at which
each of the four outputs changes level (sequencer_model.inc). Random play
modes draw from a model of the C library's rand() sequence seeded with 1.

The scenarios must match the tests that include the file
(sequencer_model_test.cpp, sequencer_render_e2e_test.cpp).

Run: python3 sequencer_model.py > sequencer_model.inc
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support"))
from float32 import f32 as f, lit_decimal as c_float, trunc  # noqa: E402


class Rand:
    """rand(): additive feedback r[i] = r[i-3] + r[i-31] (mod 2^32), output
    r[i] >> 1; seeded by the multiplicative generator 16807 x mod (2^31 - 1)
    and 310 discarded outputs."""

    def __init__(self, seed=1):
        r = [0] * 34
        r[0] = seed
        for i in range(1, 31):
            # in signed 32-bit arithmetic, as the seeding does
            hi, lo = divmod(r[i - 1], 127773)
            word = 16807 * lo - 2836 * hi
            if word < 0:
                word += 2147483647
            r[i] = word
        self.r = [x & 0xFFFFFFFF for x in r[:31]]
        self.front, self.rear = 3, 0
        for _ in range(310):
            self.next()

    def next(self):
        s = (self.r[self.front] + self.r[self.rear]) & 0xFFFFFFFF
        self.r[self.front] = s
        self.front = (self.front + 1) % 31
        self.rear = (self.rear + 1) % 31
        return s >> 1


class Pattern:
    def __init__(self):
        self.steps = [64] * 16
        self.last_step = 15
        self.pending_last_step = 15
        self.random_length = 15
        self.smooth = 0


class Entry:
    def __init__(self, pattern=0, loop_mark=0, loop_times=0, repeats=0, mode_change=0):
        self.pattern, self.loop_mark, self.loop_times = pattern, loop_mark, loop_times
        self.repeats, self.mode_change = repeats, mode_change


class Song:
    def __init__(self):
        self.entries = [Entry() for _ in range(1000)]
        self.entry = 0
        self.loop_start = 0
        self.loop_count = 1
        self.loop_pass = 1
        self.repeat_count = 1
        self.repeat_pass = 0
        self.last_entry = 0
        self.start_entry = 0


class CvSequencer:
    kind = "cv"

    def __init__(self, rate, rand, songs=True):
        self.rand = rand
        self.patterns = [Pattern() for _ in range(33)]
        self.songs = [Song() for _ in range(8)] if songs else None
        self.sample_rate = f(rate)
        self.mode = 0
        self.pass_started = 0
        self.step_started = 0
        self.clock_level = False
        self.previous_clock_level = False
        self.half_period = f(self.sample_rate / f(960.0))
        self.clock_phase = f(0.0)
        self.pulse = 0
        self.edge_high = 0
        self.edge_pending = 0
        self.tempo_coarse = f(120.0)
        self.tempo_fine = f(0.0)
        self.tempo = f(120.0)
        self.swing = f(0.0)
        self.clock_source = 0
        self.play_mode = 0
        self.requested_play_mode = 0
        self.pendulum_down = 0
        self.random_order = [0] * 16
        self.random_regenerate = 1
        self.random_index = 0
        self.random_count = 0
        self.once = 0
        self.current_song = 0
        self.playing_pattern = 0
        self.requested_pattern = 0
        self.edited_pattern = 0
        self.position = 0
        self.clock_out = self.run_out = self.reset_out = self.step_out = f(0.0)
        self.previous_run_input = False
        self.previous_reset_input = False
        self.run_state = 0
        self.reset_request = False
        self.run_change_pending = False
        self.pending_run_state = 0
        # control voltage
        self.glide_value = f(0.0)
        self.glide_target = f(0.0)
        self.glide_step = f(0.0)
        self.glide_samples = 0
        self.step_seconds = f(0.125)
        # the two variant words (single gate: the gate timer)
        self.gate_count = f(0.0)
        self.gate_length = f(0.0)
        self.fires = []  # (sample, pattern, position)
        self.now = 0

    # tempo ------------------------------------------------------------
    def set_tempo(self, coarse, fine):
        self.tempo_coarse, self.tempo_fine = f(coarse), f(fine)
        self.tempo = f(self.tempo_coarse + f(f(0.1) * self.tempo_fine))
        self.half_period = f(f(f(30.0) * self.sample_rate) / f(f(240.0) * self.tempo))
        self.step_seconds = f(f(15.0) / self.tempo)

    # helpers ----------------------------------------------------------
    def song(self):
        return self.songs[self.current_song]

    def E(self, i):
        return self.song().entries[i] if 0 <= i < 1000 else Entry()

    def draw(self, n):
        return self.rand.next() % (n + 1)

    def table_check(self, p):
        if self.random_regenerate == 1 or p.random_length != p.last_step:
            p.random_length = p.last_step
            self.random_order = [self.draw(p.last_step) for _ in range(16)]
            self.random_regenerate = 0

    def start_position(self, p):
        m = self.play_mode
        if m == 0:
            self.position = 0
        elif m == 1:
            self.position = p.pending_last_step
        elif m == 2:
            self.position = 0
        elif m == 3:
            self.table_check(p)
            self.random_index = 0
            self.position = self.random_order[0]
        elif m == 4:
            self.position = self.draw(p.last_step)
            self.random_count = 0

    def ask_stop(self):
        self.reset_request = True
        self.pending_run_state = 0
        self.run_change_pending = True

    # pass start -------------------------------------------------------
    def pass_start(self):
        if self.songs is None or self.mode == 0:
            self.pass_started = 1
            if self.requested_pattern != self.playing_pattern:
                self.playing_pattern = self.edited_pattern = self.requested_pattern
            if self.requested_play_mode != self.play_mode:
                self.play_mode = self.requested_play_mode
            self.start_position(self.patterns[self.playing_pattern])
        elif self.mode == 1:
            s = self.song()
            self.pass_started = 1
            if s.repeat_pass < s.repeat_count:
                s.repeat_pass += 1
            elif self.E(s.entry).loop_mark == 2:
                if s.loop_pass < s.loop_count:
                    s.loop_pass += 1
                    s.entry = s.loop_start
                    s.repeat_pass = 1
                else:
                    s.entry += 1
                    s.loop_pass = 1
                    s.repeat_pass = 1
                    s.loop_count = 1
            else:
                s.entry += 1
                s.repeat_pass = 1
            if self.E(s.entry).pattern == 0:
                if self.once == 1:
                    self.ask_stop()
                else:
                    s.entry = s.start_entry
            e = self.E(s.entry)
            s.repeat_count = e.repeats
            if e.loop_mark == 1:
                s.loop_count = e.loop_times
                s.loop_start = s.entry
            if 1 <= e.mode_change <= 4:
                self.play_mode = self.requested_play_mode = e.mode_change - 1
                self.start_position(self.patterns[self.playing_pattern])
            if e.pattern == 0:
                self.playing_pattern = 32
            else:
                self.playing_pattern = self.edited_pattern = e.pattern - 1

    # step advance -----------------------------------------------------
    def advance(self):
        p = self.patterns[self.playing_pattern]
        L = p.last_step
        m = self.play_mode
        if m == 0:
            self.position += 1
            if self.position > L:
                self.position = 0
                p.last_step = p.pending_last_step
                self.pass_started = 0
        elif m == 1:
            self.position -= 1
            if self.position < 0:
                self.position = p.pending_last_step
                self.pass_started = 0
        elif m == 2:
            if self.pendulum_down == 0:
                self.position += 1
                if self.position > L:
                    self.pendulum_down = 1
                    self.position -= 1
            else:
                self.position -= 1
                if self.position < 0:
                    self.pendulum_down = 0
                    self.position = 0
                    p.last_step = p.pending_last_step
                    self.pass_started = 0
        elif m == 3:
            self.table_check(p)
            self.position = self.random_order[self.random_index]
            self.random_index += 1
            if self.random_index > L:
                self.random_index = 0
                p.last_step = p.pending_last_step
                self.pass_started = 0
        elif m == 4:
            self.position = self.draw(L)
            self.random_count += 1
            if self.random_count > L:
                self.random_count = 0
                p.last_step = p.pending_last_step
                self.pass_started = 0

    # control voltage --------------------------------------------------
    def fire(self):
        p = self.patterns[self.playing_pattern]
        v = f(f(p.steps[self.position] / 64.0) - 1.0)
        nxt = f(f(p.steps[(self.position + 1) % 16] / 64.0) - 1.0)
        self.glide_value = v
        self.glide_samples = trunc(f(self.step_seconds * self.sample_rate))
        self.glide_target = nxt
        if self.glide_samples == 0:
            self.glide_value = nxt
        else:
            self.glide_step = f(f(nxt - v) / f(self.glide_samples))
        self.step_out = v
        self.fires.append((self.now, self.playing_pattern, self.position))

    # one sample -------------------------------------------------------
    def sample(self, in1, in2, in3):
        clock_in, run_in, reset_in = in1 >= f(0.1), in2 >= f(0.1), in3 >= f(0.1)
        if not self.reset_request and reset_in:
            self.reset_request = not self.previous_reset_input
        if not self.run_change_pending:
            self.run_change_pending = run_in != self.previous_run_input
            if self.run_change_pending:
                self.pending_run_state = 1 if run_in else 0
        if self.reset_request:
            self.pulse = 0
            self.gate_count = self.gate_length = f(0.0)
            self.pass_started = 0
            if self.songs is not None:
                s = self.song()
                s.entry = s.start_entry
                s.loop_pass = 1
                s.loop_count = 1
                s.repeat_pass = 0
                s.repeat_count = 1
            self.position = 0
            self.reset_out = f(1.0)
            self.step_out = f(0.0)
            self.glide_value = self.glide_target = f(0.0)
            self.glide_samples = 0
            self.reset_variant()
            self.reset_request = False
        else:
            self.reset_out = f(0.0)
        if self.clock_source == 0:
            self.clock_phase = f(self.clock_phase + f(1.0))
            if self.clock_phase > self.half_period:
                self.clock_phase = f(self.clock_phase - self.half_period)
                self.clock_level = not self.clock_level
        elif self.clock_source == 1 or (self.songs is None and self.kind == "cv"):
            self.clock_level = clock_in
        self.clock_out = f(1.0) if self.clock_level else f(0.0)
        if self.run_change_pending and not self.previous_clock_level and self.clock_level:
            self.run_state = self.pending_run_state
            self.run_change_pending = False
        if self.run_state == 0:
            self.step_out = f(0.0)
            self.stopped()
            self.run_out = f(0.0)
        elif self.run_state == 1:
            self.run_out = f(1.0)
            if self.pass_started == 0:
                self.pass_start()
            if self.step_started == 0:
                self.step_started = 1
                self.advance()
                if self.mode == 0 and self.pass_started == 0:
                    if self.once == 1:
                        self.ask_stop()
                    elif self.songs is not None and self.kind == "cv":
                        s = self.song()
                        s.entry = s.start_entry
            if self.clock_level and self.edge_high == 0:
                self.edge_high = 1
                self.edge_pending = 1
            if not self.clock_level:
                self.edge_high = 0
            if self.edge_pending == 1:
                self.edge_pending = 0
                self.on_pulse()
                if self.pulse < 59:
                    self.pulse += 1
                else:
                    self.pulse = 0
                    self.step_started = 0
        if self.glide_samples != 0:
            self.glide_value = f(self.glide_value + self.glide_step)
            self.glide_samples -= 1
        self.previous_clock_level = self.clock_level
        self.previous_run_input = run_in
        self.previous_reset_input = reset_in
        self.now += 1
        return (self.clock_out, self.run_out, self.reset_out) + self.variant_outputs()

    def on_pulse(self):
        """The variant's per-pulse work, then the step's output at its time."""
        self.pulse_work()
        out_time = trunc(f(self.swing * f(60.0))) if self.position % 2 == 1 else 0
        if self.pulse == out_time:
            self.fire()

    def pulse_work(self):
        pass

    def reset_variant(self):
        pass

    def stopped(self):
        pass

    def variant_outputs(self):
        p = self.patterns[self.playing_pattern]
        return (self.step_out if p.smooth == 0 else self.glide_value,)

    def step_words(self, p):
        words = []
        for k in range(4):
            w = 0
            for j in range(4):
                w = (w << 8) | p.steps[4 * k + j]
            words.append(w)
        return words

    # state text -------------------------------------------------------
    def state_text(self, indent="  "):
        """The keyword form of the state text, key by key."""
        def key(k, v):
            return indent + k.ljust(18) + v + "\n"

        def num(x):
            return ("%g" % x)

        t = key("current_state", str(self.run_state))
        t += key("clock_source", str(self.clock_source))
        t += key("tempo_coarse", num(self.tempo_coarse))
        t += key("tempo_fine", num(self.tempo_fine))
        t += key("swing", num(self.swing))
        t += key("play_mode", str(self.play_mode))
        t += key("current_pattern", str(self.playing_pattern))
        t += key("get_pattern", str(self.edited_pattern))
        t += key("once", str(self.once))
        t += key("patterns", "32")
        for p in self.patterns[:32]:
            packed = (p.smooth << 12) | (p.last_step << 8) | (p.pending_last_step << 4) | p.random_length
            t += "p " + "".join("%x " % w for w in [127, packed] + self.step_words(p)) + "\n"
        if self.songs is not None:
            t += key("current_song", str(self.current_song))
            t += key("mode", str(self.mode))
            t += key("songs", "8")
            for s in self.songs:
                nums = [0, s.last_entry, s.start_entry]
                for e in s.entries[:s.last_entry + 1]:
                    nums += [e.pattern, e.loop_mark, e.loop_times, e.repeats, e.mode_change]
                t += "".join("%d " % n for n in nums) + "\n"
        return t


class SgSequencer(CvSequencer):
    """The single-gate types: a step is on when it is 1; a gate of 30 pulses
    from its fire, its timer counted on every pulse before the output time."""
    kind = "sg"

    def __init__(self, rate, rand, songs=True):
        CvSequencer.__init__(self, rate, rand, songs)
        for p in self.patterns:
            p.steps = [0] * 16

    def pulse_work(self):
        if self.gate_length <= self.gate_count:
            self.step_out = f(0.0)
        else:
            self.gate_count = f(self.gate_count + f(1.0))

    def fire(self):
        p = self.patterns[self.playing_pattern]
        if p.steps[self.position] == 1:
            self.step_out = f(1.0)
            self.gate_length = max(f(self.gate_length - self.gate_count), f(30.0))
            self.gate_count = f(1.0)
        self.fires.append((self.now, self.playing_pattern, self.position))

    def variant_outputs(self):
        return (self.step_out,)

    def step_words(self, p):
        mask = 0
        for d in range(16):
            if p.steps[d] != 0:
                mask |= 1 << (15 - d)
        return [mask]


class DgSequencer(CvSequencer):
    """The dual-gate types: per step two gates [gate_a, gate_b, delay_a,
    delay_b]; each gate fires at (int)(60 delay + swing part) and lasts 30
    pulses from its fire, both timers counted before the output times."""
    kind = "dg"

    def __init__(self, rate, rand, songs=True):
        CvSequencer.__init__(self, rate, rand, songs)
        for p in self.patterns:
            p.steps = [[0, 0, f(0.0), f(0.0)] for _ in range(16)]
        self.reset_variant()

    def reset_variant(self):
        self.count = [f(0.0), f(0.0)]
        self.length = [f(0.0), f(0.0)]
        self.out = [f(0.0), f(0.0)]

    def stopped(self):
        self.out = [f(0.0), f(0.0)]

    def on_pulse(self):
        for g in (0, 1):
            if self.length[g] <= self.count[g]:
                self.out[g] = f(0.0)
            else:
                self.count[g] = f(self.count[g] + f(1.0))
        step = self.patterns[self.playing_pattern].steps[self.position]
        w = f(f(60.0) * self.swing) if self.position % 2 == 1 else f(0.0)
        for g in (0, 1):
            if self.pulse == trunc(f(f(f(60.0) * step[2 + g]) + w)) and step[g] == 1:
                self.out[g] = f(1.0)
                self.length[g] = max(f(30.0), f(self.length[g] - self.count[g]))
                self.count[g] = f(1.0)

    def variant_outputs(self):
        return (self.out[0], self.out[1])

    def step_words(self, p):
        words = []
        for k in range(8):
            w = 0
            for d in (2 * k, 2 * k + 1):
                for g in (0, 1):
                    w = (w << 8) | max(0, trunc(f(f(128.0) * p.steps[d][2 + g])))
            words.append(w)
        gates = 0
        for d in range(16):
            for g in (0, 1):
                if p.steps[d][g] != 0:
                    gates |= 1 << (31 - 2 * d - g)
        return words + [gates]


class MultiSequencer(CvSequencer):
    """The multi sequencer: per step [note, fine, velocity, delay, gate,
    slide]; a playing step sets gate, pitch, velocity and slide at its
    output time, its gate 30 pulses long (60 for a slide step)."""
    kind = "multi"

    def __init__(self, rate, rand, songs=True):
        CvSequencer.__init__(self, rate, rand, songs)
        for p in self.patterns:
            p.steps = [[60, 63, f(0.7874), f(0.0), 0, 0] for _ in range(16)]
        self.gate = self.pitch = self.velocity = self.slide = f(0.0)

    def reset_variant(self):
        self.gate = self.slide = f(0.0)

    def stopped(self):
        self.gate = self.pitch = self.velocity = self.slide = f(0.0)

    @staticmethod
    def pitch_of(note, fine):
        # single precision, but 0.0525 subtracted from the fine term in double
        fine_term = f(f(fine * f(1.0 / 1200.0)) - 0.0525)
        return f(f(f(note * f(1.0 / 12.0)) - f(5.0)) + fine_term)

    def on_pulse(self):
        if self.gate_length <= self.gate_count:
            self.gate = f(0.0)
        else:
            self.gate_count = f(self.gate_count + f(1.0))
        e = self.patterns[self.playing_pattern].steps[self.position]
        w = f(f(60.0) * self.swing) if self.position % 2 == 1 else f(0.0)
        if self.pulse == trunc(f(f(f(60.0) * e[3]) + w)) and e[4] == 1:
            self.gate = f(1.0)
            self.pitch = self.pitch_of(e[0], e[1])
            self.velocity = e[2]
            self.slide = f(e[5])
            length = f(30.0) if e[5] == 0 else f(60.0)
            self.gate_length = max(length, f(self.gate_length - self.gate_count))
            self.gate_count = f(1.0)

    def variant_outputs(self):
        return (self.gate, self.pitch, self.velocity, self.slide)

    def step_words(self, p):
        words = []
        gates = 0
        for d, e in enumerate(p.steps):
            low = 256 * max(0, trunc(f(f(128.0) * e[3]))) + max(0, trunc(f(f(127.0) * e[2])))
            words.append((e[0] & 0xFF) << 24 | (e[1] & 0xFF) << 16 | (low & 0xFFFF))
            if e[4] != 0:
                gates |= 1 << (31 - 2 * d)
            if e[5] != 0:
                gates |= 1 << (30 - 2 * d)
        return words + [gates]

    def state_text(self, indent="  "):
        return indent + "pitch_display".ljust(18) + "0\n" + CvSequencer.state_text(self, indent)


# Scenarios -------------------------------------------------------------------

RATE = 44100


def distinct(p, base=8, stride=7):
    """Step d gets base + stride * d (mod 128): every step its own level."""
    p.steps = [(base + stride * d) % 128 for d in range(16)]


def steps_of(values):
    return [f(f(v / 64.0) - 1.0) for v in values]


class Scenario:
    def __init__(self, name, seq, samples, inputs=None, source=None, songs=True):
        self.name, self.seq, self.samples = name, seq, samples
        self.inputs = inputs or {}  # input number -> list of (sample, level)
        self.source = source        # a CvSequencer whose output 4 drives input 3
        self.state = seq.state_text()
        self.source_state = source.state_text() if source else None
        self.songs = songs
        self.type = ("sequencer" if seq.kind == "multi" else
                     "sequencer_%s%s" % (seq.kind, "_s" if seq.songs is not None else ""))

    def run(self):
        levels = [f(0.0)] * 3
        events = {k: sorted(v) for k, v in self.inputs.items()}
        in_changes = [[], [], []]
        n = len(self.seq.variant_outputs()) + 3
        out_changes = [[] for _ in range(n)]
        last_out = [None] * n
        for i in range(self.samples):
            for k, ev in events.items():
                while ev and ev[0][0] == i:
                    levels[k - 1] = f(ev.pop(0)[1])
            if self.source is not None:
                levels[2] = self.source.sample(f(0.0), f(0.0), f(0.0))[3]
            for k in range(3):
                if not in_changes[k] or in_changes[k][-1][1] != levels[k]:
                    if in_changes[k] or levels[k] != 0.0:
                        in_changes[k].append((i, levels[k]))
            out = self.seq.sample(*levels)
            for k in range(n):
                if out[k] != last_out[k]:
                    out_changes[k].append((i, out[k]))
                    last_out[k] = out[k]
        self.in_changes, self.out_changes = in_changes, out_changes


def pattern_seq(last=15, mode=0, running=True, base=8, stride=7):
    """A sequencer whose pattern 0 has every step its own level."""
    s = CvSequencer(RATE, Rand())
    distinct(s.patterns[0], base, stride)
    s.patterns[0].last_step = s.patterns[0].pending_last_step = last
    s.play_mode = s.requested_play_mode = mode
    s.run_state = 1 if running else 0
    return s


def gate_seq(kind, steps, last=15, mode=0, songs=True):
    """A running gate sequencer whose pattern 0 holds the given steps."""
    s = kind(RATE, Rand(), songs)
    s.patterns[0].steps = list(steps)
    s.patterns[0].last_step = s.patterns[0].pending_last_step = last
    s.play_mode = s.requested_play_mode = mode
    s.run_state = 1
    return s


def song_seq(once):
    """A song: entry 0 pattern 1 (A) twice, entry 1 B, entries 2..4 a loop
    played twice (C, D three times, E), entry 5 F, backward from there, then
    the end: back to the start. Patterns of two steps (last step 1) keep the
    passes short."""
    s = CvSequencer(RATE, Rand())
    for k in range(6):
        distinct(s.patterns[k], 10 + 20 * k, 3)
        s.patterns[k].last_step = s.patterns[k].pending_last_step = 1
    g = s.songs[0]
    g.entries[0] = Entry(1, 0, 0, 2, 0)
    g.entries[1] = Entry(2, 0, 0, 1, 0)
    g.entries[2] = Entry(3, 1, 2, 1, 0)
    g.entries[3] = Entry(4, 0, 0, 3, 0)
    g.entries[4] = Entry(5, 2, 0, 1, 0)
    g.entries[5] = Entry(6, 0, 0, 0, 2)
    g.last_entry = 6
    s.mode = 1
    s.once = once
    s.run_state = 1
    return s


def scenarios():
    out = []
    # Forward, started by a rising run gate on a module that never ran: plays 1, 2, ...
    out.append(Scenario("forward_run_gate", pattern_seq(running=False), 100000, inputs={2: [(10, 1.0)]}))
    # Forward from a running state text, the whole pattern.
    out.append(Scenario("forward", pattern_seq(), 100000))
    # Last step 5: 1..5, 0 each pass; then the run gate falls (the module
    # stops at the next rising edge) and rises again.
    out.append(Scenario("forward_state_stop_start", pattern_seq(last=5), 60000,
                        inputs={2: [(0, 1.0), (40000, 0.0), (47000, 1.0)]}))
    # Backward with pending last step 6.
    out.append(Scenario("backward", pattern_seq(last=6, mode=1, base=100, stride=-5), 90000))
    # Pendulum with last step 3: 1, 2, 3, 3, 2, 1, 0, 0, 1, ...
    out.append(Scenario("pendulum", pattern_seq(last=3, mode=2), 100000))
    # Random order over steps 0..9, and random over 0..15.
    out.append(Scenario("random_order", pattern_seq(last=9, mode=3), 130000))
    out.append(Scenario("random", pattern_seq(mode=4), 100000))

    # Swing 0.5 (odd positions 30 pulses late) at 133.7 BPM, and glide.
    s = pattern_seq()
    s.set_tempo(133.0, 7.0)
    s.swing = f(127 / 254.0)
    out.append(Scenario("swing", s, 60000))
    s = pattern_seq(base=0, stride=17)
    s.patterns[0].smooth = 1
    out.append(Scenario("glide", s, 30000))

    # Once in pattern mode: one pass, then stop and reset; started by the
    # run gate, and from a running state text.
    s = pattern_seq(last=3, running=False)
    s.once = 1
    out.append(Scenario("once_pattern", s, 40000, inputs={2: [(100, 1.0)]}))
    s = pattern_seq(last=2)
    s.once = 1
    out.append(Scenario("once_pattern_state", s, 30000))

    # Songs with loops and repeats, looping and once.
    out.append(Scenario("song_loop", song_seq(0), 240000))
    out.append(Scenario("once_song", song_seq(1), 190000))

    # A reset through input 3, from a second sequencer's voltage: its step 2
    # rises to 0.98 V. The first keeps playing and starts over at position 0.
    src = CvSequencer(RATE, Rand())
    src.patterns[0].steps = [64, 64, 127] + [64] * 13
    src.set_tempo(97.0, 3.0)
    src.run_state = 1
    out.append(Scenario("reset_input", pattern_seq(), 60000, source=src))

    # An external clock on input 1 (a 100-sample period).
    s = pattern_seq()
    s.clock_source = 1
    clock = [(k, 1.0 if (k // 50) % 2 else 0.0) for k in range(0, 40000, 50)]
    out.append(Scenario("external_clock", s, 40000, inputs={1: clock}))

    # Single gate: gates of 30 pulses (half a step) on the steps that are on;
    # with swing 0.5 the odd steps' gates start 30 pulses late and run into
    # the following even step's gate, one gate of a whole step.
    gates = [1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1]
    out.append(Scenario("sg_gates", gate_seq(SgSequencer, gates), 100000))
    s = gate_seq(SgSequencer, [1] * 16)
    s.swing = f(127 / 254.0)
    out.append(Scenario("sg_swing", s, 60000))
    out.append(Scenario("sg_pendulum", gate_seq(SgSequencer, gates, last=3, mode=2), 60000))
    s = gate_seq(SgSequencer, gates, last=4, songs=False)
    s.once = 1
    out.append(Scenario("sg_once", s, 40000))
    src = CvSequencer(RATE, Rand())
    src.patterns[0].steps = [64, 64, 127] + [64] * 13
    src.set_tempo(97.0, 3.0)
    src.run_state = 1
    out.append(Scenario("sg_reset_input", gate_seq(SgSequencer, gates, songs=False), 60000, source=src))

    # Dual gate: step 0's first gate at delay 127 fires on pulse 59 and runs
    # into step 1, where its second gate fires at delay 0 beside it; equal
    # delays fire together; steps 4 and 5 give two gates of half a step.
    def dg(a, b, da, db):
        return [a, b, f(da / 128.0), f(db / 128.0)]
    steps = [dg(1, 0, 127, 0), dg(0, 1, 0, 0), dg(1, 1, 40, 40), dg(0, 1, 0, 100),
             dg(1, 0, 0, 0), dg(1, 0, 0, 0), dg(0, 0, 0, 0), dg(1, 1, 64, 10)] + [dg(0, 0, 0, 0)] * 8
    out.append(Scenario("dg_gates", gate_seq(DgSequencer, steps, last=7), 100000))
    # Swing 0.5: odd positions with delay 64 or more never fire; delay 10
    # fires at (int)(60 * 10/128 + 30) = 34.
    s = gate_seq(DgSequencer, steps, last=7, songs=False)
    s.swing = f(127 / 254.0)
    out.append(Scenario("dg_swing", s, 100000))
    s = gate_seq(DgSequencer, steps, last=7, mode=1)
    s.once = 1
    out.append(Scenario("dg_once_backward", s, 60000))

    # Multi: notes with their fine tunings and velocities; step 2 slides into
    # step 3 (one gate over both), step 5 slides into a step without gate (the
    # gate falls 60 pulses after it fired), step 7 plays late (delay 100),
    # step 9 (delay 127) on the step's last pulse; with swing 0.5 the odd
    # steps whose delay is 64 or more never play.
    def note(n, fine=63, vel=100, delay=0, gate=1, slide=0):
        return [n, fine, f(vel / 127.0), f(delay / 128.0), gate, slide]
    steps = [note(60), note(72, 75, 127), note(48, 63, 30, 0, 1, 1), note(50, 40, 64),
             note(0, 0, 0, 0, 0), note(127, 127, 10, 0, 1, 1), note(62, gate=0), note(67, 80, 90, 100),
             note(55, 50, 70, 30), note(64, 63, 127, 127)] + [note(60, gate=0)] * 6
    out.append(Scenario("multi_notes", gate_seq(MultiSequencer, steps, last=9), 120000))
    s = gate_seq(MultiSequencer, steps, last=9, mode=2)
    s.swing = f(127 / 254.0)
    out.append(Scenario("multi_swing_pendulum", s, 120000))
    return out


def c_string(text):
    lines = text.split("\n")
    parts = []
    for k, line in enumerate(lines):
        if k < len(lines) - 1:
            parts.append('"%s\\n"' % line)
        elif line:
            parts.append('"%s"' % line)
    return "\n        ".join(parts) if parts else '""'


def changes(lst):
    return "{" + ", ".join("{%d, %s}" % (i, c_float(v)) for i, v in lst) + "}"


def runs(lst):
    """Changes on consecutive samples folded into one run: first and last
    sample with the values there (a glide is one run per step)."""
    out = []
    for i, v in lst:
        if out and out[-1][1] == i - 1:
            out[-1][1], out[-1][3] = i, v
        else:
            out.append([i, i, v, v])
    return out


def c_runs(lst):
    return "{" + ", ".join("{%d, %d, %s, %s}" % (a, b, c_float(u), c_float(v)) for a, b, u, v in lst) + "}"


def main():
    print("// Written by sequencer_model.py; do not edit.")
    print("static const SeqScenario kSeqScenarios[] = {")
    for sc in scenarios():
        sc.run()
        print("    {")
        print('        "%s",' % sc.name)
        print('        "%s", %d,' % (sc.type, len(sc.out_changes)))
        print("        " + c_string(sc.state + "}\n") + ",")
        print("        " + (c_string(sc.source_state + "}\n") if sc.source_state else "nullptr") + ",")
        print("        %d," % sc.samples)
        print("        {" + ", ".join(changes(c) for c in sc.in_changes) + "},")
        # The clock: how many changes, the first 64 and the last.
        clock = sc.out_changes[0]
        print("        %d, %s," % (len(clock), changes(clock[:64] + clock[-1:])))
        print("        {" + ", ".join(c_runs(runs(c)) for c in sc.out_changes[1:]) + "},")
        # The step outputs, told by the control-voltage types' step lights.
        fires = sc.seq.fires if sc.seq.kind == "cv" else []
        print("        {" + ", ".join("{%d, %d, %d}" % x for x in fires) + "},")
        # Rendered by corv-render too when its inputs come from the state alone
        # and its steps do not glide (the 16-bit file holds the levels).
        rendered = not sc.inputs and all(p.smooth == 0 for p in sc.seq.patterns)
        print("        %s," % ("true" if rendered else "false"))
        print("    },")
    print("};")


if __name__ == "__main__":
    main()

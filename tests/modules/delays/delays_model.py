"""Float32 models of the delay lines, the tempo-synced delays and the
reverberator, written apart from the modules' code from the arithmetic their
documentation fixes: single precision where it says float (every operation
rounded to float32 with F), double where it says double, expressions
evaluated left to right as written there. The denormal guard is taken as
zero. The ping-pong delay's restart really clears its lines here; the module
reaches the same samples without clearing them.

Used by delays_reference.py (the unit tests' tables) and by the corv-render
checks in tests/tools.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support"))
from float32 import Ramp, f32 as F, libm, lit_hex as hexf, trunc  # noqa: E402,F401


STEP = F(0.007874016)  # 1/127
ROUND_UP = 0.40000000596
TWO_PI = F(6.2831855)


# ------------------------------------------------------ parameter laws ----
# The engine's position laws: value = min + range x normalized.

class Linear:
    def __init__(self, mn, mx, default):
        self.min, self.max = F(mn), F(mx)
        self.range = F(self.max - self.min)
        self.value = F(default)
        n = F(F(self.value - self.min) / self.range)
        self.position = 64 if 0.49999 < n < 0.50001 else trunc(F(F(n * 127.0) + F(0.4)))

    def set_position(self, p):
        if p == self.position:
            return
        p = max(p, 0)
        self.position = p
        n = 0.5 if 63.9999 <= p < 64.0001 else F(p * STEP)
        self.value = F(F(n * self.range) + self.min)


class Exponential:
    def __init__(self, mn, mx, default):
        self.min, self.max = F(mn), F(mx)
        self.range = F(self.max - self.min)
        self.ratio = F(self.max / self.min)
        self.log_ratio = libm.logf(self.ratio)
        self.value = F(default)
        n = F(F(self.value - self.min) / self.range)
        x = F(F(n * F(self.ratio - 1.0)) + 1.0)
        self.position = trunc(math.log(x) * 127.0 / self.log_ratio + ROUND_UP)

    def set_position(self, p):
        if p == self.position:
            return
        p = max(p, 0)
        self.position = p
        e = F(F(p * self.log_ratio) * STEP)
        n = F((math.exp(e) - 1.0) / F(self.ratio - 1.0))
        self.value = F(F(n * self.range) + self.min)


class Square:
    def __init__(self, mn, mx, default):
        self.min, self.max = F(mn), F(mx)
        self.range = F(self.max - self.min)
        self.value = F(default)
        self.position = None

    def set_position(self, p):
        p = max(p, 0)
        self.position = p
        if p == 64:
            n = 0.25
        else:
            s = F(p * STEP)
            n = F(s * s)
        self.value = F(F(n * self.range) + self.min)

    def set_value(self, v):
        self.value = min(max(F(v), min(self.min, self.max)), max(self.min, self.max))


# ---------------------------------------------------------- reverberator ----

TAP_A, TAP_B = F(0.030090703), F(0.0423356)
LINE_C = [F(0.058480725), F(0.06952381), F(0.08269841), F(0.09834467)]
ALLPASS_C = [F(0.0058276644), F(0.0076643988), F(0.01430839), F(0.020022675)]
RATIOS = [0.65, 1.0, 1.5, 2.0]


def prime_floor(x):
    """The largest prime not above the integer part of x; below 4 as is."""
    e = trunc(x)
    while e >= 4:
        if all(e % d for d in range(math.isqrt(e), 1, -1)):
            break
        e -= 1
    return e


def reverb_lengths(rate, ratio):
    f = F(F(ratio) * rate)
    m = prime_floor(F(TAP_A * f))
    n = prime_floor(F(TAP_B * f))
    lines = [prime_floor(F(c * f)) for c in LINE_C]
    allpasses = [prime_floor(F(c * rate)) for c in ALLPASS_C]
    return m, n, lines, allpasses


class Reverb:
    def __init__(self, rate):
        self.rate = F(rate)
        self.decay = Exponential(0.4, 4.2, 1.0)
        self.cutoff = Exponential(0.05, 0.5, 0.25)
        self.lfc = Exponential(20.0, 500.0, 50.0)
        self.diffusion = Linear(-0.01, -0.63, -0.4)
        self.size = Linear(0.0, 1.0, 0.33)
        self.mix = Linear(0.0, 1.5707963705062866, 0.7853981852531433)
        self.ratio = 1.0
        length = trunc(F(0.1 * self.rate))
        self.dry = Ramp(math.cos(self.mix.value), length)
        self.wet = Ramp(0.25 * math.sin(self.mix.value), length)
        self.update()
        # The creator's own size messages: to the first quarter and back.
        self.message(1, 0)
        self.message(1, 1)

    def read_state(self, decay=None, mix=None):
        """What a state text with these lines does: the values clamped into
        their ranges, the mix ramps set at once, then an update."""
        if decay is not None:
            self.decay.value = min(max(F(decay), self.decay.min), self.decay.max)
        if mix is not None:
            self.mix.value = min(max(F(mix), self.mix.min), self.mix.max)
            self.dry.current = self.dry.target = F(math.cos(self.mix.value))
            self.wet.current = self.wet.target = F(0.25 * math.sin(self.mix.value))
        self.update()

    def update(self):
        self.pre = [0.0] * 65536
        self.lines = [[0.0] * 65536 for _ in range(4)]
        s15 = F(math.pow(self.ratio, 1.5))
        self.M, self.N, self.L, self.P = reverb_lengths(self.rate, self.ratio)
        self.pw, self.ta, self.tb = 2 * self.N, 2 * (self.N - self.M), 0
        self.W = list(self.L)
        self.T = [self.L[k] - self.P[k] for k in range(4)]
        self.R = 0
        self.gains(s15)
        self.c = F(1.0 / F(F(F(self.lfc.value * F(6.2)) / self.rate) + 1.0))
        self.damping()
        self.h = [0.0] * 4
        self.o = [0.0] * 4
        self.d = [0.0] * 4

    def gains(self, factor):
        self.g = []
        for k in range(4):
            e = F(F(-3.0 * self.L[k]) / F(F(factor * self.rate) * self.decay.value))
            self.g.append(F(math.pow(10.0, e)))

    def damping(self):
        q = (1.0 - self.cutoff.value) / self.cutoff.value
        self.a, self.u = [], []
        for k in range(4):
            t = F(math.pow(self.g[k], q))
            u = F(F(F(F(F(F(1.0 - t) / F(-1.0 - t)) + 1.0) * -44100.0) / self.rate) + 1.0)
            self.u.append(u)
            self.a.append(F(F(1.0 - u) * self.g[k]))

    def message(self, index, v):
        if index == 1:
            before = self.size.value
            self.size.set_position(trunc(F(F(32.0 * v) + 16.0)))
            after = self.size.value
            for q in range(4):
                if 0.25 * q <= after <= 0.25 * (q + 1):
                    if not (0.25 * q <= before <= 0.25 * (q + 1)):
                        self.ratio = RATIOS[q]
                        self.update()
                    break
        elif index == 2:
            self.decay.set_position(v)
            self.gains(F(self.ratio * self.ratio))
            self.damping()
        elif index == 3:
            self.lfc.set_position(v)
            self.c = F(1.0 / F(F(F(self.lfc.value * F(6.2)) / self.rate) + 1.0))
        elif index == 4:
            self.cutoff.set_position(127 - v)
            self.damping()
        elif index == 5:
            self.diffusion.set_position(v)
        elif index == 6:
            self.mix.set_position(v)
            self.dry.start(math.cos(self.mix.value))
            self.wet.start(0.25 * math.sin(self.mix.value))

    def block(self, left, right):
        """One processing call over the whole input; returns both outputs."""
        ramping = self.dry.current != self.dry.target or self.wet.current != self.wet.target
        k = F(self.diffusion.value * math.sqrt(self.ratio))
        out_l, out_r = [], []
        pre, lines = self.pre, self.lines
        d, h, o = self.d, self.h, self.o
        for xl, xr in zip(left, right):
            if ramping:
                a = self.dry.advance()
                b = self.wet.advance()
                ramping = a or b
            s = F(xl + xr)
            pre[self.pw], pre[self.pw + 1] = xl, xr
            al, ar = pre[self.ta], pre[self.ta + 1]
            bl, br = pre[self.tb], pre[self.tb + 1]
            self.pw = (self.pw + 2) & 0xFFFF
            self.ta = (self.ta + 2) & 0xFFFF
            self.tb = (self.tb + 2) & 0xFFFF
            q = F(0.5 * F(F(F(d[1] + d[0]) + d[2]) + d[3]))
            r = [lines[i][self.T[i]] for i in range(4)]
            feeds = [(d[1], al), (d[2], -ar), (d[3], bl), (d[0], -br)]
            e = []
            for i in range(4):
                back, tap = feeds[i]
                e.append(F(F(F(F(F(back - q) + s) + tap) + F(k * r[i])) + 0.0))
            for i in range(4):
                lines[i][self.W[i]] = e[i]
                lines[i][self.T[i]] = F(r[i] - F(k * e[i]))
                self.W[i] = (self.W[i] + 1) & 0xFFFF
                self.T[i] = (self.T[i] + 1) & 0xFFFF
            for i in range(4):
                n = lines[i][self.R]
                h[i] = F(self.c * F(F(h[i] - o[i]) + n))
                o[i] = n
                d[i] = F(F(self.a[i] * h[i]) + F(self.u[i] * d[i]))
            self.R = (self.R + 1) & 0xFFFF
            wl = F(self.wet.current * F(0.88))
            sum_l = F(F(F(F(F(F(0.2) * bl) + al) + d[0]) + d[2]) - d[1])
            sum_l = F(sum_l - d[3])
            out_l.append(F(F(self.dry.current * xl) + F(wl * sum_l)))
            sum_r = F(F(F(F(F(F(0.2) * ar) + br) + d[0]) + d[1]) - d[2])
            sum_r = F(sum_r - d[3])
            out_r.append(F(F(self.dry.current * xr) + F(self.wet.current * sum_r)))
        return out_l, out_r


# ---------------------------------------------------------------- delay ----

def delay_line_length(rate):
    n = 131072
    while n < rate:
        n *= 2
    return n


def delay_echo_after_time(rate, created_time, seconds):
    """Samples from an impulse to its first echo once the free time is set
    to `seconds` (a float) right after creation."""
    length = delay_line_length(rate)
    mask = length - 1
    write = trunc(F(F(F(rate) * F(created_time)) + 1.0)) & mask
    back = F(F(F(float(write + length)) - 1.0) - F(F(rate) * F(seconds)))
    read = trunc(back) & mask
    return (write - read) & mask


def delay_echo(rate, created_time, position):
    """As delay_echo_after_time for a time message: (position / 128)^2 s."""
    return delay_echo_after_time(rate, created_time, F((position / 128.0) * F(position / 128.0)))


def delay_synced_length(rate, tempo, beats):
    """The synced delay in samples: a beat at the tempo times the beats,
    halved until it fits the line. Returns (samples, beats kept)."""
    longest = delay_line_length(rate) - 1
    per_beat = F(F(F(rate) / F(tempo)) * 60.0)
    beats = F(beats)
    n = trunc(F(per_beat * beats))
    while n > longest:
        beats = F(beats * 0.5)
        n = trunc(F(beats * per_beat))
    return n, beats


# --------------------------------------------------------- gliding line ----

K_STATIC = F(0.00031000062)


def quadratic(line, c, mask, cur):
    d = F(0.5 + F(cur - math.trunc(cur)))
    w0 = F(F(F(d - 1.0) * F(d - 2.0)) / 2.0)
    w1 = F(d * F(d - 2.0))
    w2 = F(F(d * F(d - 1.0)) / 2.0)
    return F(F(F(w0 * line[c]) - F(w1 * line[(c - 1) & mask])) + F(w2 * line[(c - 2) & mask]))


class GlidingLine:
    def __init__(self, length, rate):
        self.line = [0.0] * length
        self.length, self.mask = length, length - 1
        self.read = self.write = 0
        self.rate = F(rate)
        self.current = self.target = 0.0
        self.a = self.b = 0.0
        self.left = 0

    def glide_to(self, target):
        self.target = target
        self.left = max(trunc(self.rate), 0)
        if self.left:
            self.a = F(TWO_PI / self.rate)
            self.b = F(self.a - 1.0)
        else:
            self.current = target

    def sample(self, x):
        self.write = (self.write + 1) & self.mask
        self.line[self.write] = x
        if self.left > 0:
            self.current = F(F(self.target * self.a) - F(self.current * self.b))
            self.left -= 1
            c = (self.write + self.length - trunc(self.current)) & self.mask
            self.read = c
            return quadratic(self.line, c, self.mask, self.current)
        self.current = self.target
        self.read = (self.read + 1) & self.mask
        return self.line[self.read]


def static_target(rate, v):
    return float(trunc(F(F(F(float(v) * float(v)) * F(rate)) * K_STATIC)))


def static_length(rate):
    return 131072 if rate <= 24000 else 262144 if rate <= 48000 else 524288 if rate <= 96000 else 1048576


def test_signal(i):
    """A deterministic input with no long runs of equal values."""
    return F(((i * 7919) % 1009) / 1009.0 - 0.5)


def clock_square(i, period, phase=0):
    return 1.0 if ((i + phase) % period) < period // 2 else 0.0


DIVISIONS = [0.25, 0.5, 1.0, F(4.0 / 3.0), 2.0, F(8.0 / 3.0), 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0,
             10.0, 12.0, 13.0, 14.0, 15.0, 16.0, 20.0, 24.0, 28.0, 32.0, 48.0, 64.0]


class SyncDelay:
    def __init__(self, rate):
        self.rate = F(rate)
        self.g = GlidingLine(static_length(rate), rate)
        self.max_delay = F(5.0 * self.rate)
        self.division = DIVISIONS[7]
        self.counter = self.period_sum = self.edges = self.gate = 0
        self.fits = 0
        self.measurements = []

    def sample(self, clock, x):
        if clock >= F(0.1) and self.gate == 0:
            self.period_sum += self.counter
            self.counter = 1
            self.gate = 1
            if self.edges > 60:
                g = float(trunc(F(float(self.period_sum) * self.division)))
                if self.max_delay > g:
                    target, self.fits = g, 1
                else:
                    target, self.fits = self.max_delay, 0
                self.measurements.append((self.period_sum, target))
                self.g.glide_to(target)
                self.period_sum = 0
                self.edges = 0
            else:
                self.edges += 1
        else:
            self.counter += 1
            if clock < F(0.1):
                self.gate = 0
        return self.g.sample(x)


# -------------------------------------------------------------- ping-pong ----

def pan_curve(x):
    return F(F(F(F(F(F(20.785267) * x) * x) * x) - F(F(F(31.177902) * x) * x)) + F(F(10.392633) * x))


class PingPong:
    def __init__(self, rate):
        self.rate = F(rate)
        self.length = 1048576 if rate <= 24000 else 2097152
        self.mask = self.length - 1
        self.left = [0.0] * self.length
        self.right = [0.0] * self.length
        self.max_delay = F(40.0 * self.rate)
        self.write = 0
        self.cutoff = 4000.0
        self.feedback = F(0.33)
        self.sync = False
        self.steps = 7
        self.division = DIVISIONS[7]
        self.counter = self.edges = self.gate = 0
        self.dry = Square(0.0, 2.0, 1.0)
        self.wet = Square(0.0, 2.0, 0.5)
        self.delay = Square(0.05, 3.0, 0.5)
        self.current = self.target = F(self.delay.value * self.rate)
        self.a = self.b = 0.0
        self.ramp_left = 0
        self.jump = True
        self.filter()
        self.state_l = self.state_r = 0.0
        self.angle = 0.5
        self.gain_l = Ramp(0.8525207, 100)
        self.gain_r = Ramp(0.8525207, 100)
        self.measured = trunc(self.rate) // 2
        self.jumps = []

    def filter(self):
        k = F(F(TWO_PI * self.cutoff) / self.rate)
        self.k = min(k, 1.0)
        self.k1 = F(self.k - 1.0)

    def restart(self):
        self.left = [0.0] * self.length
        self.right = [0.0] * self.length
        self.state_l = self.state_r = 0.0
        if self.sync:
            n = trunc(self.division) * self.measured
        else:
            n = trunc(F(self.delay.value * self.rate))
        self.target = self.max_delay if n >= self.max_delay else float(n)
        self.ramp_left = 1
        self.a, self.b = F(6.2831855), F(5.2831855)

    def message(self, index, v):
        if index == 3:
            self.angle = F(float(127 - v) / 127.0)
            c = F(0.25 * self.angle)
            self.gain_l.start(pan_curve(c))
            self.gain_r.start(pan_curve(F(0.25 - c)))
        elif index == 4:
            self.cutoff = F(math.exp((v / 13.0 + 4.0) * 0.6931471824645996))
            self.filter()
        elif index == 5:
            self.delay.set_position(v)
            if not self.sync:
                self.restart()
        elif index == 6:
            self.feedback = F(v / 128.0)
        elif index == 8:
            if self.sync and v == 0:
                self.restart()
                self.current = self.target = F(self.delay.value * self.rate)
                self.ramp_left = 0
                self.sync = False
            elif not self.sync and v != 0:
                self.division = DIVISIONS[self.steps]
                self.sync = True
        elif index == 9:
            self.dry.set_position(v)
        elif index == 10:
            self.wet.set_position(v)

    def clock(self, x):
        self.counter += 1
        if x >= F(0.1) and self.gate == 0:
            self.gate = 1
            self.edges += 1
            if self.edges > 59:
                self.measured = self.counter
                if self.sync:
                    g = float(trunc(F(float(self.counter) * self.division)))
                    g = min(g, self.max_delay)
                    if self.jump:
                        self.current = self.target = g
                        self.ramp_left = 0
                        self.jump = False
                        self.jumps.append(g)
                    else:
                        self.target = g
                        self.ramp_left = trunc(self.rate)
                        self.a = F(TWO_PI / self.rate)
                        self.b = F(self.a - 1.0)
                self.counter = 0
                self.edges = 0
        elif x < F(0.1):
            self.gate = 0

    def sample(self, clock, xl, xr):
        self.clock(clock)
        gl, gr = self.state_l, self.state_r
        glided = False
        if self.ramp_left > 0:
            self.current = F(F(self.target * self.a) - F(self.current * self.b))
            self.ramp_left -= 1
            glided = True
        else:
            self.current = self.target
        self.write = (self.write + 1) & self.mask
        r = (self.write + self.length - trunc(self.current)) & self.mask
        self.state_l = F(F(F(F(self.feedback * self.right[r]) + F(xl * self.gain_l.current)) * self.k) -
                         F(gl * self.k1))
        self.state_r = F(F(F(F(self.feedback * self.left[r]) + F(xr * self.gain_r.current)) * self.k) -
                         F(gr * self.k1))
        self.left[self.write] = self.state_l
        self.right[self.write] = self.state_r
        if glided:
            vl = quadratic(self.left, r, self.mask, self.current)
            vr = quadratic(self.right, r, self.mask, self.current)
        else:
            vl, vr = self.left[r], self.right[r]
        ol = F(F(self.wet.value * vl) + F(self.dry.value * xl))
        orr = F(F(self.wet.value * vr) + F(self.dry.value * xr))
        self.gain_l.advance()
        self.gain_r.advance()
        return ol, orr

"""Single-precision arithmetic for the golden generators: the scripts that work
out, apart from the engine, the samples and values a test expects.

Python floats are doubles. One IEEE single operation (+ - * / sqrt) on float32
inputs equals the double result rounded once to float32, so f32(a + b) is the
engine's a + b in float. Library functions the engine calls in float (expf,
logf, cosf, sinf, log2f) and the C library's rand/srand come from the C
library itself through ctypes, so their results match to the bit.

A generator imports what it needs after putting this folder on its path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "<up>/support"))
    from float32 import f32, add, mul, emit
"""
import ctypes
import math
import struct

libm = ctypes.CDLL("libm.so.6")
for _name in ("expf", "logf", "cosf", "sinf", "log2f", "sqrtf"):
    getattr(libm, _name).restype = ctypes.c_float
    getattr(libm, _name).argtypes = [ctypes.c_float]
libc = ctypes.CDLL("libc.so.6")
libc.rand.restype = ctypes.c_int
libc.rand.argtypes = []
libc.srand.argtypes = [ctypes.c_uint]


def f32(x):
    """x rounded to the nearest float32 (as a Python float)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def add(a, b): return f32(a + b)
def sub(a, b): return f32(a - b)
def mul(a, b): return f32(a * b)
def div(a, b): return f32(a / b)
def sqrtf(x): return f32(math.sqrt(x))
def expf(x): return f32(libm.expf(x))
def logf(x): return f32(libm.logf(x))
def cosf(x): return f32(libm.cosf(x))
def sinf(x): return f32(libm.sinf(x))
def log2f(x): return f32(libm.log2f(x))


def trunc(x):
    """C's conversion of a float to int: toward zero."""
    return int(math.trunc(float(x)))


def fast_exp2(x):
    """The engine's fast 2^x: w = floor(x), t = (x - w) ln 2 rounded once to
    float, p = ((0.5 t) t + ((0.200064 t) t) t) + 1 + t with every product and
    sum in float, left to right as C forms them, then p * 2^w."""
    w = math.floor(x)
    t = f32((x - w) * 0.6931471805599453)
    p = f32(f32(f32(f32(f32(0.5 * t) * t) + f32(f32(f32(f32(0.200064) * t) * t) * t)) + 1.0) + t)
    return f32(math.ldexp(p, w))


class Ramp:
    """The engine's linear ramp over `length` steps: start(t) sets the step
    (t - current) / length in float and the count, each advance() adds the
    step and the last lands on t exactly; start at the current value stops
    it. advance() is False when the ramp was still."""

    def __init__(self, value, length=100):
        self.current = self.target = f32(value)
        self.step = 0.0
        self.left = 0
        self.length = length

    def start(self, t):
        t = f32(t)
        if t != self.current:
            self.step = f32(f32(t - self.current) / float(self.length))
            self.left = self.length
        else:
            self.left = 0
        self.target = t

    def advance(self):
        if self.left == 0:
            return False
        if self.left == 1:
            self.current = self.target
        else:
            self.current = f32(self.current + self.step)
        self.left -= 1
        return True


def bits(x):
    """The float32's bit pattern as an unsigned 32-bit integer."""
    return struct.unpack("<I", struct.pack("<f", x))[0]


# C literals of a float32. Each keeps every bit; they differ only in looks.
def lit_decimal(x):
    """Nine significant digits: "0.5f", "3.0f", "-0.0f", "1e-05f"."""
    x = f32(x)
    if x == 0:
        return "-0.0f" if math.copysign(1.0, x) < 0 else "0.0f"
    t = "%.9g" % x
    return t + "f" if ("e" in t or "." in t) else t + ".0f"


def lit_hex(x):
    """Hexadecimal, all 13 digits: "0x1.8000000000000p+0f"."""
    x = f32(x)
    if x == 0.0:
        return "-0.0f" if math.copysign(1.0, x) < 0 else "0.0f"
    return float.hex(x) + "f"


def lit_hex_short(x):
    """Hexadecimal without trailing zeros: "0x1.8p+0f"."""
    mantissa, exponent = f32(x).hex().split("p")
    if "." in mantissa:
        mantissa = mantissa.rstrip("0").rstrip(".")
    return "%sp%sf" % (mantissa, exponent)


def float_array(name, values, per_line=6, literal=lit_decimal, declaration="static const float"):
    """The lines of a C array of float32 values."""
    lines = ["%s %s[%d] = {" % (declaration, name, len(values))]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(literal(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def emit(name, values, per_line=6, literal=lit_decimal, declaration="static const float"):
    """Prints float_array."""
    print(float_array(name, values, per_line, literal, declaration))

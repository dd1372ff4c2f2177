#!/usr/bin/env python3
"""Writes fast_math_reference.inc: 2^x as the shared base-2 power defines it,
computed here from its definition alone, apart from the C++ code:

  w = floor(x), f = x - w in double precision (0 <= f < 1);
  t = f * 0.6931471805599453, rounded to single precision;
  p = 0.5*t^2 + 0.200064*t^3 + 1 + t in single precision, the products
      formed left to right as C forms them (((0.5*t)*t), (((0.200064*t)*t)*t))
      and the four terms summed in that order;
  result = p * 2^w (exact), rounded to single precision.

Each single-precision operation is one IEEE operation: the exact double
result of two floats rounded once to float32 (F).

Run: python3 fast_math_reference.py > fast_math_reference.inc
"""
import math
import random
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from float32 import bits, f32 as F, fast_exp2  # noqa: E402


def fast_exp2_other_order(x):
    """Powers first (0.5*(t*t), 0.200064*((t*t)*t)): the reading the text
    leaves open; counted only to show that the two differ."""
    w = math.floor(x)
    t = F((x - w) * 0.6931471805599453)
    t2 = F(t * t)
    t3 = F(t2 * t)
    a = F(F(0.5) * t2)
    b = F(F(0.200064) * t3)
    p = F(F(F(a + b) + 1.0) + t)
    return F(math.ldexp(p, w))


def main():
    rng = random.Random(20261217)
    xs = [0.5, 8.03133, 0.0, -0.5, 1.0, -1.0]
    xs += [rng.uniform(-20.0, 20.0) for _ in range(1000)]
    for k in range(-20, 21):
        xs += [math.nextafter(float(k), -math.inf), float(k), math.nextafter(float(k), math.inf),
               k - 1e-9, k + 1e-9]
    differ = sum(1 for x in xs if bits(fast_exp2(x)) != bits(fast_exp2_other_order(x)))
    print("// Written by fast_math_reference.py: {x, bits of 2^x as float}.")
    print(f"// {len(xs)} cases; the powers-first order differs in {differ} of them.")
    for x in xs:
        print(f"{{{x.hex()}, 0x{bits(fast_exp2(x)):08x}u}},  // {fast_exp2(x):.9g}")


if __name__ == "__main__":
    main()

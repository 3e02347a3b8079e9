#!/usr/bin/python3
"""Reference values of the spherical Bessel functions for the fast rotation function's tests.

Writes, with scipy.special.spherical_jn (Debian's python3-scipy):
  J l x value   j_l(x) on the 0.2 grid of the Bessel table, every 17th point up to x = 80,
                for l = 0, 1 and the even orders 2..60;
  Z l n zero    the n-th positive zero of j_l (n = 1..30) for the even orders 2..60,
                bracketed by sign changes on a 0.001 grid and refined by brentq.

Run once; its output is committed:
    /usr/bin/python3 tools/bessel_reference.py > tests/data/frf/bessel_scipy.txt
"""
import numpy as np
from scipy.optimize import brentq
from scipy.special import spherical_jn

print("# spherical Bessel functions j_l(x) and their zeros, scipy", flush=True)
for l in [0, 1] + list(range(2, 61, 2)):
    for j in range(2, 402, 17):
        x = (j - 1) * 0.2
        print(f"J {l:2d} {x:8.3f} {spherical_jn(l, x):.12e}")
for l in range(2, 61, 2):
    xs = np.arange(l + 0.001, l + 150.0, 0.001)
    v = spherical_jn(l, xs)
    idx = np.nonzero(np.sign(v[:-1]) != np.sign(v[1:]))[0][:30]
    for n, i in enumerate(idx, start=1):
        z = brentq(lambda t: spherical_jn(l, t), xs[i], xs[i + 1], xtol=1e-12)
        print(f"Z {l:2d} {n:2d} {z:.9f}")

#!/usr/bin/python3
"""Phased synthetic P1 reflection files for the translation searches and the
real-space rotation function.

A protein-like model (make_reflections.molecule) is placed with its centre at a given
fractional position; a second copy may be related to it by a twofold screw: a rotation
of 180 degrees about a Cartesian axis through a given fractional point, followed by a
translation TAU (Angstroms) along the axis. Structure factors by direct summation with
python3-gemmi; written in the layout (3I4, 3F8.2) as h, k, l, F, sigma(F), phi
(degrees), over the P1 half l > 0, or l = 0 and k > 0, or l = k = 0 and h > 0; with
--no-phase as h, k, l, F, sigma(F) in the layout (3I4, F7.1, F6.1).

    /usr/bin/python3 tools/make_phased.py --cell 40 45 50 90 90 90 --dmin 4 \
        --atoms 300 --centre 0.3 0.3 0.25 --screw-axis 0 0 1 --screw-point 0.15 0.1 0 \
        --tau 10 --out dimer.hkl

The command that made each committed file is recorded in the README of its folder.
"""
import argparse
import cmath
import math
import os
import random
import sys

import gemmi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_reflections import apply, model_structure, molecule, rotation  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cell", type=float, nargs=6, required=True)
    ap.add_argument("--dmin", type=float, required=True)
    ap.add_argument("--dmax", type=float, default=50.0)
    ap.add_argument("--atoms", type=int, default=300)
    ap.add_argument("--centre", type=float, nargs=3, default=[0.25, 0.25, 0.25],
                    help="fractional position of the first molecule's centre")
    ap.add_argument("--screw-axis", type=float, nargs=3, help="Cartesian direction of the twofold")
    ap.add_argument("--screw-point", type=float, nargs=3, default=[0.0, 0.0, 0.0],
                    help="fractional point on the twofold axis")
    ap.add_argument("--tau", type=float, default=0.0, help="translation along the axis, A")
    ap.add_argument("--bfactor", type=float, default=20.0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--fmax", type=float, default=3000.0)
    ap.add_argument("--out", required=True)
    ap.add_argument("--no-phase", action="store_true",
                    help="write h, k, l, F, sigma(F) only, in the layout (3I4, F7.1, F6.1)")
    a = ap.parse_args()

    rng = random.Random(a.seed)
    cell = gemmi.UnitCell(*a.cell)
    vol = 18.0 * a.atoms
    r = (3.0 * vol / (4.0 * math.pi)) ** (1.0 / 3.0)
    centre = cell.orthogonalize(gemmi.Fractional(*a.centre))
    centre = [centre.x, centre.y, centre.z]
    atoms = [(el, [p[i] + centre[i] for i in range(3)])
             for el, p in molecule(rng, a.atoms, [r * 1.2, r, r / 1.2])]
    if a.screw_axis:
        n = math.sqrt(sum(x * x for x in a.screw_axis))
        axis = [x / n for x in a.screw_axis]
        m = rotation(axis, 180.0)
        pt = cell.orthogonalize(gemmi.Fractional(*a.screw_point))
        pt = [pt.x, pt.y, pt.z]
        copy = []
        for el, p in atoms:
            q = apply(m, [p[i] - pt[i] for i in range(3)])
            copy.append((el, [q[i] + pt[i] + a.tau * axis[i] for i in range(3)]))
        atoms += copy

    st = model_structure(cell, "P 1", atoms, a.bfactor)

    calc = gemmi.StructureFactorCalculatorX(st.cell)
    lim = [int(a.cell[i] / a.dmin) + 1 for i in range(3)]
    rows = []
    for l in range(0, lim[2] + 1):
        for k in range(-lim[1], lim[1] + 1):
            for h in range(-lim[0], lim[0] + 1):
                if l == 0 and (k < 0 or (k == 0 and h <= 0)):
                    continue
                s2 = cell.calculate_1_d2([h, k, l])
                if not (1.0 / a.dmax ** 2 <= s2 <= 1.0 / a.dmin ** 2):
                    continue
                f = calc.calculate_sf_from_model(st[0], [h, k, l])
                rows.append((h, k, l, abs(f), math.degrees(cmath.phase(f)) % 360.0))
    scale = a.fmax / max(r[3] for r in rows)
    with open(a.out, "w") as out:
        for h, k, l, f, phi in rows:
            f *= scale
            if a.no_phase:
                out.write("%4d%4d%4d%7.1f%6.1f\n" % (h, k, l, f, 0.02 * f + 1.0))
            else:
                out.write("%4d%4d%4d%8.2f%8.2f%8.2f\n" % (h, k, l, f, 0.02 * f + 1.0, phi))


if __name__ == "__main__":
    main()

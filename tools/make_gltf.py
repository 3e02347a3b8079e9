#!/usr/bin/python3
"""Synthetic data for the locked translation function: a search model, the model alone
in a P1 box (crystal A), and a P1 crystal B holding two copies of it related by a
twofold along z through the origin, the first copy rotated by ROTATE and placed at the
translation SHIFT (Angstroms). Amplitudes by direct summation with python3-gemmi, in the
layout (3I4, 2F8.2), over the P1 half l > 0, or l = 0 and k > 0, or l = k = 0 and h > 0.
Every fourth carbon of the model is named CA, so that the packing check has atoms.

    /usr/bin/python3 tools/make_gltf.py --atoms 150 --acell 50 --bcell 64 --dmin 5 \
        --rotate 1 2 3 35 --shift 9 -7.5 0 --dir tests/e2e/cases/gltf_fft
"""
import argparse
import math
import os
import random
import sys

import gemmi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_reflections import apply, model_structure, molecule, rotation  # noqa: E402


def amplitudes(cell_edge, atoms, dmin, bfactor, path):
    cell = gemmi.UnitCell(cell_edge, cell_edge, cell_edge, 90, 90, 90)
    st = model_structure(cell, "P 1", atoms, bfactor)
    calc = gemmi.StructureFactorCalculatorX(st.cell)
    lim = int(cell_edge / dmin) + 1
    rows = []
    for l in range(0, lim + 1):
        for k in range(-lim, lim + 1):
            for h in range(-lim, lim + 1):
                if l == 0 and (k < 0 or (k == 0 and h <= 0)):
                    continue
                if cell.calculate_1_d2([h, k, l]) > 1.0 / dmin ** 2:
                    continue
                rows.append((h, k, l, abs(calc.calculate_sf_from_model(st[0], [h, k, l]))))
    scale = 3000.0 / max(r[3] for r in rows)
    with open(path, "w") as out:
        for h, k, l, f in rows:
            out.write("%4d%4d%4d%8.2f%8.2f\n" % (h, k, l, f * scale, 0.02 * f * scale + 1.0))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--atoms", type=int, default=150)
    ap.add_argument("--acell", type=float, default=50.0)
    ap.add_argument("--bcell", type=float, default=64.0)
    ap.add_argument("--dmin", type=float, default=5.0)
    ap.add_argument("--rotate", type=float, nargs=4, default=[1, 2, 3, 35],
                    metavar=("X", "Y", "Z", "KAPPA"))
    ap.add_argument("--shift", type=float, nargs=3, default=[9.0, -7.5, 0.0])
    ap.add_argument("--bfactor", type=float, default=20.0)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--dir", required=True)
    a = ap.parse_args()

    rng = random.Random(a.seed)
    r = (3.0 * 18.0 * a.atoms / (4.0 * math.pi)) ** (1.0 / 3.0)
    base = molecule(rng, a.atoms, [r * 1.2, r, r / 1.2])

    # The model, centred on the origin, with its Ca atoms.
    lines = []
    ncarbon = 0
    for i, (el, p) in enumerate(base):
        name = el
        if el == "C":
            ncarbon += 1
            if ncarbon % 4 == 0:
                name = "CA"
        lines.append("ATOM  %5d  %-3s ALA A%4d    %8.3f%8.3f%8.3f  1.00%6.2f\n"
                     % (i + 1, name, i + 1, p[0], p[1], p[2], a.bfactor))
    with open(os.path.join(a.dir, "model.pdb"), "w") as out:
        out.writelines(lines)
        out.write("TER\nEND\n")

    half = a.acell / 2.0
    amplitudes(a.acell, [(el, [x + half for x in p]) for el, p in base], a.dmin, a.bfactor,
               os.path.join(a.dir, "model.hkl"))

    m = rotation(a.rotate[:3], a.rotate[3])
    two = rotation([0, 0, 1], 180.0)
    half = a.bcell / 2.0
    atoms = []
    for el, p in base:
        q = [c + s for c, s in zip(apply(m, p), a.shift)]
        atoms.append((el, [x + half for x in q]))
        atoms.append((el, [x + half for x in apply(two, q)]))
    amplitudes(a.bcell, atoms, a.dmin, a.bfactor, os.path.join(a.dir, "dimer.hkl"))


if __name__ == "__main__":
    main()

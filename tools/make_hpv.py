#!/usr/bin/python3
"""Data for the Patterson-correlation refinement from a real protein: HIV-1 protease
(PDB 1hpv, two chains of 99 residues, as Debian's pymol-data ships it in
/usr/share/pymol/data/tut/1hpv.pdb; apt-get install pymol-data).

The protein atoms (ATOM records, no water, no inhibitor) are the search model. With x the
model's coordinates less their mean (the centre that ZENT removes on input):

  - crystal A (--a, for a whole run with a cross-rotation search): the model unturned,
    centred in a P1 box;
  - crystal B: P212121 holding R x + SHIFT and its symmetry copies, R = Rz(t1) Ry(t2)
    Rz(t3) the Eulerian ZYZ rotation of ANGLES (ZENT's convention);
  - with --noise: every B raised by --bplus and every amplitude given Gaussian noise of
    the relative size NOISE;
  - with --move: chain B turned by the angle about the axis of --move (through its own
    centre) and shifted by --shift-b before R, so that the chains are two rigid groups.

Amplitudes by direct summation with python3-gemmi, written in the layout (3I4, F7.1,
F6.1) (h, k, l, F, sigma(F)) over the reciprocal asymmetric unit between --dmax and
--dmin. The files in tests/data/hpv were made with (P=/usr/share/pymol/data/tut/1hpv.pdb):

    T="/usr/bin/python3 tools/make_hpv.py --pdb $P --dmin 3 --dmax 10 --dir tests/data/hpv"
    $T --model model.pdb --b clean.hkl
    $T --b noisy.hkl --noise 0.05 --bplus 5 --seed 3
    $T --b groups.hkl --move 1 2 -1 4 --shift-b 1.5 0 0
"""
import argparse
import math
import os
import random

import gemmi

from make_reflections import apply, model_structure, rotation


def zyz(t1, t2, t3):
    def rz(t):
        c, s = math.cos(math.radians(t)), math.sin(math.radians(t))
        return [[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]]

    def ry(t):
        c, s = math.cos(math.radians(t)), math.sin(math.radians(t))
        return [[c, 0.0, s], [0.0, 1.0, 0.0], [-s, 0.0, c]]

    return mul(mul(rz(t1), ry(t2)), rz(t3))


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def read_atoms(path):
    """The protein atoms: (record line, element, chain, position, B)."""
    atoms = []
    with open(path) as f:
        for line in f:
            if not line.startswith("ATOM"):
                continue
            name = line[12:16]
            el = line[76:78].strip() or name.strip()[0]
            if el == "H":
                continue
            pos = [float(line[30 + 8 * i:38 + 8 * i]) for i in range(3)]
            atoms.append((line[:66], el, line[21], pos, float(line[60:66])))
    return atoms


def write_hkl(path, cell_params, sg_hm, atoms, dmin, dmax, noise, rng):
    cell = gemmi.UnitCell(*cell_params)
    sg = gemmi.SpaceGroup(sg_hm)
    st = model_structure(cell, sg.hm, atoms)
    st.setup_cell_images()  # the space group's copies take part in the sums
    calc = gemmi.StructureFactorCalculatorX(st.cell)
    asu = gemmi.ReciprocalAsu(sg)
    ops = sg.operations()
    lim = [int(cell_params[i] / dmin) + 1 for i in range(3)]
    rows = []
    for h in range(-lim[0], lim[0] + 1):
        for k in range(-lim[1], lim[1] + 1):
            for l in range(-lim[2], lim[2] + 1):
                hkl = [h, k, l]
                if hkl == [0, 0, 0] or not asu.is_in(hkl) or ops.is_systematically_absent(hkl):
                    continue
                s2 = cell.calculate_1_d2(hkl)
                if not 1.0 / dmax ** 2 <= s2 <= 1.0 / dmin ** 2:
                    continue
                rows.append((h, k, l, abs(calc.calculate_sf_from_model(st[0], hkl))))
    scale = 3000.0 / max(r[3] for r in rows)
    with open(path, "w") as out:
        for h, k, l, f in rows:
            f *= scale
            if noise > 0.0:
                f = max(0.0, f * (1.0 + rng.gauss(0.0, noise)))
            out.write("%4d%4d%4d%7.1f%6.1f\n" % (h, k, l, f, 0.02 * f + 1.0))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pdb", default="/usr/share/pymol/data/tut/1hpv.pdb")
    ap.add_argument("--dir", required=True)
    ap.add_argument("--dmin", type=float, default=3.0)
    ap.add_argument("--dmax", type=float, default=50.0)
    ap.add_argument("--acell", type=float, nargs=3, default=[80.0, 85.0, 90.0])
    ap.add_argument("--bcell", type=float, nargs=3, default=[62.0, 74.0, 96.0])
    ap.add_argument("--angles", type=float, nargs=3, default=[42.3, 66.8, 112.9])
    ap.add_argument("--shift", type=float, nargs=3, default=[20.0, 31.0, 40.0])
    ap.add_argument("--noise", type=float, default=0.0)
    ap.add_argument("--bplus", type=float, default=0.0)
    ap.add_argument("--move", type=float, nargs=4, metavar=("X", "Y", "Z", "KAPPA"))
    ap.add_argument("--shift-b", type=float, nargs=3, default=[0.0, 0.0, 0.0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--model", help="the search model (PDB)")
    ap.add_argument("--a", help="crystal A's reflections")
    ap.add_argument("--b", help="crystal B's reflections")
    a = ap.parse_args()
    rng = random.Random(a.seed)

    atoms = read_atoms(a.pdb)
    centre = [sum(at[3][i] for at in atoms) / len(atoms) for i in range(3)]
    if a.model:
        with open(os.path.join(a.dir, a.model), "w") as out:
            for line, _, _, _, _ in atoms:
                out.write(line + "\n")
            out.write("TER\nEND\n")

    def centred(at):
        return [at[3][i] - centre[i] for i in range(3)]

    if a.a:
        half = [c / 2.0 for c in a.acell]
        write_hkl(os.path.join(a.dir, a.a), a.acell + [90.0, 90.0, 90.0], "P 1",
                  [(at[1], [x + h for x, h in zip(centred(at), half)], at[4]) for at in atoms],
                  a.dmin, a.dmax, 0.0, rng)
    if a.b:
        moved = []
        chain_b = [at for at in atoms if at[2] == "B"]
        cb = [sum(at[3][i] for at in chain_b) / len(chain_b) for i in range(3)]
        turn = rotation(a.move[:3], a.move[3]) if a.move else None
        for at in atoms:
            p = [at[3][i] - centre[i] for i in range(3)]
            if turn is not None and at[2] == "B":
                q = apply(turn, [at[3][i] - cb[i] for i in range(3)])
                p = [q[i] + cb[i] - centre[i] + a.shift_b[i] for i in range(3)]
            moved.append((at[1], p, at[4] + a.bplus))
        r = zyz(*a.angles)
        placed = [(el, [x + s for x, s in zip(apply(r, p), a.shift)], b) for el, p, b in moved]
        write_hkl(os.path.join(a.dir, a.b), a.bcell + [90.0, 90.0, 90.0], "P 21 21 21", placed,
                  a.dmin, a.dmax, a.noise, rng)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Synthetic reflection files for ZENT's tests and example.

A protein-like model (random carbon, nitrogen and oxygen atoms at protein density
inside an ellipsoid, one atom per 18 cubic Angstroms), optionally with copies
related by a non-crystallographic rotation, is placed in a cell; its amplitudes are
computed with python3-gemmi by direct summation and written in the layout
(3I4, 3F8.2): h, k, l, F, sigma(F). Sigmas grow with resolution, some weak
reflections are kept, and a share of the Friedel mates is written too.

    /usr/bin/python3 tools/make_reflections.py --cell 50 60 70 90 90 90 \
        --sg 'P 21 21 21' --dmin 3 --atoms 1500 --out fobs.dat

The command that made each committed file is recorded in the README of its folder.
"""
import argparse
import math
import random

import gemmi


def rotation(axis, kappa_deg):
    x, y, z = axis
    n = math.sqrt(x * x + y * y + z * z)
    x, y, z = x / n, y / n, z / n
    k = math.radians(kappa_deg)
    c, s, t = math.cos(k), math.sin(k), 1 - math.cos(k)
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]


def apply(m, v):
    return [sum(m[i][j] * v[j] for j in range(3)) for i in range(3)]


def molecule(rng, natoms, radii):
    """Random atoms filling an ellipsoid at protein density, centred on the origin."""
    atoms = []
    while len(atoms) < natoms:
        p = [rng.uniform(-r, r) for r in radii]
        if sum((p[i] / radii[i]) ** 2 for i in range(3)) <= 1.0:
            el = rng.choices(["C", "N", "O"], weights=[64, 18, 18])[0]
            atoms.append((el, p))
    return atoms


def model_structure(cell, sg_hm, atoms, bfactor=20.0):
    """A gemmi structure of the atoms (element, Cartesian position[, B]), one residue each;
    an atom without its own B takes `bfactor`."""
    st = gemmi.Structure()
    st.cell = cell
    st.spacegroup_hm = sg_hm
    model = gemmi.Model("1")
    chain = gemmi.Chain("A")
    for i, (el, p, *b) in enumerate(atoms):
        res = gemmi.Residue()
        res.name = "UNK"
        res.seqid = gemmi.SeqId(i + 1, " ")
        at = gemmi.Atom()
        at.name = el
        at.element = gemmi.Element(el)
        at.pos = gemmi.Position(*p)
        at.b_iso = b[0] if b else bfactor
        at.occ = 1.0
        res.add_atom(at)
        chain.add_residue(res)
    model.add_chain(chain)
    st.add_model(model)
    st.setup_entities()
    return st


def unique_indices(cell, sg, dmin, dmax):
    """The reflections of the reciprocal asymmetric unit between dmax and dmin."""
    asu = gemmi.ReciprocalAsu(sg)
    ops = sg.operations()
    lim = [int(cell.parameters[i] / dmin) + 1 for i in range(3)]
    out = []
    for h in range(-lim[0], lim[0] + 1):
        for k in range(-lim[1], lim[1] + 1):
            for l in range(-lim[2], lim[2] + 1):
                hkl = [h, k, l]
                if hkl == [0, 0, 0] or not asu.is_in(hkl) or ops.is_systematically_absent(hkl):
                    continue
                s2 = cell.calculate_1_d2(hkl)
                if 1.0 / dmax ** 2 <= s2 <= 1.0 / dmin ** 2:
                    out.append((h, k, l))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cell", type=float, nargs=6, required=True)
    ap.add_argument("--sg", required=True)
    ap.add_argument("--dmin", type=float, required=True)
    ap.add_argument("--dmax", type=float, default=50.0)
    ap.add_argument("--atoms", type=int, default=1000, help="atoms per copy")
    ap.add_argument("--ncs-axis", type=float, nargs=3, help="Cartesian axis of the NCS rotation")
    ap.add_argument("--ncs-fold", type=int, default=1, help="copies related by 360/fold about the axis")
    ap.add_argument("--ncs-offset", type=float, nargs=3, default=[0.0, 0.0, 0.0],
                    help="Cartesian shift of the molecule from the NCS axis")
    ap.add_argument("--rotate", type=float, nargs=4, metavar=("X", "Y", "Z", "KAPPA"),
                    help="rotate the whole assembly by KAPPA about (X, Y, Z) (a second crystal form)")
    ap.add_argument("--centre", type=float, nargs=3, default=[0.25, 0.25, 0.25],
                    help="fractional position of the assembly's centre")
    ap.add_argument("--bfactor", type=float, default=20.0)
    ap.add_argument("--friedel", type=float, default=0.2, help="share of Friedel mates also written")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--fmax", type=float, default=3000.0, help="largest F after scaling")
    ap.add_argument("--out", required=True)
    ap.add_argument("--pdb", help="also write the model")
    ap.add_argument("--domains", action="store_true",
                    help="number the atoms along x, so that the first and the second half "
                         "of the residues are two domains")
    ap.add_argument("--move-domain", type=float, nargs=3, metavar=("DX", "DY", "DZ"),
                    help="move the second domain by this Cartesian shift (A) before any rotation")
    a = ap.parse_args()

    rng = random.Random(a.seed)
    vol = 18.0 * a.atoms
    r = (3.0 * vol / (4.0 * math.pi)) ** (1.0 / 3.0)
    base = molecule(rng, a.atoms, [r * 1.2, r, r / 1.2])
    if a.domains or a.move_domain:
        base.sort(key=lambda atom: atom[1][0])
        if a.move_domain:
            half = len(base) // 2
            base = base[:half] + [(el, [p[i] + a.move_domain[i] for i in range(3)])
                                  for el, p in base[half:]]
    atoms = []
    for n in range(a.ncs_fold):
        m = rotation(a.ncs_axis, 360.0 * n / a.ncs_fold) if a.ncs_axis else rotation([0, 0, 1], 0.0)
        for el, p in base:
            atoms.append((el, apply(m, [p[i] + a.ncs_offset[i] for i in range(3)])))
    if a.rotate:
        m = rotation(a.rotate[:3], a.rotate[3])
        atoms = [(el, apply(m, p)) for el, p in atoms]

    cell = gemmi.UnitCell(*a.cell)
    sg = gemmi.SpaceGroup(a.sg)
    centre = cell.orthogonalize(gemmi.Fractional(*a.centre))
    st = model_structure(cell, sg.hm,
                         [(el, [p[0] + centre.x, p[1] + centre.y, p[2] + centre.z])
                          for el, p in atoms], a.bfactor)
    if a.pdb:
        st.write_pdb(a.pdb)

    st.setup_cell_images()  # the space group's copies take part in the sums
    calc = gemmi.StructureFactorCalculatorX(st.cell)
    hkls = unique_indices(cell, sg, a.dmin, a.dmax)
    fs = [abs(calc.calculate_sf_from_model(st[0], list(h))) for h in hkls]
    scale = a.fmax / max(fs)
    with open(a.out, "w") as out:
        for h, f in zip(hkls, fs):
            f *= scale
            s2 = cell.calculate_1_d2(list(h))
            sig = 0.02 * f + 2.0 + 30.0 * s2 * rng.random()
            fo = max(0.0, f + rng.gauss(0.0, 0.5 * sig))
            rows = [h]
            if rng.random() < a.friedel:
                rows.append((-h[0], -h[1], -h[2]))
            for hh in rows:
                out.write("%4d%4d%4d%8.2f%8.2f%8.2f\n" % (hh[0], hh[1], hh[2], fo, sig, 0.0))


if __name__ == "__main__":
    main()

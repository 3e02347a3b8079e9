#!/usr/bin/python3
"""Calculated amplitudes of a model as an MTZ file of the kind a structure-factor
calculation writes: the columns H K L FC PHIC and no sigma.

The model (a PDB file) is turned about its centre by an optional rotation (a second
crystal form), placed with its centre at a fractional position of the given cell and
space group, and its structure factors are computed with python3-gemmi's own
calculation: the density of the model and its symmetry copies on a grid
(DensityCalculatorX) and its Fourier transform, every unique reflection to dmin.

    /usr/bin/python3 tools/make_fc_mtz.py --pdb tests/e2e/cases/p1pc_cross/model.pdb \
        --cell 40 45 50 90 90 90 --sg 'P 1' --dmin 4 --out a.mtz

Needs python3-gemmi and python3-numpy. The command that made each committed file is
recorded in the README of its folder.
"""
import argparse

import gemmi
import numpy

from make_reflections import rotation


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pdb", required=True)
    ap.add_argument("--cell", type=float, nargs=6, required=True)
    ap.add_argument("--sg", required=True)
    ap.add_argument("--dmin", type=float, required=True)
    ap.add_argument("--rotate", type=float, nargs=4, metavar=("X", "Y", "Z", "KAPPA"),
                    help="turn the model by KAPPA degrees about (X, Y, Z) (Cartesian)")
    ap.add_argument("--centre", type=float, nargs=3, default=[0.25, 0.25, 0.25],
                    help="fractional position of the model's centre")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    st = gemmi.read_structure(a.pdb)
    st.remove_hydrogens()
    atoms = [atom for res in st[0][0] for atom in res]
    n = len(atoms)
    mean = [sum(getattr(at.pos, c) for at in atoms) / n for c in "xyz"]
    m = rotation(a.rotate[:3], a.rotate[3]) if a.rotate else rotation([0, 0, 1], 0.0)
    cell = gemmi.UnitCell(*a.cell)
    centre = cell.orthogonalize(gemmi.Fractional(*a.centre))
    for at in atoms:
        p = [at.pos.x - mean[0], at.pos.y - mean[1], at.pos.z - mean[2]]
        q = [sum(m[i][j] * p[j] for j in range(3)) for i in range(3)]
        at.pos = gemmi.Position(q[0] + centre.x, q[1] + centre.y, q[2] + centre.z)
    st.cell = cell
    st.spacegroup_hm = gemmi.SpaceGroup(a.sg).hm
    st.setup_cell_images()

    dc = gemmi.DensityCalculatorX()
    dc.d_min = a.dmin
    dc.rate = 2.0
    dc.set_grid_cell_and_spacegroup(st)
    dc.put_model_density_on_grid(st[0])
    grid = gemmi.transform_map_to_f_phi(dc.grid, half_l=True)
    asu = grid.prepare_asu_data(dmin=a.dmin, with_000=False)

    mtz = gemmi.Mtz(with_base=True)
    mtz.spacegroup = st.find_spacegroup()
    mtz.set_cell_for_all(cell)
    mtz.add_dataset("calculated")
    mtz.add_column("FC", "F")
    mtz.add_column("PHIC", "P")
    f = asu.value_array
    data = numpy.column_stack((asu.miller_array.astype(numpy.float32),
                               numpy.abs(f).astype(numpy.float32),
                               numpy.degrees(numpy.angle(f)).astype(numpy.float32)))
    mtz.set_data(data)
    mtz.history = ["make_fc_mtz.py: FC and PHIC of %s, %d atoms, to %.2f A" % (a.pdb, n, a.dmin)]
    mtz.write_to_file(a.out)


if __name__ == "__main__":
    main()

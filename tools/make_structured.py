#!/usr/bin/python3
"""The same reflections as an MTZ file and as a structure-factor mmCIF file.

Reads a fixed-column file in the layout (3I4, 3F8.2) (h, k, l, F, sigma(F)) and writes
it with python3-gemmi as

  - an MTZ file with the columns H K L FP SIGFP I SIGI PHI (I = F**2, SIGI = 2 F sigma(F),
    PHI a made-up phase, 10 h + 20 k + 30 l modulo 360),
  - an mmCIF file whose _refln loop holds index_h, index_k, index_l, F_meas_au,
    F_meas_sigma_au, intensity_meas, intensity_sigma and phase_calc,

both with the given cell and space group. A few reflections absent from the text file
are added with a missing amplitude ('?' in the mmCIF file, NaN in the MTZ file): a reader
must skip them, so that all three files give the same reflections.

    /usr/bin/python3 tools/make_structured.py --cell 30 35 40 90 90 90 \
        --sg 'P 21 21 21' --hkl tests/e2e/cases/self_search/p212121.hkl \
        --mtz tests/e2e/cases/mtz_self/p212121.mtz --cif tests/e2e/cases/mmcif_self/p212121.cif
"""
import argparse
import math

import gemmi
import numpy


def read_hkl(path):
    rows = []
    with open(path) as f:
        for line in f:
            h, k, l = int(line[0:4]), int(line[4:8]), int(line[8:12])
            fo, sig = float(line[12:20]), float(line[20:28])
            rows.append((h, k, l, fo, sig))
    return rows


def phase(h, k, l):
    return float((10 * h + 20 * k + 30 * l) % 360)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cell", type=float, nargs=6, required=True)
    p.add_argument("--sg", required=True)
    p.add_argument("--hkl", required=True)
    p.add_argument("--mtz")
    p.add_argument("--cif")
    a = p.parse_args()
    rows = read_hkl(a.hkl)
    seen = {(r[0], r[1], r[2]) for r in rows}
    # Reflections without an amplitude, at indices the text file does not hold.
    missing = [hkl for hkl in [(1, 1, 30), (2, 3, 25), (7, 0, 9), (0, 5, 11)] if hkl not in seen]

    # Intensities from the single-precision amplitude, as the program squares it.
    def f32(x):
        return float(numpy.float32(x))

    table = []
    for h, k, l, fo, sig in rows:
        f = f32(fo)
        table.append((h, k, l, fo, sig, f * f, 2.0 * f * f32(sig), phase(h, k, l)))
    for h, k, l in missing:
        table.append((h, k, l, math.nan, 1.0, math.nan, 1.0, phase(h, k, l)))

    if a.mtz:
        mtz = gemmi.Mtz(with_base=True)
        mtz.spacegroup = gemmi.SpaceGroup(a.sg)
        mtz.set_cell_for_all(gemmi.UnitCell(*a.cell))
        mtz.add_dataset("native")
        for label, kind in [("FP", "F"), ("SIGFP", "Q"), ("I", "J"), ("SIGI", "Q"), ("PHI", "P")]:
            mtz.add_column(label, kind)
        mtz.set_data(numpy.array(table, dtype=numpy.float32))
        mtz.write_to_file(a.mtz)

    if a.cif:
        doc = gemmi.cif.Document()
        block = doc.add_new_block("r1abcsf")
        block.set_pair("_cell.length_a", str(a.cell[0]))
        block.set_pair("_cell.length_b", str(a.cell[1]))
        block.set_pair("_cell.length_c", str(a.cell[2]))
        block.set_pair("_cell.angle_alpha", str(a.cell[3]))
        block.set_pair("_cell.angle_beta", str(a.cell[4]))
        block.set_pair("_cell.angle_gamma", str(a.cell[5]))
        block.set_pair("_symmetry.space_group_name_H-M", gemmi.cif.quote(a.sg))
        loop = block.init_loop("_refln.", ["index_h", "index_k", "index_l", "F_meas_au",
                                           "F_meas_sigma_au", "intensity_meas",
                                           "intensity_sigma", "phase_calc"])

        def num(x, fmt):
            return "?" if math.isnan(x) else fmt % x

        for h, k, l, fo, sig, i, sigi, ph in table:
            loop.add_row([str(h), str(k), str(l), num(fo, "%.2f"), "%.2f" % sig,
                          num(i, "%.9g"), "%.9g" % sigi, "%.1f" % ph])
        doc.write_file(a.cif)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reference structure factors of a small model computed by python3-gemmi (direct
summation with its own X-ray form factors), for the test of the model's structure
factors through the density and the FFT.

The atoms are given in fractional coordinates; the same atoms are placed by the test.
For each cell, every index to 3 A with h >= 0 is written as "h k l |F| phase(degrees)".

    /usr/bin/python3 tools/sfcalc_gemmi.py > tests/data/model/sf_gemmi.txt
"""
import cmath
import math

import gemmi

# Element, fractional x, y, z, B.
ATOMS = [
    ("N", 0.10, 0.20, 0.30, 15.0),
    ("C", 0.15, 0.22, 0.33, 18.0),
    ("C", 0.19, 0.28, 0.35, 20.0),
    ("O", 0.17, 0.33, 0.31, 25.0),
    ("C", 0.20, 0.16, 0.38, 22.0),
    ("S", 0.27, 0.17, 0.40, 30.0),
    ("P", 0.02, 0.05, 0.22, 40.0),
    ("O", 0.31, 0.40, 0.12, 12.0),
]
CELLS = [(22, 25, 28, 90, 90, 90), (23, 26, 24, 78, 104, 95)]


def main():
    for cell_par in CELLS:
        cell = gemmi.UnitCell(*cell_par)
        st = gemmi.Structure()
        st.cell = cell
        st.spacegroup_hm = "P 1"
        model = gemmi.Model("1")
        chain = gemmi.Chain("A")
        for i, (el, x, y, z, b) in enumerate(ATOMS):
            res = gemmi.Residue()
            res.name = "UNK"
            res.seqid = gemmi.SeqId(i + 1, " ")
            at = gemmi.Atom()
            at.name = el
            at.element = gemmi.Element(el)
            at.pos = cell.orthogonalize(gemmi.Fractional(x, y, z))
            at.b_iso = b
            at.occ = 1.0
            res.add_atom(at)
            chain.add_residue(res)
        model.add_chain(chain)
        st.add_model(model)
        calc = gemmi.StructureFactorCalculatorX(st.cell)
        print("CELL %g %g %g %g %g %g" % cell_par)
        for h in range(0, 9):
            for k in range(-10, 11):
                for l in range(-10, 11):
                    if h == 0 and (k < 0 or (k == 0 and l <= 0)):
                        continue
                    if cell.calculate_1_d2([h, k, l]) > 1.0 / 9.0:
                        continue
                    f = calc.calculate_sf_from_model(st[0], [h, k, l])
                    print("%d %d %d %.4f %.3f" % (h, k, l, abs(f), math.degrees(cmath.phase(f))))


if __name__ == "__main__":
    main()

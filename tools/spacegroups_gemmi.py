#!/usr/bin/python3
"""Writes the reference against which the built-in space-group table is tested: for every
space group 1..230 in its reference setting (the rhombohedral groups in the hexagonal
setting), as Debian's python3-gemmi describes it.

Run under Debian's interpreter (from the top of the source tree):

    /usr/bin/python3 tools/spacegroups_gemmi.py > tests/data/spacegroups_gemmi.txt

Format, one group after another:
    group <number> <short name> <sohncke 0/1> <Laue class> <ncen> <nops>
    cen <t1> <t2> <t3>                       (ncen lines; translations in 24ths)
    op <r11> <r12> <r13> <r21> ... <r33> <t1> <t2> <t3>   (nops lines)
Rotations are integers, translations in 24ths of a cell edge. The cen and op lines are
written for the groups without improper operations only.
"""

import gemmi

DEN = gemmi.Op.DEN


def main():
    print(f"# python3-gemmi {gemmi.__version__}; "
          "/usr/bin/python3 tools/spacegroups_gemmi.py > tests/data/spacegroups_gemmi.txt")
    for n in range(1, 231):
        sg = gemmi.find_spacegroup_by_number(n)
        ops = sg.operations()
        sym = list(ops.sym_ops)
        print(f"group {n} {sg.short_name()} {int(sg.is_sohncke())} {sg.laue_str()} "
              f"{len(ops.cen_ops)} {len(sym)}")
        if not sg.is_sohncke():
            continue  # only the header line
        for c in ops.cen_ops:
            print("cen %d %d %d" % tuple(c))
        for op in sym:
            rot = [v // DEN for row in op.rot for v in row]
            assert all(v * DEN == w for v, w in zip(rot, [w for row in op.rot for w in row]))
            print("op " + " ".join(str(v) for v in rot) + " " +
                  " ".join(str(t % DEN) for t in op.tran))


if __name__ == "__main__":
    main()

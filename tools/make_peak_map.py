#!/usr/bin/python3
"""A synthetic self-rotation map file for ZENT's end-to-end tests of the peak search.

The map is a polar-angle (XZK) self-rotation function of a P212121 crystal in the
orthogonal frame AXABZ, written in the map-file layout that MAPF produces: phi 0..180
and psi 0..90 by 10 degrees, kappa 90..180 by 30 degrees. On the kappa = 180 section
it holds the three crystallographic two-folds at 1000 (along Z the whole psi = 0 row,
where every phi names the same rotation; along X at phi = 0 and at phi = 180, again
one rotation), each falling off over its neighbours, and a non-crystallographic
two-fold of 620 at phi = 40, psi = 60. The background is a reproducible pseudo-random
field of 20 to 119 with a few lows clamped to -998 and one point without value (-999)
at phi = 180, psi = 90, kappa = 90.

    /usr/bin/python3 tools/make_peak_map.py > tests/e2e/cases/peak_map_self/selfrot.map

With --orba it writes instead a small map in the list layout of the ORBA program,
records (3F10.2, F20.4) of theta_3, theta_2, theta_1 and the value: theta_1 0..180
by 30, theta_2 0..90 by 30, theta_3 0..180 by 60, a background of 0 to 49.9, the
identity at 800 and a peak of 400 at (60, 90, 120); the record of (180, 90, 180) is
missing, so that grid point has no value.

    /usr/bin/python3 tools/make_peak_map.py --orba > tests/e2e/cases/orba_map/SELF.ORB
"""
import sys

PHI = [10 * i for i in range(19)]
PSI = [10 * j for j in range(10)]
KAPPA = [90, 120, 150, 180]


def header_line():
    h = [" "] * 132
    h[1:19] = " 5-Mar-26 09:07:03"
    title = "Self-rotation of a P212121 crystal"
    p = 64 - (len(title) - 1) // 2
    h[p:p + len(title)] = title
    h[110:132] = "ZENT - V4.4 - 11/03   "
    return "".join(h)


def value(i, j, k, state):
    # A linear congruential generator gives a reproducible background.
    state[0] = (1103515245 * state[0] + 12345) % 2147483648
    v = 20 + state[0] // 65536 % 100
    if state[0] % 97 == 0:
        v = -998
    if KAPPA[k] == 180:
        phi, psi = PHI[i], PSI[j]
        if psi == 0:
            v = 1000
        elif psi == 10:
            v = 640
        elif psi == 90 and phi in (0, 180, 90):
            v = 1000
        elif psi == 80 and phi in (0, 180, 90):
            v = 520
        elif (phi, psi) == (40, 60):
            v = 620
        elif abs(phi - 40) <= 10 and abs(psi - 60) <= 10:
            v = 410
    elif KAPPA[k] == 150 and PSI[j] == 0:
        v = 560
    if (i, j, k) == (18, 9, 0):
        v = -999
    return v


def main():
    out = [" " + header_line()[:131]]
    out += [" Self-rotation Search", " Polar Angles", " XZK Convention", " AXABZ  Orthogonalization"]
    for a, (vals) in enumerate((PHI, PSI, KAPPA), start=1):
        out.append(" Angle%2d  %9.4f%9.4f%9.4f  %4d" % (a, vals[0], vals[-1], vals[1] - vals[0], len(vals)))
    out.append(" %6d  %s" % (9734, "A crystal reflections"))
    out.append(" %6d  %s" % (1208, "Large terms"))
    out += [
        " Radius     30.000",
        " Gevaluate       2",
        " Resolution     10.000    3.500",
        " Origin true",
        " Acell     52.300   63.800   71.200   90.000   90.000   90.000",
        " Asymmetry x, y, z",
        " Asymmetry 1/2-x, -y, 1/2+z",
        " Asymmetry -x, 1/2+y, 1/2-z",
        " Asymmetry 1/2+x, 1/2-y, -z",
        " Acutoff      1.000    1.000    0.000",
        " Aobsfile  fobs.dat",
        " Cutoff      1.500",
        " Rcutoff     25.000   20.000",
        " Stop",
    ]
    state = [20240601]
    # Angle 3 (kappa) is constant on a section, angle 1 (phi) runs across, angle 2 down.
    for k in range(len(KAPPA)):
        out += ["", "", "  Section (in Angle 3) = %4d (with Angle 1 across and Angle 2 down the page)" % (k + 1), ""]
        for j in range(len(PSI)):
            row = [value(i, j, k, state) for i in range(len(PHI))]
            out.append(" %5d" % (j + 1) + "".join("%4d" % v for v in row))
    print("\n".join(out))


def orba():
    state = [777]
    out = []
    for t3 in range(0, 181, 60):
        for t2 in range(0, 91, 30):
            for t1 in range(0, 181, 30):
                state[0] = (1103515245 * state[0] + 12345) % 2147483648
                v = state[0] // 65536 % 500 / 10.0
                if (t1, t2, t3) == (0, 0, 0):
                    v = 800.0
                elif (t1, t2, t3) == (60, 90, 120):
                    v = 400.0
                elif (t1, t2, t3) == (180, 90, 180):
                    continue
                out.append("%10.2f%10.2f%10.2f%20.4f" % (t3, t2, t1, v))
    print("\n".join(out))


if "--orba" in sys.argv[1:]:
    orba()
else:
    main()

TITLE Location of a twofold screw axis, translation 10 A
ACEL 40 45 50
ASYM P1
AOBS dimer.hkl
RESO 10 6
RADI 15
SANG P
TFUN 2 0 0 180 10
PEAK 3 5

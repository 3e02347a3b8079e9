TITLE Translation element along a twofold screw
ACEL 40 45 50
ASYM P1
AOBS dimer.hkl
RESO 10 6
RADI 15
SANG P
TFUN 1 0 0 180
PEAK 2 12

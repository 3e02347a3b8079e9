TITLE Location of a twofold axis from the first copy
ACEL 40 45 50
ASYM P1
AOBS dimer.hkl
RESO 10 6
RADI 15
SANG P
TFUN 3 0 0 180 0.3 0.3 0.25
PEAK 3 5

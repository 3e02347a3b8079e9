TITLE Self-rotation of a dimer in P61: the twofold perpendicular to the sixfold
ACEL 63 63 84 90 90 120
ASYM P61
AOBS p61dimer.hkl
RESO 10 3.5
RADI 18
SANG P
SLIM 1 0 180 5
SLIM 2 0 180 5
SLIM 3 60 180 60
PEAK 3 20
PKFI 5
CNTF p61.ps
STOP

TITLE Cross-rotation against calculated amplitudes (FC, PHIC, no sigma)
COMM Cells and space groups come from the two MTZ files.
AOBS a.mtz
AFOR FC
BOBS b.mtz
BFOR F=FC SIGF=NONE
CROS T
RESO 10 4
RADI 15
SANG P
SLIM 1 21 45 6
SLIM 2 49 73 6
SLIM 3 18 42 6
PEAK 1 3
PKFI 1
STOP

TITLE Self-rotation in Eulerian angles, the sections of the top peaks
ACEL 35 30 40 90 105 90
ASYM P21
AOBS p21.hkl
RESO 10 4
RADI 15
SANG E
SLIM 1 0 180 15
SLIM 2 0 90 15
SLIM 3 0 180 30
PEAK 3 10
CNTF euler.ps
STOP

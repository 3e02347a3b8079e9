TITLE Real-space rotation function, centre in A searched
ACEL 40 45 50
ASYM P1
AOBS dimer.hkl
RESO 10 6
RADI 15
RSRF R 0 0 0
RSRF B 0.3 0.3 0.25
RSRF A 0.3 0.3 0.25 S
SLIM 1 -0.2 0.2 0.1
SLIM 2 -0.2 0.2 0.1
SLIM 3 0 0 0
PEAK 3 5

TITLE Real-space rotation function, rotation searched
ACEL 40 45 50
ASYM P1
AOBS dimer.hkl
RESO 10 6
RADI 15
SANG P
RSRF A 0.3 0.3 0.25
RSRF B 0.3 0.3 0.25
RSRF R 30 60 0 S
SLIM 1 0 0 0
SLIM 2 0 0 0
SLIM 3 -20 20 10
PEAK 1 5

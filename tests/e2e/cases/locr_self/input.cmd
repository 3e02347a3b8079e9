TITLE Locked self-rotation function of a P212121 dimer at given rotations
ACEL 60 70 80
ASYM P212121
AOBS ncs2.hkl
RESO 10 4
RADI 20
LOCS 45 90 180
LOCR 0 0 0
LOCR 10 20 30
STOP

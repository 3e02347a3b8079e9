TITLE Peak fitting: the threefold of a P21 trimer between grid points
ACEL 70 60 80 90 100 90
ASYM P21
AOBS ncs3.hkl
RESO 10 4
RADI 20
SANG P
SLIM 1 54 72 3
SLIM 2 39 57 3
SLIM 3 111 129 3
PEAK 2 3
PKFI 2
STOP

! The peaks of a self-rotation map saved by an earlier run (MAPF), without
! recomputing it: threshold 3 sigma, at most 12 peaks listed, angles also in ZYZ.
OANG E ZYZ
PEAK 3.0 12 selfrot.map
STOP

! A rotation map computed by the ORBA program: its file name is upper-cased (and
! at most eight characters); the grid comes from the search limits. The map is
! saved with MAPF for later runs.
ORBA self.orb
SLIM 1 0 180 30
SLIM 2 0 90 30
SLIM 3 0 180 60
PEAK 4.0 5
MAPF orba.map

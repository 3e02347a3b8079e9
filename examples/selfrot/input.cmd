! Self-rotation function of a crystal with a non-crystallographic dimer.
! Everything after "!" is a comment; keywords count by their first four letters.
TITLE Self-rotation of an NCS dimer in P212121
ACELL 62 74 88 90 90 90        ! crystal A's cell: a, b, c, alpha, beta, gamma
ASYM  P212121                  ! its space group, by name
AOBS  ncs-dimer.hkl            ! reflection file: h, k, l, F, sigma in (3I4, 3F8.2)
RESOLUTION 10 3.5              ! resolution range in Angstroms
RADIUS 22                      ! radius of integration (about the size of the molecule)
SANG  P                        ! search in polar angles (phi, psi, kappa)
SLIM  1 0 180 3                ! phi from 0 to 180 by 3 degrees
SLIM  2 0 90 3                 ! psi (angle from z) from 0 to 90 by 3 degrees
SLIM  3 180 180 0              ! kappa fixed at 180: a section through the twofolds
PEAK  3 20                     ! list up to 20 peaks above 3 standard deviations
MAPF  selfrot.map              ! keep the map for later runs (PEAK 3 20 selfrot.map)
CNTF  selfrot.ps               ! draw the section as a stereographic projection
CNTL  2 1000 1                 ! contours from 2 sd above the mean to 1000, every sd
STOP

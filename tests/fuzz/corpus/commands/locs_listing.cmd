TITLE Local symmetry: two perpendicular twofolds, closed, then rotated
ACEL 60 70 80
LOCS 1 0 0 2 V
LOCS 0 1 0 2 V     ! a twofold along y
LOCU 0 0 90 P

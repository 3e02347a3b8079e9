! A map file whose cell spans no volume: the fatal message of the cell check is
! preceded by a line naming the map file the cell was read from; exit status 1.
PEAK 3.0 12 selfrot.map

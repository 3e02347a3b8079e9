! A map file whose grid has no point along angle 2: the run stops with a fatal
! message that names the file and the line, and exits with status 1.
PEAK 3.0 12 selfrot.map

TITLE Locked self-rotation check: orientations equivalent to a test angle
ACEL 60 70 80
ASYM P212121
LOCS 45 90 180
LOCA 20 40 60
SLIM 1 0 60 10
SLIM 2 0 60 10
SLIM 3 0 90 10
STOP

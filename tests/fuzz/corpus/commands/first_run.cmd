TITLE My first run
COMM x ! note
STOP
RESO 2

! A self-rotation run: the commands are read until STOP or the end of the file.
! Everything after "!" is a comment.
TITLE Self-rotation example
COMM  keywords are recognised by their first four letters
STOP

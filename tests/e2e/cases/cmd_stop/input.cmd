PRINT Listing.prt
TITLE   Command input ends at STOP
RESO 3.0,10.0  ! comment
STOP
XXXX this line is never read

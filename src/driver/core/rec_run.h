// Records of run control: units and page header, tokens, keyword table, job flags,
// angle conventions.
#pragma once

#include <string>

#include "driver/core/text.h"

namespace zent {

constexpr int kMaxTok = 20;  // tokens kept per command line

// Unit numbers of the streams and data files, the listing page header, the listing
// and map file names, and the version text.
struct Lunits {
  int lunin = 5;   // commands (standard input)
  int lunout = 6;  // log (standard output)
  int lunprt = 3;  // listing file
  int lundat = 1;  // data files
  int luntmp = 2;  // command scratch file
  Text<132> header;
  FileName prtfil{"zent.prt"};
  FileName mapfil;
  Text<22> versn{"ZENT - V4.4 - 11/03   "};
};

// Tokens of the current command line: their count and first and last columns.
struct Parsin {
  int ntok = 0;
  Array1<int, kMaxTok> ibeg;
  Array1<int, kMaxTok> iend;
};

constexpr int kNumCommands = 66;

// The keyword table of the interpreter: four-letter keywords by command number.
struct Comand {
  int ncmnd = kNumCommands;
  Array1<Text<4>, 70> cmnd;
};

// Job and option flags, 0 off and 1 on.
struct Cntrol {
  int nthreads = 0;  // THRE: threads to use (0: not given)
  int lorig = 1;     // remove the origin peak of crystal A's Patterson
  int lself = 1;     // self-rotation function
  int lcros = 0;     // cross-rotation function
  int laobs = 0;     // crystal A reflection data are to be read
  int lbobs = 0;     // crystal B reflection data are to be read
  int lmapin = 0;    // read a map file instead of data
  int lfast = 0;     // fast rotation function
  int lpkfit = 0;    // refine peaks by fine searches
  int lnorm = 0;     // normalized structure factors
  int ldata = 0;     // reflection data are needed (set by the first input check)
  int lloca = 0;     // locked self-rotation symmetry check
  int ltfun = 0;     // translation search along a local axis
  int llocf = 0;     // local-symmetry fit
  int lloce = 1;     // local-symmetry operators closed by products
  int llocu = 0;     // update of the local-symmetry matrices
  int lprer = 0;     // pre-rotation
  int lcobs = 0;     // crystal C reflection data are to be read
  int lp1pc = 0;     // P1PC refinement
  int lgltf = 0;     // locked translation function
  int ldire = 0;     // GLTF by direct summation
  int lpack = 0;     // GLTF packing check
  int lloci = 0;     // LOCI
  int lxcor = 0;     // cross/self correlation
  int lsymr = 0;     // symmetry reduction of the map
  int lbmiss = 0;    // a cross search was asked for without crystal B's data
};

// Angle types and conventions of the search and of the output angles, the polar and
// Eulerian conventions, and the orthogonalization code.
struct Angtyp {
  Text<3> polcnv{"XZK"};
  Text<3> eulcnv{"ZYZ"};
  Text<1> santyp{"E"};
  Text<1> oantyp{"P"};
  Text<3> oancnv{"XZK"};
  Text<5> ortcod{"AXABZ"};
};

}  // namespace zent

#include "driver/intprt.h"

#include <iterator>

#include "crystal/spgtab.h"
#include "driver/messages.h"
#include "driver/tokenizer.h"

namespace zent {

namespace {

// The keyword table: the position of a keyword is its command number.
constexpr const char* kKeywords[] = {
    "TITL", "RESO", "ACEL", "RADI", "ORIG", "ASYM", "BSYM", "COMM", "PRIN", "AOBS",
    "POLA", "EULE", "AFOR", "LOCS", "APOW", "ORTH", "ACUT", "CUTO", "NSHE", "SANG",
    "SLIM", "CROS", "PEAK", "MAPF", "OANG", "BOXS", "BCEL", "BOBS", "BFOR", "BPOW",
    "BCUT", "STOP", "AFIT", "BFIT", "SELF", "LOCR", "MATR", "GEVA", "LOCA", "TFUN",
    "LOCF", "LOCE", "LOCU", "RCUT", "SECT", "CNTF", "CNTL", "PRER", "ORBA", "CNTS", "CXTA",
    "RSRF", "SYMS", "FAST", "LOCO", "COOR", "P1PC", "GROU", "GLTF", "PKFI", "LOCI",
    "NORM", "ANGL", "XCOR", "SYMR"};

static_assert(std::size(kKeywords) == kNumCommands);

enum Cmd { kTitl = 1, kComm = 8, kPrin = 9, kStop = 32 };

}  // namespace

void set_header(RunContext& run, const std::string& title) {
  std::string h(132, ' ');
  if (title.empty()) {
    h.replace(41, 12, "PROGRAM ZENT");
  } else {
    // Centred near column 64: with L = length - 1, columns p+1 .. p+L+1, p = 64 - L/2.
    int len = static_cast<int>(title.size());
    int p = 64 - (len - 1) / 2;
    h.replace(static_cast<std::size_t>(p), static_cast<std::size_t>(len), title);
    h.resize(132);
  }
  h.replace(110, 22, run.lunits.versn.view());
  run.lunits.header = h;
}

void initss(RunContext& run) {
  inispg(run);
  run.comand.ncmnd = kNumCommands;
  for (int i = 1; i <= kNumCommands; ++i) run.comand.cmnd(i) = kKeywords[i - 1];
  set_header(run, "");
}

void intprt(RunContext& run, const std::string& line, const std::string& copy, int& n) {
  const Parsin& p = run.parsin;
  if (p.ntok == 0) return;
  std::string key = token_text(run, line, 1);
  if (key.size() < 4) {
    put(run.log(), "(' INTPRT> *Warning* ','Commands must be more ','than 3 letters  > ',A,'   IGNORED')", key);
    return;
  }
  Text<4> k4(key);
  int cmd = 0;
  for (int i = 1; i <= run.comand.ncmnd; ++i) {
    if (run.comand.cmnd(i) == k4) {
      cmd = i;
      break;
    }
  }
  if (cmd == 0) {
    put(run.log(), "(' INTPRT> *Warning* ','Unrecognized command  > ',A,'   IGNORED')", k4);
    return;
  }
  const int nargs = p.ntok - 1;
  switch (cmd) {
    case kTitl:
      if (nargs >= 1) set_header(run, token_span(run, copy, 2, p.ntok));
      break;
    case kPrin:
      if (nargs >= 1) run.lunits.prtfil = token_text(run, copy, 2);
      break;
    case kStop:
      n = -1;
      break;
    case kComm:
    default:
      break;
  }
}

}  // namespace zent

// The keyword table of the interpreter. The position of a keyword in the table is its
// command number, which selects the action; the list below is the only place that
// gives the order, and both the command numbers and the keywords are made from it.
#pragma once

#include <iterator>

#include "driver/core/rec_run.h"

namespace zent {

// X(name, keyword), in table order: command number 1 is TITL.
// clang-format off
#define ZENT_COMMANDS(X)                                                                   \
  X(Titl, "TITL") X(Reso, "RESO") X(Acel, "ACEL") X(Radi, "RADI") X(Orig, "ORIG")          \
  X(Asym, "ASYM") X(Bsym, "BSYM") X(Comm, "COMM") X(Prin, "PRIN") X(Aobs, "AOBS")          \
  X(Pola, "POLA") X(Eule, "EULE") X(Afor, "AFOR") X(Locs, "LOCS") X(Apow, "APOW")          \
  X(Orth, "ORTH") X(Acut, "ACUT") X(Cuto, "CUTO") X(Nshe, "NSHE") X(Sang, "SANG")          \
  X(Slim, "SLIM") X(Cros, "CROS") X(Peak, "PEAK") X(Mapf, "MAPF") X(Oang, "OANG")          \
  X(Boxs, "BOXS") X(Bcel, "BCEL") X(Bobs, "BOBS") X(Bfor, "BFOR") X(Bpow, "BPOW")          \
  X(Bcut, "BCUT") X(Stop, "STOP") X(Afit, "AFIT") X(Bfit, "BFIT") X(Self, "SELF")          \
  X(Locr, "LOCR") X(Matr, "MATR") X(Geva, "GEVA") X(Loca, "LOCA") X(Tfun, "TFUN")          \
  X(Locf, "LOCF") X(Loce, "LOCE") X(Locu, "LOCU") X(Rcut, "RCUT") X(Sect, "SECT")          \
  X(Cntf, "CNTF") X(Cntl, "CNTL") X(Prer, "PRER") X(Orba, "ORBA") X(Cnts, "CNTS")          \
  X(Cxta, "CXTA") X(Rsrf, "RSRF") X(Syms, "SYMS") X(Fast, "FAST") X(Loco, "LOCO")          \
  X(Coor, "COOR") X(P1pc, "P1PC") X(Grou, "GROU") X(Gltf, "GLTF") X(Pkfi, "PKFI")          \
  X(Loci, "LOCI") X(Norm, "NORM") X(Angl, "ANGL") X(Xcor, "XCOR") X(Symr, "SYMR")          \
  X(Thre, "THRE")
// clang-format on

// Command numbers: kTitl = 1 ... kThre = 66; 0 is no command.
enum Command {
  kNoCommand = 0,
#define ZENT_COMMAND_NUMBER(name, keyword) k##name,
  ZENT_COMMANDS(ZENT_COMMAND_NUMBER)
#undef ZENT_COMMAND_NUMBER
};

// The keywords by command number less one.
inline constexpr const char* kKeywords[] = {
#define ZENT_COMMAND_KEYWORD(name, keyword) keyword,
    ZENT_COMMANDS(ZENT_COMMAND_KEYWORD)
#undef ZENT_COMMAND_KEYWORD
};

static_assert(std::size(kKeywords) == kNumCommands);
static_assert(kThre == kNumCommands);

}  // namespace zent

/*
 * Runs command lines through the command reader and checks what they leave behind: numbers, texts,
 * the messages on the log and the way a run ends. Tables of cases carry most of it. Each row gives
 * the typed lines and the expected result, and a loop feeds it to its own TestRun, whose call
 * operator reads the lines in order. Accepted and refused values stand side by side, and a refused
 * value usually leaves a default of initss as the expected result, so a changed default can show
 * up in several tables. The last test checks a number of these defaults directly.
 */
#include "driver/intprt.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/commands.h"
#include "driver/test_support.h"

namespace zent {
namespace {

using testing::TestRun;
using Get = double (*)(const RunContext&);

// clang-format off
struct NumCase {
  // One or more command lines joined by newlines and read in order, so a row can show how a second
  // command acts on the state left by the first: ORIG alone expects 0, ORIG twice expects 1.
  const char* lines;
  Get get;
  // Fields of float type are widened to double for the comparison. A value with no exact binary
  // form is therefore written with an f suffix, as 29.9f is, while 2.5 or 70.0 needs none.
  double want;
};

// Wraps an expression in a lambda without captures, which converts to the plain pointer type Get.
// The expression has to call the context r, and the fixed return type turns int and float fields
// alike into a double. The macro is undefined after the table, so that so short a name does not
// reach later code.
#define F(expr) [](const RunContext& r) -> double { return (expr); }

// Each row reads one field, so a command with several effects takes several rows. Where a value is
// refused, the expected number is the one kept: RADI 0 leaves 30. Limits are probed from both
// sides: PEAK 9.9 2000 is taken, PEAK 10 2001 leaves 3 and 40. BOXS makes an even size odd, 4
// becoming 5. SLIM 9 names no angle, so after SLIM 2 its limits go to angle 1, the first whose
// step is still -9999. GLTF RFPE 0.5 expects (0.5 + 2) * 100 + 2000 = 2250.
const NumCase kNumCases[] = {
    // RESO: the order of the two limits does not matter; one value sets the low limit.
    {"RESO 3.0 10.0", F(r.acryst.reslow), 10.0}, {"RESO 3.0 10.0", F(r.acryst.reshig), 3.0},
    {"RESO 10.0 3.0", F(r.acryst.reslow), 10.0}, {"RESO 10.0 3.0", F(r.acryst.reshig), 3.0},
    {"RESO 2.5", F(r.acryst.reslow), 2.5},       {"RESO 2.5", F(r.acryst.reshig), 3.5},
    {"RESOLUTION=8,2", F(r.acryst.reslow), 8.0}, {"RESO 0 -2", F(r.acryst.reshig), 3.5},
    {"RESO 0 2", F(r.acryst.reshig), 2.0},       {"RESO 3 ! 9", F(r.acryst.reshig), 3.5},
    // ACEL, BCEL: edges when positive, angles when not zero, at most six values.
    {"ACEL 50 60 70", F(r.celdim.cell[0][2]), 70.0},   {"ACEL 50 60 70", F(r.celdim.cell[0][3]), 90.0},
    {"ACEL 50 60 70 0 100 0", F(r.celdim.cell[0][3]), 90.0},
    {"ACEL 50 60 70 0 100 0", F(r.celdim.cell[0][4]), 100.0},
    {"ACEL 50 60 70 0 100 0", F(r.celdim.cell[0][5]), 90.0},
    {"ACEL -5 60 70 -80 2 3 4", F(r.celdim.cell[0][0]), 1.0},
    {"ACEL -5 60 70 -80 2 3 4", F(r.celdim.cell[0][3]), -80.0},
    {"ACEL -5 60 70 -80 2 3 4", F(r.celdim.cell[0][5]), 3.0},
    {"BCEL 10 20 30", F(r.celdim.cell[1][1]), 20.0},   {"BCEL 10 20 30", F(r.celdim.cell[0][1]), 1.0},
    {"RADI 25", F(r.slimtz.radint), 25.0},  {"RADI 0", F(r.slimtz.radint), 30.0},
    {"APOW 0.2", F(r.acryst.fpower), 2.0},  {"APOW -1", F(r.acryst.fpower), -1.0},
    {"APOW 0.3", F(r.acryst.fpower), 2.0},  {"BPOW 1.5", F(r.bcryst.fpower), 1.5},
    {"ACUT 2 5 100", F(r.acryst.sigcut), 2.0}, {"ACUT 2 5 100", F(r.acryst.fmincu), 5.0},
    {"ACUT 2 5 100", F(r.acryst.fmaxcu), 100.0}, {"ACUT 30 0 -1", F(r.acryst.sigcut), 1.0},
    {"ACUT 30 0 -1", F(r.acryst.fmincu), 1.0}, {"BCUT 29.9", F(r.bcryst.sigcut), 29.9f},
    {"CUTO 0.1", F(r.slimtz.bigcut), 0.1f}, {"CUTO 0.09", F(r.slimtz.bigcut), 1.5},
    {"THRE 4", F(r.cntrol.nthreads), 4},    {"THRE 0", F(r.cntrol.nthreads), 0}, {"THRE 65", F(r.cntrol.nthreads), 0},
    {"NSHE 15", F(r.dshell.nshell), 10},    {"NSHE 4", F(r.dshell.nshell), 4}, {"NSHE 0", F(r.dshell.nshell), 10},
    {"PEAK 2.5 100", F(r.slimtz.pkcut), 2.5},  {"PEAK 2.5 100", F(r.slimtz.npeaks), 100},
    {"PEAK 10 2001", F(r.slimtz.pkcut), 3.0},  {"PEAK 10 2001", F(r.slimtz.npeaks), 40},
    {"PEAK 9.9 2000", F(r.slimtz.npeaks), 2000}, {"PEAK 0 0", F(r.slimtz.pkcut), 3.0},
    {"PEAK 2.5 100", F(r.cntrol.lmapin), 0}, {"PEAK 2.5 100 map.dat", F(r.cntrol.lmapin), 1},
    // BOXS: odd sizes 1, 3, 5; others ignored.
    {"BOXS 4 2 7", F(r.slimtz.boxsiz[0]), 5}, {"BOXS 4 2 7", F(r.slimtz.boxsiz[1]), 3},
    {"BOXS 4 2 7", F(r.slimtz.boxsiz[2]), 3}, {"BOXS 1", F(r.slimtz.boxsiz[0]), 1},
    {"GEVA 4", F(r.geegee.igeval), 4}, {"GEVA 5", F(r.geegee.igeval), 2}, {"GEVA 0", F(r.geegee.igeval), 2},
    {"RCUT -10000 30", F(r.slimtz.rcutlo), -10000}, {"RCUT -10000 30", F(r.slimtz.rcuthi), 30},
    {"RCUT 5000.5 30.5", F(r.slimtz.rcutlo), 0}, {"RCUT 5000.5 30.5", F(r.slimtz.rcuthi), 0},
    {"RCUT 5000 0", F(r.slimtz.rcutlo), 5000},
    {"NORM T 19.9", F(r.cntrol.lnorm), 1}, {"NORM T 19.9", F(r.frfdat.emax), 19.9f},
    {"NORM T 20", F(r.frfdat.emax), 8}, {"NORM X 5", F(r.cntrol.lnorm), 0}, {"NORM X 5", F(r.frfdat.emax), 5},
    {"PKFI 7 0.3", F(r.cntrol.lpkfit), 1}, {"PKFI 7 0.3", F(r.svpeak.nfit), 7},
    {"PKFI 7 0.3", F(r.svpeak.fitcut), 0.3f}, {"PKFI 101 5.1", F(r.svpeak.nfit), 5},
    {"PKFI 101 5.1", F(r.svpeak.fitcut), 1.5}, {"PKFI", F(r.cntrol.lpkfit), 0},
    // SLIM: the lowest unset angle unless a valid angle number is given.
    {"SLIM 2 0 180 5", F(r.slimtz.anginc[1]), 5}, {"SLIM 2 0 180 5", F(r.slimtz.angend[1]), 180},
    {"SLIM 2 0 180 5", F(r.slimtz.anginc[0]), -9999}, {"SLIM 0 10 360 10", F(r.slimtz.angbeg[0]), 10},
    {"SLIM 2 0 180 5\nSLIM 9 0 90 3", F(r.slimtz.anginc[0]), 3},
    {"SLIM 1 -1000 1000 10", F(r.slimtz.angbeg[0]), 0}, {"SLIM 1 -1000 1000 10", F(r.slimtz.angend[0]), 0},
    {"SLIM 1 -999 999 10", F(r.slimtz.angbeg[0]), -999},
    // Switches that toggle (ORIG, SELF, CROS) and those that do not (FAST, NORM ...).
    {"ORIG", F(r.cntrol.lorig), 0}, {"ORIG\nORIG", F(r.cntrol.lorig), 1}, {"ORIG X", F(r.cntrol.lorig), 0},
    {"ORIG TRUE", F(r.cntrol.lorig), 1}, {"ORIG F", F(r.cntrol.lorig), 0},
    {"CROS\nCROS", F(r.cntrol.lcros), 0}, {"CROS T\nCROS T", F(r.cntrol.lcros), 1},
    {"SELF", F(r.cntrol.lself), 0}, {"SELF FALSE\nSELF Y", F(r.cntrol.lself), 1},
    {"FAST", F(r.cntrol.lfast), 0}, {"FAST X", F(r.cntrol.lfast), 0}, {"FAST T", F(r.cntrol.lfast), 1},
    {"FAST T\nFAST\nFAST Q", F(r.cntrol.lfast), 1}, {"FAST T\nFAST F", F(r.cntrol.lfast), 0},
    {"LOCI T", F(r.cntrol.lloci), 1}, {"LOCI", F(r.cntrol.lloci), 0},
    {"SYMR T", F(r.cntrol.lsymr), 1}, {"XCOR T 50", F(r.cntrol.lxcor), 1},
    {"XCOR T 50", F(r.shouit.nxcor), 50}, {"XCOR T 51", F(r.shouit.nxcor), 0}, {"XCOR F 1", F(r.shouit.nxcor), 0},
    {"LOCE", F(r.cntrol.lloce), 0}, {"LOCE\nLOCE X", F(r.cntrol.lloce), 1}, {"LOCE F", F(r.cntrol.lloce), 0},
    // AOBS, BOBS, AFIT, BFIT: a second command switches the data off.
    {"AOBS a.hkl", F(r.cntrol.laobs), 1}, {"AOBS a.hkl\nAOBS b.hkl", F(r.cntrol.laobs), 0},
    {"BOBS", F(r.cntrol.lbobs), 1},
    {"AFIT myfit F 3", F(r.fitfit.afitfg), 1}, {"AFIT myfit F 3", F(r.fitfit.afitsw), 0},
    {"AFIT myfit F 3", F(r.fitfit.afitnn), 3}, {"AFIT myfit X 8", F(r.fitfit.afitsw), 0},
    {"AFIT myfit X 8", F(r.fitfit.afitnn), 1}, {"AFIT\nAFIT", F(r.fitfit.afitfg), 0},
    {"BFIT b T 7", F(r.fitfit.bfitnn), 7}, {"BFIT b T 7", F(r.fitfit.bfitsw), 1},
    // Local symmetry and given angles.
    {"LOCS 0 0 1 3 V", F(r.locaxs.nfold[0]), 3},  {"LOCS 90 90 120 60", F(r.locaxs.nfold[0]), 6},
    {"LOCS 0 0 0 400", F(r.locaxs.nfold[0]), 9},  {"LOCS 0 0 1", F(r.locaxs.nfold[0]), 0},
    {"LOCS 0 0 1 9.9", F(r.locaxs.nfold[0]), 9},  {"LOCS 0 0 1 0.5", F(r.locaxs.nfold[0]), 0},
    {"LOCS 0 0 1 -3", F(r.locaxs.nfold[0]), 0},   {"LOCS 0 0 1 720", F(r.locaxs.nfold[0]), 0},
    {"LOCS 0 0 1 360", F(r.locaxs.nfold[0]), 0},  {"LOCS 0 0 1 370", F(r.locaxs.nfold[0]), 36},
    {"LOCS 0 0 1 1", F(r.locaxs.nfold[0]), 1},    {"LOCS 1 2 3", F(r.locaxs.axspec[0][2]), 3},
    {"LOCA -30 20 400", F(r.loksym.angles[0][0]), 330}, {"LOCA -30 20 400", F(r.loksym.angles[0][1]), 20},
    {"LOCA -30 20 400", F(r.loksym.angles[0][2]), 40},  {"LOCA", F(r.cntrol.lloca), 1},
    {"LOCA", F(r.loksym.angles[0][2]), 30}, {"LOCA 360 -360 -0", F(r.loksym.angles[0][0]), 0},
    {"LOCA 360 -360 -0", F(r.loksym.angles[0][1]), 0},
    {"LOCF 0.1 -3", F(r.miscel.lfstep), 0.1f}, {"LOCF 0.1 -3", F(r.miscel.lfrang), 3},
    {"LOCF 0.05 0.5", F(r.miscel.lfstep), 0.5}, {"LOCF 0.05 0.5", F(r.miscel.lfrang), 2.5},
    {"LOCF", F(r.cntrol.llocf), 1},
    {"LOCU 1 2 3", F(r.cntrol.llocu), 1}, {"LOCU 1 2 3", F(r.updati.updang[2]), 3},
    {"LOCO 1 2 3", F(r.updati.orang[1]), 2}, {"LOCO 1 2 3", F(r.cntrol.llocu), 0},
    {"LOCR 1 2 3\nLOCR 4 5 6", F(r.shouit.locrls.n), 2}, {"LOCR 1 2 3\nLOCR 4 5 6", F(r.shouit.locrls.ang[1][2]), 6},
    {"MATR 1 2 3", F(r.shouit.matrls.n), 1}, {"ANGL 1 2 3", F(r.shouit.anglls.n), 1},
    {"SYMS 1 2 3", F(r.shosym.symsls.n), 1},
    // TFUN: type, angles reduced to [0, 360), the parameters of the type.
    {"TFUN 1 10 20 30 15", F(r.tfuncn.ntfun), 1}, {"TFUN 1 10 20 30 15", F(r.tfuncn.tfpar[0]), 15},
    {"TFUN 1 10 20 30 15", F(r.tfuncn.tfang[2]), 30}, {"TFUN 1 10 20 30 15", F(r.cntrol.ltfun), 1},
    {"TFUN 1 10 20", F(r.cntrol.ltfun), 0}, {"TFUN 1 10 20 30 -15", F(r.tfuncn.tfpar[0]), 0},
    {"TFUN 2 -10 370 0 -99.5", F(r.tfuncn.tfang[0]), 350}, {"TFUN 2 -10 370 0 -99.5", F(r.tfuncn.tfang[1]), 10},
    {"TFUN 2 -10 370 0 -99.5", F(r.tfuncn.tfpar[0]), -99.5}, {"TFUN 2 0 0 0 100", F(r.tfuncn.tfpar[0]), 0},
    {"TFUN 3 0 0 0 0.5 -1.5 1.9", F(r.tfuncn.tfpar[2]), 1.9f}, {"TFUN 3 0 0 0 0.5 -1.5", F(r.tfuncn.tfpar[0]), 0},
    {"TFUN 3 0 0 0 0.5 2 1", F(r.tfuncn.tfpar[1]), 0}, {"TFUN 3 0 0 0 0.5 2 1", F(r.tfuncn.tfpar[0]), 0.5},
    {"TFUN 4 1 2 3", F(r.tfuncn.ntfun), 0}, {"TFUN 4 1 2 3", F(r.cntrol.ltfun), 1},
    // PRER: a third value starting with P marks polar angles.
    {"PRER 0 0 1 90 90 P", F(r.proret.prdira[2]), 1}, {"PRER 0 0 1 90 90 P", F(r.proret.prdirb[2]), -999},
    {"PRER 0 0 1 90 90 P", F(r.proret.prdirb[0]), 90}, {"PRER 0 0 1 90 90 P", F(r.cntrol.lprer), 1},
    {"PRER 1 2 3 4 5", F(r.cntrol.lprer), 0}, {"PRER 10 20 POLAR 1 1 0", F(r.proret.prdira[2]), -999},
    {"ORBA map.dat 100 0", F(r.fitfit.lorba), 1}, {"ORBA map.dat 100 0", F(r.acryst.nrefin), 100},
    {"ORBA map.dat 0 1", F(r.acryst.nrefin), 0}, {"ORBA map.dat 0 1", F(r.bcryst.nrefin), 1},
    // CNTL, CNTS
    {"CNTL 1 5 1 3", F(r.contor.ncl), 1}, {"CNTL 1 5 1 3", F(r.contor.ltype[0]), 3},
    {"CNTL 1 5 1 3", F(r.contor.clhigh[0]), 5}, {"CNTL 1 5 0.5 8", F(r.contor.ltype[0]), 1},
    {"CNTL 1 5 0.5 8", F(r.contor.clstep[0]), 0.5}, {"CNTL 1 5", F(r.contor.ncl), 0},
    {"CNTS 2 5", F(r.contor.isfirst), 2}, {"CNTS 2 5", F(r.contor.islast), 5},
    {"CNTS 0 0", F(r.contor.islast), 0}, {"CNTS 3", F(r.contor.isfirst), 0},
    {"CNTS -1 9", F(r.contor.isfirst), 0},
    // RSRF, COOR, P1PC, GROU
    {"RSRF R 10 20 30 S", F(r.miscel.nrsrf), 1}, {"RSRF R 10 20 30 S", F(r.miscel.rsrfpr[0][2]), 30},
    {"RSRF B 0.1 0.2 0.3", F(r.miscel.rsrfpr[2][1]), 0.2f}, {"RSRF B 0.1 0.2 0.3", F(r.miscel.nrsrf), 0},
    {"RSRF A 1 2 3 S\nRSRF B 1 2 3 S", F(r.miscel.nrsrf), 2},
    {"COOR BOVER 20", F(r.atmdat.bover), 20}, {"COOR BZERO 2", F(r.atmdat.bdefl), 30},
    {"COOR BZ 49.9", F(r.atmdat.bdefl), 49.9f}, {"COOR BO 50", F(r.atmdat.bover), 0},
    {"P1PC 10 3 0.1", F(r.pcrefi.npc1pk), 10}, {"P1PC 10 3 0.1", F(r.pcrefi.ncycle), 3},
    {"P1PC 10 3 0.1", F(r.pcrefi.pcbcut), 0.1f}, {"P1PC 201 21 3.01", F(r.pcrefi.npc1pk), 5},
    {"P1PC 201 21 3.01", F(r.pcrefi.ncycle), 6}, {"P1PC 201 21 3.01", F(r.pcrefi.pcbcut), 1.0},
    {"P1PC", F(r.cntrol.lp1pc), 1},
    {"GROU 1 A1 A9\nGROU 1 B1 B9", F(r.pcrefi.nrange[0]), 2}, {"GROU 0 A1 A9", F(r.pcrefi.nrange[0]), 0},
    {"GROU 6 A1", F(r.pcrefi.nrange[5]), 0},
    // GLTF and its options.
    {"GLTF", F(r.cntrol.lgltf), 1}, {"GLTF RFPE 0.5", F(r.glpctf.nrfpk), 2250},
    {"GLTF RFPE 12", F(r.glpctf.nrfpk), 12}, {"GLTF RFPE 0.995", F(r.glpctf.nrfpk), 1},
    {"GLTF RFPE -1", F(r.glpctf.nrfpk), 2100}, {"GLTF RFPE 201", F(r.glpctf.nrfpk), 5},
    {"GLTF RFPE -1.01", F(r.glpctf.nrfpk), 5}, {"GLTF RFPE 200.6", F(r.glpctf.nrfpk), 201},
    {"GLTF CUTO 3", F(r.glpctf.ltfcut), 3}, {"GLTF CUTO 3.1", F(r.glpctf.ltfcut), 1.5},
    {"GLTF OUTP 2 5", F(r.glpctf.ltfsel), 2}, {"GLTF OUTP 2 5", F(r.glpctf.ltfnpk), 5},
    {"GLTF OUTP 3 6", F(r.glpctf.ltfsel), 1}, {"GLTF OUTP 3 6", F(r.glpctf.ltfnpk), 1},
    {"GLTF OVER 500 10", F(r.glpctf.mxcont), 500}, {"GLTF OVER 500 10", F(r.glpctf.dcont), 10},
    {"GLTF OVERLAP 1 2.4", F(r.glpctf.mxcont), 20}, {"GLTF OVERLAP 1 2.4", F(r.glpctf.dcont), 3},
    {"GLTF RADI 150.1 39", F(r.glpctf.rmaxlt), 150.1f}, {"GLTF RADI 150.1 39", F(r.glpctf.rminlt), 39},
    {"GLTF RADI 5 40", F(r.glpctf.rmaxlt), 30}, {"GLTF RADI 5 40", F(r.glpctf.rminlt), 5},
    {"GLTF SLIM 2 -150 150 0.5", F(r.glpctf.ltflim[1][0]), -150},
    {"GLTF SLIM 2 -150 150 0.5", F(r.glpctf.ltflim[1][2]), 0.5},
    {"GLTF SLIM 2 -151 150.1 1", F(r.glpctf.ltflim[1][0]), 0},
    {"GLTF SLIM 2 -151 150.1 1", F(r.glpctf.ltflim[1][1]), 0},
    {"GLTF SLIM 4 1 2 3", F(r.glpctf.ltflim[2][2]), -9999}, {"GLTF SLIM 0 1 2 3", F(r.glpctf.ltflim[0][0]), 0},
    {"GLTF SLIM 1 1 2", F(r.glpctf.ltflim[0][0]), 0},
    {"GLTF DIRE T", F(r.cntrol.ldire), 1}, {"GLTF PACK T", F(r.cntrol.lpack), 1},
    {"GLTF PACK T\nGLTF PACK X", F(r.cntrol.lpack), 1}, {"GLTF DIR T", F(r.cntrol.ldire), 0},
    {"GLTF DIR T", F(r.cntrol.lgltf), 1},
    // CXTA: crystal C.
    {"CXTA CELL 10 20 30 0 95", F(r.celdim.cell[2][2]), 30}, {"CXTA CELL 10 20 30 0 95", F(r.celdim.cell[2][4]), 95},
    {"CXTA CELL 10 20 30 0 95", F(r.celdim.cell[2][3]), 90}, {"CXTA CELL 10 20", F(r.celdim.cell[2][0]), 1},
    {"CXTA POWE 1", F(r.ccryst.fpower), 1}, {"CXTA POWER 0.3", F(r.ccryst.fpower), 0},
    {"CXTA REJE 2 3 4", F(r.ccryst.sigcut), 2}, {"CXTA REJE 2 3 4", F(r.ccryst.fmaxcu), 4},
    {"CXTA REJECT 30 -3", F(r.ccryst.sigcut), 0}, {"CXTA FOBS c.hkl", F(r.cntrol.lcobs), 1},
    {"CXTA BTOC 1 2 3", F(r.ccryst.nbtoc), 1}, {"CXTA COMM 1 2", F(r.ccryst.nbtoc), 0},
    {"CXTA BTOC", F(r.ccryst.nbtoc), 0},
};
#undef F
// clang-format on

TEST(Intprt, CommandsSetTheirParameters) {
  for (const NumCase& k : kNumCases) {
    // The trace puts the typed lines into the failure report. All rows share the assertion below,
    // so without it a failure would not tell which row it came from.
    SCOPED_TRACE(k.lines);
    // A new TestRun per row keeps the rows independent: some commands toggle or append, and a
    // state carried over would make the results depend on the row order.
    TestRun s;
    s(k.lines);
    // EXPECT_DOUBLE_EQ allows 4 units in the last place of a double, far less than the gap of
    // about 1.5e-9 between 0.1f and 0.1, so a missing f suffix in the table fails the row.
    EXPECT_DOUBLE_EQ(k.get(s.run), k.want);
  }
}

// Crystal C's CELL, POWE and REJE options read their values as ACEL and BCEL, BPOW and
// BCUT do for crystals A and B (crystals B and C both start unset), out-of-range values
// and surplus arguments included.
TEST(Intprt, CrystalCReadsCellPowerAndCutoffsAsCrystalsAAndB) {
  struct Case {
    const char* option;     // CXTA option
    std::string b_keyword;  // the command of crystal B that reads the same way
    const char* values;
  };
  // The rows cover values that are taken, values that are refused, such as 0.3 for the power, and
  // surplus ones, such as the seventh number after BCEL. The expected results are not written out:
  // the reading of crystal B serves as the reference, so a rule changed for both crystals at once
  // passes here and has to be caught by the number table.
  const Case kCases[] = {
      {"CELL", "BCEL", "50 60 70"},
      {"CELL", "BCEL", "50 60 70 0 100 0"},
      {"CELL", "BCEL", "-5 60 70 -80 2 3 4"},
      {"CELL", "BCEL", "10 20 30 40 50 60 70"},
      {"POWE", "BPOW", "1.5"},
      {"POWE", "BPOW", "0.3"},
      {"POWE", "BPOW", "-0.31 7"},
      {"REJE", "BCUT", "2 5 100"},
      {"REJE", "BCUT", "30 0 -1"},
      {"REJE", "BCUT", "29.9"},
      {"REJE", "BCUT", "0.5 -3 7 9"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.option) + " " + k.values);
    // Each crystal gets a run of its own, so that no command can influence the crystal it is
    // compared with.
    TestRun a, b, c;
    b(k.b_keyword + " " + k.values);
    c(std::string("CXTA ") + k.option + " " + k.values);
    const Bcryst& xb = b.run.bcryst;
    const Ccryst& xc = c.run.ccryst;
    // All four fields are compared in every row, although a row sets only some of them. The rest
    // must still hold equal starting values in both crystals, so an option that writes outside its
    // own fields in one of them is noticed.
    EXPECT_EQ(xc.fpower, xb.fpower);
    EXPECT_EQ(xc.sigcut, xb.sigcut);
    EXPECT_EQ(xc.fmincu, xb.fmincu);
    EXPECT_EQ(xc.fmaxcu, xb.fmaxcu);
    // Crystal A joins the comparison for the cell only: its power and cut-offs start from defaults
    // of their own, 2 for the power, while those of B and C start unset. Without a command, run a
    // keeps its default cell, so the loop below also holds for the POWE and REJE rows.
    if (k.b_keyword == "BCEL") a(std::string("ACEL ") + k.values);
    for (int i = 0; i < 6; ++i) {
      // Rows 0, 1 and 2 of cell belong to crystals A, B and C. The index is streamed to the report
      // because the trace names the case but not which of the six values differs.
      EXPECT_EQ(c.run.celdim.cell[2][i], b.run.celdim.cell[1][i]) << i;
      EXPECT_EQ(c.run.celdim.cell[2][i], a.run.celdim.cell[0][i]) << i;
    }
  }
}

struct TextCase {
  const char* lines;
  std::string (*get)(const RunContext&);
  const char* want;
  // The default lets a row leave this member out. Null then means that no message at all is
  // expected, and not that messages go unchecked.
  const char* warning = nullptr;  // the message of a value that is ignored
};

// trimmed() takes off the blanks that pad a fixed-width field, so rows hold the bare text. The
// result is a std::string of its own, which stays valid after the call.
#define T(expr) [](const RunContext& r) -> std::string { return std::string((expr).trimmed()); }

// File names keep their case, except that ORBA puts its name in upper case, as is done with the
// codes. Texts are cut to the width of their field: MyFitFile1 becomes MyFitFil and XYKZ becomes
// XYK, while XY is too short for a code of three letters and is refused. The codes of LOCR and
// LOCU are seen after the matrix step: the type letter is followed by the convention in force, so
// P goes with XZK to PXZK and the default E with ZYZ to EZYZ, not the EZXZ that was stored first.
const TextCase kTextCases[] = {
    {"PRIN other.prt", T(r.lunits.prtfil), "other.prt"},
    {"PRINT Run1.PRT", T(r.lunits.prtfil), "Run1.PRT"},
    {"MAPF Map.Dat", T(r.lunits.mapfil), "Map.Dat"},
    {"PEAK 2.5 100 map.dat", T(r.lunits.mapfil), "map.dat"},
    {"AOBS Data.HKL", T(r.acryst.obsfil), "Data.HKL"},
    {"AOBS", T(r.acryst.obsfil), "fobs.dat"},
    {"AOBS a.hkl\nAOBS b.hkl", T(r.acryst.obsfil), "a.hkl",
     " INTPRT> *Warning* A second AOBS switches the data of crystal A off; the file b.hkl is not read -- IGNORED\n"},
    {"BOBS b.hkl", T(r.bcryst.obsfil), "b.hkl"},
    {"AFOR 3I4,3F8.2", T(r.acryst.obsfmt), "(3I4,3F8.2)"},
    {"AFOR (3I4, 3F8.2)", T(r.acryst.obsfmt), "(3I4, 3F8.2)"},
    {"BFOR 3i4, 2f8.2", T(r.bcryst.obsfmt), "(3i4, 2f8.2)"},
    {"POLA XY", T(r.angtyp.polcnv), "XZK",
     " INTPRT> *Warning* POLA value XY not accepted (a code of 3 letters) -- IGNORED, polar-angle convention stays XZK\n"},
    {"POLA xyk", T(r.angtyp.polcnv), "XYK"},
    {"POLA XYKZ", T(r.angtyp.polcnv), "XYK"},
    {"EULE zxz", T(r.angtyp.eulcnv), "ZXZ"},
    {"ORTH axcbz", T(r.angtyp.ortcod), "AXCBZ"},
    {"ORTH AXAB", T(r.angtyp.ortcod), "AXABZ",
     " INTPRT> *Warning* ORTH value AXAB not accepted (a code of 5 letters) -- IGNORED, orthogonalization code stays AXABZ\n"},
    {"SANG polar", T(r.angtyp.santyp), "P"},
    {"OANG e zxz", T(r.angtyp.oantyp), "E"},
    {"OANG e zxz", T(r.angtyp.oancnv), "ZXZ"},
    {"OANG P X", T(r.angtyp.oancnv), "X"},
    {"AFIT MyFitFile1", T(r.fitfit.afitfl), "MyFitFil"},
    {"BFIT", T(r.fitfit.bfitfl), "BFITFILE"},
    {"ORBA map.dat", T(r.fitfit.orbfil), "MAP.DAT"},
    {"ORBA verylongname.dat", T(r.fitfit.orbfil), "VERYLONG"},
    {"CNTF Plot.ps", T(r.contor.pltfil), "Plot.ps"},
    {"COOR INPUT Model.pdb", T(r.pcrefi.modfil), "Model.pdb"},
    {"COOR OUT Out.pdb", T(r.pcrefi.outfil), "Out.pdb"},
    {"COOR XX Out.pdb", T(r.pcrefi.outfil), "rigid.pdb",
     " INTPRT> *Warning* Unrecognized COOR command option >XX. -- IGNORED\n"},
    {"GLTF MAPF Ltf.map", T(r.glpctf.ltfmap), "Ltf.map"},
    {"CXTA FOBS C.hkl", T(r.ccryst.obsfil), "C.hkl"},
    {"CXTA FORM 3I4,2F8.2", T(r.ccryst.obsfmt), "(3I4,2F8.2)"},
    {"GROU 2 a100 b2000000", T(r.pcrefi.rngbeg[1][0]), "A100"},
    {"GROU 2 a100 b2000000", T(r.pcrefi.rngend[1][0]), "B20000"},
    {"LOCR 1 2 3 p", T(r.shouit.locrls.code[0]), "PXZK"},
    {"LOCR 1 2 3", T(r.shouit.locrls.code[0]), "EZYZ"},
    {"LOCU 1 2 3 P\nLOCU 1 2 3", T(r.updati.updtyp), "EZYZ"},
    {"LOCS 1 2 3 2 e", T(r.locaxs.axtyp[0]), "E"},
    {"LOCS 1 2 3", T(r.locaxs.axtyp[0]), "P"},
};
#undef T

TEST(Intprt, NamesCodesAndLayouts) {
  for (const TextCase& k : kTextCases) {
    SCOPED_TRACE(k.lines);
    TestRun s;
    s(k.lines);
    EXPECT_EQ(k.get(s.run), k.want);
    // Rows without a warning must leave the log free of messages, so a name that is stored
    // correctly but draws a stray warning still fails.
    EXPECT_EQ(s.messages(), k.warning ? k.warning : "");
  }
}

TEST(Intprt, TitleIsCentredInTheHeaderAsTyped) {
  struct Case {
    const char* line;
    int first;  // 1-based column of the title
    const char* title;
  };
  // The rows fit one rule: the first column is 65 less half of the title's length minus one,
  // rounded down. Twelve characters give 65 - 5 = 60, thirteen give 65 - 6 = 59 and one gives 65.
  // The second title keeps its comma, double blank and equals sign, which between arguments would
  // act as separators.
  const Case kCases[] = {
      {"TITLE My first run", 60, "My first run"},   // L = 11, p = 59
      {"TITL My Run, 2  =x", 59, "My Run, 2  =x"},  // L = 12, p = 58
      {"TITLE A", 65, "A"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.line);
    TestRun s;
    s(k.line);
    const std::string h = s.run.lunits.header.str();
    // Stops the test here on a wrong length, because substr throws when its start lies beyond the
    // end of the string.
    ASSERT_EQ(h.size(), 132u);
    const std::string title = k.title;
    EXPECT_EQ(h.substr(k.first - 1, title.size()), title);
    // Nothing but blanks may stand before the title, so no rest of the default header survives on
    // the left. The last check of the loop does the same for the gap up to column 110; for the
    // title A that gap is 110 - 65 = 45 blanks.
    EXPECT_EQ(h.find_first_not_of(' '), static_cast<std::size_t>(k.first - 1));
    EXPECT_EQ(h.substr(110), "ZENT - V4.4 - 11/03   ");
    EXPECT_EQ(h.substr(k.first - 1 + title.size(), 110 - (k.first - 1 + title.size())),
              std::string(110 - (k.first - 1 + title.size()), ' '));
  }
  // TITLE without a text leaves the default header in place, whose program name starts at offset
  // 41.
  TestRun s;
  s("TITLE");
  EXPECT_EQ(s.run.lunits.header.str().substr(41, 12), "PROGRAM ZENT");
}

TEST(Intprt, Sectioning) {
  struct Case {
    const char* digits;
    int isectn, iacros, idown;
  };
  // One digit fixes the section index and the other two follow in a cycle: 2 takes 1 across and 3
  // down, and 1 wraps round to 3 across and 2 down. Two digits give section and across, and down
  // is the one left over, 6 - 1 - 2 = 3 for 12. Three digits state all of them, and a fourth, as
  // in 3124, changes nothing.
  const Case kCases[] = {
      {"1", 1, 3, 2},  {"2", 2, 1, 3},  {"3", 3, 2, 1},   {"13", 1, 3, 2},
      {"12", 1, 2, 3}, {"32", 3, 2, 1}, {"231", 2, 3, 1}, {"3124", 3, 1, 2},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.digits);
    TestRun s;
    s(std::string("SECT ") + k.digits);
    EXPECT_EQ(s.run.miscel.isectn, k.isectn);
    EXPECT_EQ(s.run.miscel.iacros, k.iacros);
    EXPECT_EQ(s.run.miscel.idown, k.idown);
  }
}

TEST(Intprt, Warnings) {
  struct Case {
    std::string lines;
    std::string messages;
  };
  const std::string kLong(1025, 'p');
  // The text is compared whole, so spacing, line breaks and field widths count, as in the two
  // columns of [ 7]. Rows that fill a table repeat a command until one entry is too many: the
  // sixth CNTL and the eleventh GROU range or BTOC are the ones reported. CXTA ABCD alone is
  // reported as short of arguments, because that count is checked before the option is looked at,
  // whereas GLTF ABCD is reported as unrecognized, because gltf looks up the name first.
  const Case kCases[] = {
      {"TIT X", " INTPRT> *Warning* Commands must be more than 3 letters  > TIT   IGNORED\n"},
      {"XXXX 1", " INTPRT> *Warning* Unrecognized command  > XXXX   IGNORED\n"},
      {"xxxxyz", " INTPRT> *Warning* Unrecognized command  > XXXX   IGNORED\n"},
      {"", ""},
      {"  ! only a comment", ""},
      {"COMMENT anything at all, 1 2 3", ""},
      {"SLIM 1 0 1 1\nSLIM 2 0 1 1\nSLIM 3 0 1 1\nSLIM 3 0 1 1",
       " INTPRT> *Warning* Unnecessary definition of search limit -- IGNORED\n"},
      {"CNTL 1 2 1\nCNTL 1 2 1\nCNTL 1 2 1\nCNTL 1 2 1\nCNTL 1 2 1\nCNTL 1 2 1",
       " INTPRT> *Warning* Too many contour types -- IGNORED\n"},
      {"GROU 7 A1 A9",
       " INTPRT> *Warning* Rigid group number [ 7] exceeds the maximum\n"
       " INTPRT> This rigid group will be ignored\n"},
      {"GROU 3 1 2\nGROU 3 1 2\nGROU 3 1 2\nGROU 3 1 2\nGROU 3 1 2\nGROU 3 1 2\nGROU 3 1 2\n"
       "GROU 3 1 2\nGROU 3 1 2\nGROU 3 1 2\nGROU 3 1 2",
       " INTPRT> *Warning* Number of residue ranges exceeded the maximum [10]\n"
       " INTPRT> This residue range will be ignored\n"},
      {"RSRF X 1 2 3", " INTPRT> *Warning* Unrecognized RSRF command option >X. -- IGNORED\n"},
      {"RSRF R 10 20 30 S\nRSRF A 1 2 3 S",
       " INTPRT> *Warning* RSRF search option already activated. This one is ignored.\n"},
      {"CXTA CEL 1 2 3",
       " CXTINT> *Warning* Options must be more than 3 letters  > CEL   IGNORED\n"},
      {"CXTA ABCD 1", " CXTINT> *Warning* Unrecognized CXTAl Option > ABCD. IGNORED\n"},
      {"CXTA ABCD", " CXTINT> *Warning* Too few arguments for CXTA ABCD (2 needed) -- IGNORED\n"},
      {"CXTA BTOC 1 2", " CXTINT> *Warning* Not enough arguments to Option BTOC. Option ignored\n"},
      {"CXTA CELLS 1 2",
       " CXTINT> *Warning* Not enough arguments to Option CELL. Option ignored\n"},
      {"CXTA BTOC 1 2 3\nCXTA BTOC 1 2 3\nCXTA BTOC 1 2 3\nCXTA BTOC 1 2 3\nCXTA BTOC 1 2 3\n"
       "CXTA BTOC 1 2 3\nCXTA BTOC 1 2 3\nCXTA BTOC 1 2 3\nCXTA BTOC 1 2 3\nCXTA BTOC 1 2 3\n"
       "CXTA BTOC 1 2 3",
       " CXTINT> *Warning* Too many B-C relationships. This one is ignored\n"},
      {"GLTF ABCD 1", " INTPRT> *Warning* Unrecognized GLTF command option >ABCD. -- IGNORED\n"},
      {"GLTF ABCD", " INTPRT> *Warning* Unrecognized GLTF command option >ABCD. -- IGNORED\n"},
      {"GLTF ABC 1", " INTPRT> *Warning* Options must be more than 3 letters  > ABC   IGNORED\n"},
      {"GLTF", ""},
      {"GLTF 0000", ""},
      {"PRIN " + kLong,
       " INTPRT> *Warning* File name longer than 1024 characters  > " + kLong + "   IGNORED\n"},
      {"MAPF " + kLong,
       " INTPRT> *Warning* File name longer than 1024 characters  > " + kLong + "   IGNORED\n"},
      {"CNTF " + kLong,
       " INTPRT> *Warning* File name longer than 1024 characters  > " + kLong + "   IGNORED\n"},
      {"CXTA FOBS " + kLong,
       " INTPRT> *Warning* File name longer than 1024 characters  > " + kLong + "   IGNORED\n"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.lines);
    TestRun s;
    s(k.lines);
    // Equality also checks the number of messages: a second one, or one from the earlier lines of
    // a row that should pass quietly, fails the row.
    EXPECT_EQ(s.messages(), k.messages);
  }
}

// A value that a command does not take is named on the log with what the run keeps.
TEST(Intprt, IgnoredValuesAreNamed) {
  struct Case {
    const char* lines;
    const char* messages;
  };
  // Each refused value has a message of its own, with what is accepted and what stays. The value
  // shown is the one in force at the time and not simply the default: RADI 25 followed by RADI 0
  // reports 25. Markers are put into words, such as unset for a step of -9999 or no upper limit
  // for a highest F of 0. The last rows expect silence, since nothing is lost there: in ACUT 1 1 0
  // the refused 0 equals the value already kept.
  const Case kCases[] = {
      // Reals out of range.
      {"RADI -5",
       " INTPRT> *Warning* RADI value -5 not accepted (> 0) -- IGNORED, radius of "
       "integration stays 30\n"},
      {"RESO 0 -2",
       " INTPRT> *Warning* RESO value 0 not accepted (> 0) -- IGNORED, low-resolution limit "
       "stays 10\n"
       " INTPRT> *Warning* RESO value -2 not accepted (> 0) -- IGNORED, high-resolution limit "
       "stays 3.5\n"},
      {"ACEL 50 -60 70 0",
       " INTPRT> *Warning* ACEL value -60 not accepted (> 0) -- IGNORED, b of crystal A stays 1\n"
       " INTPRT> *Warning* ACEL value 0 not accepted (not 0) -- IGNORED, alpha of crystal A "
       "stays 90\n"},
      {"RADI 25\nRADI 0",
       " INTPRT> *Warning* RADI value 0 not accepted (> 0) -- IGNORED, radius of integration "
       "stays 25\n"},
      {"APOW 0.2",
       " INTPRT> *Warning* APOW value 0.2 not accepted (|p| > 0.3) -- IGNORED, power "
       "of crystal A stays 2\n"},
      {"BPOW 0.1",
       " INTPRT> *Warning* BPOW value 0.1 not accepted (|p| > 0.3) -- IGNORED, power "
       "of crystal B stays unset (crystal A's is used)\n"},
      {"ACUT 30 0 -1",
       " INTPRT> *Warning* ACUT value 30 not accepted (0 < s < 30) -- IGNORED, sigma cut-off of "
       "crystal A stays 1\n"
       " INTPRT> *Warning* ACUT value 0 not accepted (> 0) -- IGNORED, lowest F of crystal A "
       "stays 1\n"
       " INTPRT> *Warning* ACUT value -1 not accepted (> 0) -- IGNORED, highest F of crystal A "
       "stays 0 (no upper limit)\n"},
      {"ACUT 2 5 100\nACUT 2 5 0",
       " INTPRT> *Warning* ACUT value 0 not accepted (> 0) -- IGNORED, highest F of crystal A "
       "stays 100\n"},
      {"RCUT 5000.5 30.5",
       " INTPRT> *Warning* RCUT value 5000.5 not accepted (-10000 to 5000) -- IGNORED, RCUTLO "
       "stays unset (the default of the search)\n"
       " INTPRT> *Warning* RCUT value 30.5 not accepted (0 < hi <= 30) -- IGNORED, RCUTHI stays "
       "unset (the default of the search)\n"},
      {"SLIM 2 -1000 10 1000",
       " INTPRT> *Warning* SLIM value -1000 not accepted (-1000 < v < 1000) -- IGNORED, start of "
       "angle 2 stays 0\n"
       " INTPRT> *Warning* SLIM value 1000 not accepted (-1000 < v < 1000) -- IGNORED, step of "
       "angle 2 stays unset\n"},
      {"SLIM 4 0 90 5",
       " INTPRT> *Warning* SLIM value 4 not accepted (1, 2 or 3) -- IGNORED, the "
       "limits go to angle 1, the first unset\n"},
      {"COOR BO 60",
       " INTPRT> *Warning* COOR BO value 60 not accepted (2 < B < 50) -- IGNORED, "
       "overall B stays 0\n"},
      {"GLTF RADI 200 50",
       " INTPRT> *Warning* GLTF RADI value 200 not accepted (5 < r <= 150.1) -- IGNORED, maximum "
       "radius stays 30\n"
       " INTPRT> *Warning* GLTF RADI value 50 not accepted (5 < r < 40) -- IGNORED, minimum "
       "radius stays 5\n"},
      {"GLTF RFPE 500",
       " INTPRT> *Warning* GLTF RFPE value 500 not accepted (1 to 200 peaks, or a fraction -1 to "
       "1) -- IGNORED, rotation peaks used stays 5\n"},
      {"GLTF SLIM 4 0 1 1",
       " INTPRT> *Warning* GLTF SLIM value 4 not accepted (1, 2 or 3) -- "
       "IGNORED, the search region stays as it is\n"},
      {"CXTA POWE 0.1",
       " CXTINT> *Warning* CXTA POWE value 0.1 not accepted (|p| > 0.3) -- IGNORED, power of "
       "crystal C stays unset (crystal A's is used)\n"},
      {"CXTA CELL 10 -20 30",
       " CXTINT> *Warning* CXTA CELL value -20 not accepted (> 0) -- "
       "IGNORED, b of crystal C stays 1\n"},
      {"LOCF 0.01 0.2",
       " INTPRT> *Warning* LOCF value 0.01 not accepted (|step| > 0.05) -- IGNORED, step of the "
       "fit stays 0.5\n"
       " INTPRT> *Warning* LOCF value 0.2 not accepted (|range| > 0.5) -- IGNORED, range of the "
       "fit stays 2.5\n"},
      // Integers out of range.
      {"PEAK 10 2001",
       " INTPRT> *Warning* PEAK value 10 not accepted (0 < cut < 10) -- IGNORED, peak threshold "
       "stays 3\n"
       " INTPRT> *Warning* PEAK value 2001 not accepted (1 to 2000) -- IGNORED, number of peaks "
       "stays 40\n"},
      {"NSHE 0",
       " INTPRT> *Warning* NSHE value 0 not accepted (> 0) -- IGNORED, number of shells "
       "stays 10\n"},
      {"NSHE 15", " INTPRT> *Warning* NSHE value 15 above the maximum of 10 -- 10 shells used\n"},
      {"BOXS 4 0 7",
       " INTPRT> *Warning* BOXS value 0 not accepted (1 to 5) -- IGNORED, box size 2 stays 3\n"
       " INTPRT> *Warning* BOXS value 7 not accepted (1 to 5) -- IGNORED, box size 3 stays 3\n"},
      {"GEVA 5",
       " INTPRT> *Warning* GEVA value 5 not accepted (1 to 4) -- IGNORED, "
       "interference-function mode stays 2\n"},
      {"PKFI 0 6",
       " INTPRT> *Warning* PKFI value 0 not accepted (1 to 100) -- IGNORED, number of peaks "
       "fitted stays 5\n"
       " INTPRT> *Warning* PKFI value 6 not accepted (0.29 < c < 5.1) -- IGNORED, large-term "
       "cut-off of the fit stays 1.5\n"},
      {"P1PC 0 30 5",
       " INTPRT> *Warning* P1PC value 0 not accepted (1 to 200) -- IGNORED, number of peaks "
       "refined stays 5\n"
       " INTPRT> *Warning* P1PC value 30 not accepted (1 to 20) -- IGNORED, cycles per step stays "
       "6\n"
       " INTPRT> *Warning* P1PC value 5 not accepted (0.1 to 3.0) -- IGNORED, large-term cut-off "
       "of P1PC stays 1\n"},
      {"TFUN 5 10 20 30",
       " INTPRT> *Warning* TFUN value 5 not accepted (1, 2 or 3) -- IGNORED, "
       "translation-search type stays 0\n"},
      {"TFUN 3 0 0 180 0.3",
       " INTPRT> *Warning* TFUN type 3 takes three parameters, 1 given -- the parameters are IGNORED\n"},
      {"CNTL 1 2 1 9",
       " INTPRT> *Warning* CNTL value 9 not accepted (1 to 7) -- IGNORED, line "
       "type stays 1\n"},
      {"CNTS -2 5",
       " INTPRT> *Warning* CNTS value -2 not accepted (> 0) -- IGNORED, first "
       "section stays 0\n"},
      {"GLTF OUTP 3 7",
       " INTPRT> *Warning* GLTF OUTP value 3 not accepted (1 or 2) -- IGNORED, atoms written "
       "stays 1\n"
       " INTPRT> *Warning* GLTF OUTP value 7 not accepted (1 to 5) -- IGNORED, number of peaks "
       "written stays 1\n"},
      {"XCOR T 60",
       " INTPRT> *Warning* XCOR value 60 not accepted (2 to 50) -- IGNORED, number "
       "of cross solutions stays 0\n"},
      {"GROU 0 A1 A9", " INTPRT> *Warning* Rigid group number [ 0] is not 1 to 6 -- IGNORED\n"},
      {"LOCS 0 0 1 720",
       " INTPRT> *Warning* LOCS value 720 not accepted (a fold of 1 to 9, or a rotation of 10 "
       "degrees or more, not whole turns) -- IGNORED, the fold follows from the axis\n"},
      // Switches and codes of the wrong kind.
      {"FAST X",
       " INTPRT> *Warning* FAST value X not accepted (T or F) -- IGNORED, FAST stays "
       "off\n"},
      {"NORM T\nNORM Y 25",
       " INTPRT> *Warning* NORM value Y not accepted (T or F) -- IGNORED, NORM stays on\n"
       " INTPRT> *Warning* NORM value 25 not accepted (3 < e < 20) -- IGNORED, Emax stays 8\n"},
      {"GLTF DIRE X",
       " INTPRT> *Warning* GLTF DIRE value X not accepted (T or F) -- IGNORED, "
       "GLTF DIRE stays off\n"},
      {"SYMR Q",
       " INTPRT> *Warning* SYMR value Q not accepted (T or F) -- IGNORED, SYMR stays "
       "off\n"},
      {"EULE Z",
       " INTPRT> *Warning* EULE value Z not accepted (a code of 3 letters) -- IGNORED, "
       "Eulerian-angle convention stays ZYZ\n"},
      {"COOR XX y.pdb", " INTPRT> *Warning* Unrecognized COOR command option >XX. -- IGNORED\n"},
      // Commands that do nothing without their arguments.
      {"FAST", " INTPRT> *Warning* Too few arguments for FAST (1 needed) -- IGNORED\n"},
      {"TFUN 1 10 20", " INTPRT> *Warning* Too few arguments for TFUN (4 needed) -- IGNORED\n"},
      {"PRER 1 2 3", " INTPRT> *Warning* Too few arguments for PRER (6 needed) -- IGNORED\n"},
      {"CNTS 5", " INTPRT> *Warning* Too few arguments for CNTS (2 needed) -- IGNORED\n"},
      {"COOR IN", " INTPRT> *Warning* Too few arguments for COOR IN (2 needed) -- IGNORED\n"},
      {"GLTF SLIM 1 0",
       " INTPRT> *Warning* Too few arguments for GLTF SLIM (5 needed) -- "
       "IGNORED\n"},
      {"CXTA FOBS", " CXTINT> *Warning* Too few arguments for CXTA FOBS (2 needed) -- IGNORED\n"},
      // A file named where it is never read.
      {"AOBS a.hkl\nAOBS b.hkl",
       " INTPRT> *Warning* A second AOBS switches the data of crystal A off; the file b.hkl is "
       "not read -- IGNORED\n"},
      {"AFIT x\nAFIT y",
       " INTPRT> *Warning* A second AFIT switches the fit file off; its "
       "arguments are not used -- IGNORED\n"},
      // Nothing lost, nothing said: a refused value equal to the one kept, a fold of 0
      // (none given), the next unset angle, a second AOBS without a name.
      {"ACUT 1 1 0", ""},
      {"RCUT -50 0", ""},
      {"CNTS 0 0", ""},
      {"LOCS 0 0 1 0 V", ""},
      {"SLIM 0 0 90 5", ""},
      {"AOBS a.hkl\nAOBS", ""},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.lines);
    TestRun s;
    s(k.lines);
    // The echo of the command lines is on the log too, but messages() does not return it, so the
    // rows hold the warnings alone.
    EXPECT_EQ(s.messages(), k.messages);
  }
}

// Settings that the program replays from the header of its own map file name no
// missing argument: a map gives TFUN its type alone.
TEST(Intprt, ReplayedSettingsNeedNoArguments) {
  TestRun s;
  // The context text is what marks the run as replaying a header. Without it, a TFUN with too few
  // arguments draws a warning, as the table of ignored values shows.
  s.run.fatal_context = "MAPINP> In the header of map file m.map, line 20 :";
  s("TFUN 1");
  EXPECT_EQ(s.messages(), "");
  // Silence does not mean that the type was taken: the command is still dropped as a whole, so
  // ntfun stays 0.
  EXPECT_EQ(s.run.tfuncn.ntfun, 0);
}

TEST(Intprt, TooLongFileNamesChangeNothing) {
  const std::string name(1025, 'n');
  TestRun s;
  s("PRIN " + name + "\nMAPF " + name + "\nAOBS " + name + "\nBOBS " + name + "\nCNTF " + name +
    "\nCOOR IN " + name + "\nGLTF MAPF " + name);
  EXPECT_EQ(s.run.lunits.prtfil.trimmed(), "zent.prt");
  EXPECT_TRUE(s.run.lunits.mapfil.blank());
  EXPECT_EQ(s.run.acryst.obsfil.trimmed(), "fobs.dat");
  // A refused name also keeps AOBS and BOBS from switching their data on.
  EXPECT_EQ(s.run.cntrol.laobs, 0);
  EXPECT_EQ(s.run.cntrol.lbobs, 0);
  EXPECT_TRUE(s.run.contor.pltfil.blank());
  EXPECT_EQ(s.run.pcrefi.modfil.trimmed(), "model.pdb");
  EXPECT_TRUE(s.run.glpctf.ltfmap.blank());
  // A name that fills its field exactly is taken whole, however long the line.
  s("PRIN " + name.substr(0, 1024) + "\nCNTF " + name.substr(0, 1024) + "  ! a note");
  // str() is compared rather than trimmed(), because the field is full to its last character and
  // holds no padding. The note after the second name must not end up in the field either.
  EXPECT_EQ(s.run.lunits.prtfil.str(), name.substr(0, 1024));
  EXPECT_EQ(s.run.contor.pltfil.str(), name.substr(0, 1024));
}

// The commands that name a file are read whole; every other line is a card of 80
// columns, the rest of it never read.
TEST(Intprt, LongLinesOnlyForFileCommands) {
  // 9 + 300 + 11 = 320 characters, far beyond the 80 columns of a card, so a cut would be noticed.
  const std::string path = "/scratch/" + std::string(300, 'd') + "/native.hkl";
  struct Case {
    std::string line;
    bool whole;
  };
  // The decision rests on the keyword and, for COOR, CXTA and GLTF, on the option: FOBS and MAPF
  // name a file, FORM and CUTO do not. Case, leading blanks and separators such as = or commas
  // make no difference. A line that starts with the comment mark and the three-letter AOB are not
  // file commands, whatever follows.
  const Case kCases[] = {
      {"AOBS " + path, true},       {"aobs=" + path, true},      {"BOBS " + path, true},
      {"PRINT " + path, true},      {"MAPF " + path, true},      {"PEAK 3 20 " + path, true},
      {"CNTF " + path, true},       {"COOR IN " + path, true},   {"coor out " + path, true},
      {"CXTA FOBS " + path, true},  {"GLTF MAPF " + path, true}, {"CXTA FORM " + path, false},
      {"GLTF CUTO " + path, false}, {"TITLE " + path, false},    {"COMM " + path, false},
      {"! AOBS " + path, false},    {"  AOBS,,," + path, true},  {"AOB " + path, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.line.substr(0, 20));
    EXPECT_EQ(names_a_file(k.line), k.whole);
  }
  // The table checks the decision alone; this run checks that the reader acts on it, with one line
  // of each kind.
  TestRun s;
  s("AOBS " + path + "\nTITLE " + path);
  EXPECT_EQ(s.run.acryst.obsfil.trimmed(), path);
  // The echo shows the whole line of AOBS, the title line cut at column 80.
  EXPECT_NE(s.log.str().find(" PARSER> AOBS " + path + "\n"), std::string::npos);
  // TITLE and its blank take 6 of the 80 columns, so 74 characters of the path remain in the echo.
  // The newline in the searched text proves that the echo ends there.
  EXPECT_NE(s.log.str().find(" PARSER> TITLE " + path.substr(0, 74) + "\n"), std::string::npos);
}

TEST(Intprt, FatalMessagesEndTheRun) {
  struct Case {
    std::string lines;
    const char* message;  // the log after the echo of the last line
  };
  // Builds eleven LOCS lines, one more than the table of ten takes. The newline after the last one
  // is cut off, so that the text ends with the command that fails.
  const std::string k11Locs = [] {
    std::string s;
    for (int i = 0; i < 11; ++i) s += "LOCS 0 0 1 2 V\n";
    return s.substr(0, s.size() - 1);
  }();
  const std::string k11Syms = [] {
    std::string s;
    for (int i = 0; i < 11; ++i) s += "SYMS 10 20 30\n";
    return s.substr(0, s.size() - 1);
  }();
  // BCELL is reported by its first four letters, BCEL. The three numbers of an illegal sectioning
  // are across, down and section: for 11 the section and across are both 1 and down comes out as 6
  // - 1 - 1 = 4, and for 122 they are 2, 2 and 1. The last two rows show that a word that is not a
  // number ends the run in the number readers, 3.O being written with a letter O.
  const Case kCases[] = {
      {"ACEL 50 60", "\n INTPRT> *Fatal* Not enough arguments  > ACEL\n PROGRAM ABORT\n"},
      {"BCELL 50 60", "\n INTPRT> *Fatal* Not enough arguments  > BCEL\n PROGRAM ABORT\n"},
      {"SLIM 1 0 90", "\n INTPRT> *Fatal* Not enough arguments  > SLIM\n PROGRAM ABORT\n"},
      {"LOCS 1 2", "\n INTPRT> *Fatal* Not enough arguments  > LOCS\n PROGRAM ABORT\n"},
      {"LOCR 1 2", "\n INTPRT> *Fatal* Not enough arguments  > LOCR\n PROGRAM ABORT\n"},
      {"MATR", "\n INTPRT> *Fatal* Not enough arguments  > MATR\n PROGRAM ABORT\n"},
      {"ANGLES 1", "\n INTPRT> *Fatal* Not enough arguments  > ANGL\n PROGRAM ABORT\n"},
      {"SYMS 1 2", "\n INTPRT> *Fatal* Not enough arguments  > SYMS\n PROGRAM ABORT\n"},
      {"LOCA 10 20", "\n INTPRT> *Fatal* Not enough arguments  > LOCA\n PROGRAM ABORT\n"},
      {"LOCU 1 2", "\n INTPRT> *Fatal* Not enough arguments  > LOCU\n PROGRAM ABORT\n"},
      {"LOCO", "\n INTPRT> *Fatal* Not enough arguments  > LOCO\n PROGRAM ABORT\n"},
      {"SECT 4", "\n INTPRT> *Fatal* Unrecognized sectioning index 4\n PROGRAM ABORT\n"},
      {"SECT 14", "\n INTPRT> *Fatal* Unrecognized sectioning index 4\n PROGRAM ABORT\n"},
      {"SECT 12X", "\n INTPRT> *Fatal* Unrecognized sectioning index X\n PROGRAM ABORT\n"},
      {"SECT 11",
       "\n INTPRT> *Fatal* Illegal sectioning information    1   4   1\n PROGRAM ABORT\n"},
      {"SECT 113",
       "\n INTPRT> *Fatal* Illegal sectioning information    1   3   1\n PROGRAM ABORT\n"},
      {"SECT 122",
       "\n INTPRT> *Fatal* Illegal sectioning information    2   2   1\n PROGRAM ABORT\n"},
      {k11Locs, "\n INTPRT> *Fatal* Too many local symmetry axis. Maximum is 10\n PROGRAM ABORT\n"},
      {k11Syms, "\n INTPRT> *Fatal* Too many input angles. Maximum is 10\n PROGRAM ABORT\n"},
      {"RESO 3.O", "\n RRREAD> *Fatal* Unrecognized character in number  > 3.O\n PROGRAM ABORT\n"},
      {"BOXS 3 X", "\n IIREAD> *Fatal* Unrecognized character in number > X\n PROGRAM ABORT\n"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.lines);
    TestRun s;
    // Starts at -1, so a run that reads all its lines without throwing RunEnd fails the comparison
    // with 1.
    int status = -1;
    try {
      s(k.lines);
    } catch (const RunEnd& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 1);
    const std::string log = s.log.str();
    // The last echo is searched from the end, because a row may echo several lines before the one
    // that fails. Skipping to the newline after it leaves the text that followed the failing
    // command, which must be the abort message and nothing else.
    const std::size_t echo = log.rfind(" PARSER> ");
    // Without an echo the search for the newline would start at npos and find nothing, and npos +
    // 1 wraps to 0, so the whole log would be compared.
    ASSERT_NE(echo, std::string::npos);
    EXPECT_EQ(log.substr(log.find('\n', echo) + 1), k.message);
  }
}

TEST(Intprt, StopEndsCommandInput) {
  TestRun s;
  // The call returns false when STOP ended the input and true when the lines simply ran out. Four
  // letters are enough for the match, so STOPPING stops as well, and the same run accepts further
  // lines afterwards.
  EXPECT_FALSE(s("RESO 3\nSTOP"));
  EXPECT_FALSE(s("STOPPING"));
  EXPECT_TRUE(s("RESO 4"));
}

TEST(Intprt, ListsAppendAndDroppedEntriesFreeTheirPlace) {
  TestRun s;
  // The second LOCR carries the type letter Q and is dropped, so its place is free again and 4 5 6
  // lands at index 1 instead of 2. angle_set counts an entry before it calls gtmatx, so the count
  // has to be back down by the time of the next command.
  s("LOCR 1 2 3\nLOCR 10 20 30 Q\nLOCR 4 5 6 P");
  const AngleList& l = s.run.shouit.locrls;
  ASSERT_EQ(l.n, 2);
  EXPECT_EQ(l.ang[1][0], 4.0f);
  EXPECT_EQ(l.code[1].str(), "PXZK");
  s("CNTL 1 2 0.5\nCNTL -3 3 1 7");
  EXPECT_EQ(s.run.contor.ncl, 2);
  EXPECT_EQ(s.run.contor.cllow[1], -3.0f);
  EXPECT_EQ(s.run.contor.ltype[1], 7);
}

TEST(Initss, Defaults) {
  TestRun s;
  const RunContext& r = s.run;
  // cmnd counts from 1: the 66 keywords fill 1 to 66, and the places from there up to 70 must be
  // blank. Adding a command therefore changes the count, the last keyword and the first blank
  // place checked here.
  EXPECT_EQ(r.comand.ncmnd, 66);
  const char* const kFirstLast[] = {"TITL", "RESO", "ACEL", "SYMR"};
  EXPECT_EQ(r.comand.cmnd(1).str(), kFirstLast[0]);
  EXPECT_EQ(r.comand.cmnd(2).str(), kFirstLast[1]);
  EXPECT_EQ(r.comand.cmnd(65).str(), kFirstLast[3]);
  EXPECT_EQ(r.comand.cmnd(45).str(), "SECT");
  EXPECT_EQ(r.comand.cmnd(66).str(), "THRE");
  for (int i = 67; i <= 70; ++i) EXPECT_TRUE(r.comand.cmnd(i).blank());
  // 41 blanks, the 12 characters of the name and 57 more blanks reach column 110, and the 22
  // characters of the last part fill the header to 132.
  EXPECT_EQ(r.lunits.header.str(), std::string(41, ' ') + "PROGRAM ZENT" + std::string(57, ' ') +
                                       "ZENT - V4.4 - 11/03   ");
  EXPECT_EQ(r.acryst.hklmin[1], 9999);
  EXPECT_EQ(r.acryst.hklmax[2], -999);
  // -9999 marks a step that has not been given, both for SLIM and for GLTF SLIM; the warnings show
  // such a value as unset.
  EXPECT_EQ(r.slimtz.anginc[2], -9999.0f);
  EXPECT_EQ(r.glpctf.ltflim[1][2], -9999.0f);
  EXPECT_EQ(r.miscel.aortho[1][1], 1.0f);
  EXPECT_EQ(r.miscel.bdeort[0][1], 0.0f);
  EXPECT_EQ(r.miscel.cdeort[2][2], 1.0f);
  EXPECT_EQ(r.updati.ormat[0][0], 1.0f);
  EXPECT_EQ(r.updati.updmat[2][2], 1.0f);
  // Index 9 is the last of the ten places, so the codes are filled in before any entry exists.
  // EZXZ is the code before gtmatx has put in the convention in force.
  EXPECT_EQ(r.shosym.symsls.code[9].str(), "EZXZ");
  EXPECT_EQ(r.updati.ortyp.str(), "EZXZ");
  EXPECT_EQ(r.loksym.tstang()[1], 20.0f);
  EXPECT_EQ(r.pcrefi.modfil.trimmed(), "model.pdb");
  // Both switches start on, which is why a bare LOCE or SELF turns them off.
  EXPECT_EQ(r.cntrol.lloce, 1);
  EXPECT_EQ(r.cntrol.lself, 1);
  // Zero stands for a power that was not given; crystal A's is then used, as the warning for BPOW
  // says.
  EXPECT_EQ(r.bcryst.fpower, 0.0f);
  EXPECT_TRUE(r.bcryst.obsfil.blank());
  EXPECT_EQ(r.ccryst.nbtoc, 0);
  // initss undoes every command.
  s("RESO 2 8\nLOCR 1 2 3\nCROS\nTITLE x\nLOCS 0 0 1 3 V");
  // r refers to s.run, so the checks below see the state after the reset. The commands before it
  // change a limit, a list, a toggle, the header and a counted table, and each has to be back at
  // its start.
  initss(s.run);
  EXPECT_EQ(r.acryst.reslow, 10.0f);
  EXPECT_EQ(r.shouit.locrls.n, 0);
  EXPECT_EQ(r.cntrol.lcros, 0);
  EXPECT_EQ(r.locaxs.nlax, 0);
  EXPECT_EQ(r.lunits.header.str().substr(41, 12), "PROGRAM ZENT");
}

}  // namespace
}  // namespace zent

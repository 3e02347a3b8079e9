// Records of the atomic model, the translation functions, refinement and the FFT grid.
#pragma once

#include "driver/text.h"

namespace zent {

// The atomic model: the B values given to its atoms.
struct Atmdat {
  float bover = 0.0f;   // overall B given to every model atom when > 0
  float bdefl = 30.0f;  // B given to model atoms whose B is at most 2.0
};

// Scattering types of the model atoms (filled when the model is built).
struct Attype {};

// Locked translation function (GLTF) settings.
struct Glpctf {
  int nrfpk = 5;         // rotation peaks used; above 2000 a coded height fraction
  float ltfcut = 1.5f;   // large-term cut-off
  float rmaxlt = 30.0f;  // maximum radius of the search
  float rminlt = 5.0f;   // minimum radius allowed
  int mxcont = 20;       // close contacts allowed
  float dcont = 3.0f;    // minimum contact distance
  Text<72> ltfmap;       // map file
  int ltfsel = 1;        // atoms written: 1 all, 2 CA/P only
  int ltfnpk = 1;        // GLTF peaks written
  // Start, end and step of the search region along each axis; a step below -900
  // means that the axis was not given.
  float ltflim[3][3] = {{0.0f, 0.0f, -9999.0f}, {0.0f, 0.0f, -9999.0f}, {0.0f, 0.0f, -9999.0f}};
};

constexpr int kMaxGrp = 6;   // rigid groups of P1PC
constexpr int kMaxRng = 10;  // residue ranges per rigid group

// Model file names and the settings of the P1PC refinement with its rigid groups.
struct Pcrefi {
  Text<72> modfil{"model.pdb"};  // input coordinates
  Text<72> outfil{"rigid.pdb"};  // output coordinates
  int npc1pk = 5;                // peaks refined
  int ncycle = 6;                // cycles per refinement step
  float pcbcut = 1.0f;           // large-term cut-off
  int nrange[kMaxGrp] = {};      // residue ranges of each rigid group
  Text<6> rngbeg[kMaxGrp][kMaxRng];
  Text<6> rngend[kMaxGrp][kMaxRng];
};

// Translation search along a local-symmetry axis.
struct Tfuncn {
  int ntfun = 0;                        // type 1..3
  float tfang[3] = {0.0f, 0.0f, 0.0f};  // angles
  float tfpar[3] = {0.0f, 0.0f, 0.0f};  // parameters
  int ntfref = 0;                       // coefficients in the list, then written to the file
};

// The FFT grid: points along x, y, z (each even) and the largest absolute h, k, l of
// the reflections put on it (l kept for the callers; the transforms do not use it).
struct Fft3do {
  int nxfft = 0;
constexpr int kMaxPcPar = 6 * kMaxGrp - 3;  // parameters of the group refinement
  int nyfft = 0;
  int nzfft = 0;
  int mhfft = 0;
  int mkfft = 0;
  int mlfft = 0;
};

}  // namespace zent
  // Refinement state.
  int ngroup = 0;                  // rigid groups in use
  float pcang[3] = {};             // angles of the current peak: starting, then refined
  float rcent[kMaxGrp][3] = {};    // group centres after the overall rotation
  // pcpar[0] is the target f, pcpar[i] parameter i; pcgrd[i] holds the gradient of f with
  // respect to parameter i, the search direction or the step, as the minimizer needs.
  float pcpar[kMaxPcPar + 1] = {};
  float pcgrd[kMaxPcPar + 1] = {};

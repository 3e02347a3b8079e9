// Records of the atomic model, the translation functions, refinement and the FFT grid.
#pragma once

#include <array>
#include <vector>

#include "driver/core/text.h"

namespace zent {

constexpr int kMaxAtm = 12000;  // atoms of the model

// The atomic model, centred on its mean position (Cartesian, Angstrom, the frame of the
// PDB file), with the B values given to its atoms. Per-atom lists hold natom entries.
struct Atmdat {
  int natom = 0;
  float bover = 0.0f;   // overall B given to every model atom when > 0
  float bdefl = 30.0f;  // B given to model atoms whose B is at most 2.0
  float binc = 0.0f;    // B added to every atom for the density on the FFT grid
  std::vector<std::array<float, 4>> atxyzb;    // x, y, z and B (B alone, no type code)
  std::vector<int> attyp;                      // scattering type 1..13; 0 none
  std::vector<std::array<Text<4>, 3>> atname;  // atom name, residue name, residue number
  std::vector<char> atchn;                     // chain identifier
  std::vector<char> aticod;                    // insertion code
  // Ca and P atoms of the packing check of the locked translation function.
  int ncap = 0;
  std::vector<std::array<float, 3>> capxyz;
};

constexpr int kNtype = 13;   // scattering types in the table
constexpr int kMaxTyp = 20;  // slots of the table

// Scattering types: name patterns ('?' matches any character) and the coefficients
// a1, b1, .., a4, b4, c of the form factor f(s) = sum aj exp(-bj s^2) + c,
// s = sin(theta)/lambda. The table itself is filled by the model reader.
struct Attype {
  int ntype = 0;
  Text<4> tyname[kMaxTyp];
  float tycoef[kMaxTyp][9] = {};
};

// Locked translation function (GLTF) settings.
struct Glpctf {
  int nrfpk = 5;         // rotation peaks used; above 2000 a coded height fraction
  float ltfcut = 1.5f;   // large-term cut-off
  float rmaxlt = 30.0f;  // maximum radius of the search
  float rminlt = 5.0f;   // minimum radius allowed
  int mxcont = 20;       // close contacts allowed
  float dcont = 3.0f;    // minimum contact distance
  FileName ltfmap;       // map file
  int ltfsel = 1;        // atoms written: 1 all, 2 CA/P only
  int ltfnpk = 1;        // GLTF peaks written
  // Start, end and step of the search region along each axis; a step below -900
  // means that the axis was not given.
  float ltflim[3][3] = {{0.0f, 0.0f, -9999.0f}, {0.0f, 0.0f, -9999.0f}, {0.0f, 0.0f, -9999.0f}};
  int ltfnpt[3] = {1, 1, 1};  // points of the translation grid along each axis
  // Peaks of the map of the current rotation peak, highest first: 1-based grid indices
  // along the three axes and heights after the rescaling to 1000.
  int npkltf = 0;
  int pkltfg[10][3] = {};
  float pkltfh[10] = {};
};

constexpr int kMaxGrp = 6;                  // rigid groups of P1PC
constexpr int kMaxRng = 10;                 // residue ranges per rigid group
constexpr int kMaxPcPar = 6 * kMaxGrp - 3;  // parameters of the group refinement

// Model file names and the settings of the P1PC refinement with its rigid groups.
struct Pcrefi {
  FileName modfil{"model.pdb"};  // input coordinates
  FileName outfil{"rigid.pdb"};  // output coordinates
  int npc1pk = 5;                // peaks refined
  int ncycle = 6;                // cycles per refinement step
  float pcbcut = 1.0f;           // large-term cut-off
  int nrange[kMaxGrp] = {};      // residue ranges of each rigid group
  Text<6> rngbeg[kMaxGrp][kMaxRng];
  Text<6> rngend[kMaxGrp][kMaxRng];
  // Refinement state.
  int ngroup = 0;                 // rigid groups in use
  std::vector<int> atgrp;         // the group of every model atom, 0 for none
  float grcent[kMaxGrp][3] = {};  // group centres in the centred model
  float pcang[3] = {};            // angles of the current peak: starting, then refined
  float rcent[kMaxGrp][3] = {};   // group centres after the overall rotation
  // pcpar[0] is the target f, pcpar[i] parameter i; pcgrd[i] holds the gradient of f with
  // respect to parameter i, the search direction or the step, as the minimizer needs.
  float pcpar[kMaxPcPar + 1] = {};
  float pcgrd[kMaxPcPar + 1] = {};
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
  int nyfft = 0;
  int nzfft = 0;
  int mhfft = 0;
  int mkfft = 0;
  int mlfft = 0;
};

}  // namespace zent

// Records of the rotation search: settings, shells, interference function, fast
// rotation function, work arrays, miscellany.
#pragma once

#include <vector>

#include "driver/core/text.h"

namespace zent {

constexpr int kMaxGrd = 9000000;

// Search settings: radius of integration, large-term factor, peak cut-off and count,
// value cut-offs of the first pass, integration box, angle limits and grid.
struct Slimtz {
  float radint = 30.0f;
  float bigcut = 1.5f;
  float pkcut = 3.0f;
  int npeaks = 40;
  float rcutlo = 0.0f;
  float rcuthi = 0.0f;
  int boxsiz[3] = {3, 3, 3};
  float angbeg[3] = {0.0f, 0.0f, 0.0f};
  float angend[3] = {0.0f, 0.0f, 0.0f};
  float anginc[3] = {-9999.0f, -9999.0f, -9999.0f};
  int ngrid[3] = {1, 1, 1};  // grid points along each search angle
  // State of the random-number generator: the last value, the shuffle table and the
  // seed, kept from the first negative seed to the end of the run.
  int rany = 0;
  int rantab[97] = {};
  int ranseed = 0;
};

constexpr int kMaxShl = 10;

// Resolution shells of equal reciprocal volume: limits, counts and average intensities.
struct Dshell {
  int nshell = 10;
  float shlim[kMaxShl] = {};   // upper limit of each shell in 1/d^2
  int nrshel[kMaxShl] = {};    // reflections per shell
  float avshel[kMaxShl] = {};  // average intensity per shell
  float avshlb[kMaxShl] = {};  // crystal B: average intensity per shell of its accepted
                               // reflections (the large-term reader)
};

constexpr int kMaxBox = 5;
constexpr int kGgridN = 10 * kMaxBox + 1;  // fine-grid nodes per direction at most
constexpr int kGtableN = 400;
constexpr int kGdistN = 4096;

// The interference function G of a sphere: how it is evaluated and its tables.
struct Geegee {
  int igeval = 2;            // 1 table in H^2, 2 fine grid, 3 box table, 4 direct
  float gorign[3] = {};      // fine-grid origin in index units
  std::vector<float> ggrid;  // fine grid, first index fastest (allocated when built)
  float gbox[kMaxBox][kMaxBox][kMaxBox] = {};  // [a][b][c] at the integer box offsets
  float gstep = 0.0f;                          // step of gtable in H^2
  float gtable[kGtableN] = {};                 // G against H^2
  // G against the squared distance |h' - p|^2 (A^-2), kGdistN + 1 nodes gdstep apart
  // (the last held twice), read with linear interpolation: the fine-grid kernel's G on the lattices
  // summed over the metric region (see integration_region). Built with the fine grid.
  std::vector<float> gdist;
  float gdstep = 0.0f;
  float ggrid_at(int i, int j, int k) const {
    return ggrid[static_cast<std::size_t>((i - 1) + kGgridN * ((j - 1) + kGgridN * (k - 1)))];
  }
};

constexpr int kFrfOrders = 30;    // even Bessel orders 2, 4, ..., 60
constexpr int kFrfZeros = 30;     // zeros kept per order
constexpr int kBesTbl = 1000;     // points of the Bessel table, 0.2 apart
constexpr int kAlmnSize = 28800;  // a_lmn of one crystal for l <= 60
constexpr int kClmmSize = 78460;  // products C_lmm' at most

// The fast rotation function: its settings, the Bessel zeros and table, the expansion
// coefficients of crystals A and B, and the coefficient products of one search.
struct Frfdat {
  float emax = 8.0f;
  float frfstp = 2.8125f;      // angular step in theta1 and theta3 (360/128 degrees)
  int nzfold[2] = {1, 1};      // fold of the rotation about z of crystals A and B
  int lordmx = 60;             // the largest order considered
  int lmax = 0;                // the largest even order used
  int nmaxl[kFrfOrders] = {};  // radial terms used for l = 2, 4, ... (entry l/2 - 1)
  // [l/2 - 1][n - 1]: the n-th zero of j_l, divided by the radius once set up (the radial
  // wave numbers in 1/A).
  float bzero[kFrfOrders][kFrfZeros] = {};
  // j_l((j - 1) 0.2) at [(l/2 - 1) * kBesTbl + j - 1] (allocated when tabulated).
  std::vector<float> bestbl;
  // Real and imaginary parts of a_lmn of crystals A [0] and B [1], kAlmnSize each,
  // position ((l/2)^2 - 1) 30 + 30 m + n - 1 (allocated when first computed).
  std::vector<float> are[2];
  std::vector<float> aim[2];
  // C_lmm' (real, imaginary) in the running order l, m' >= 0, m; and the d^l_mm' of the
  // current section in the same order.
  std::vector<float> clmm_re, clmm_im;
  std::vector<float> dlmm;
};

// The largest |h|, |k| and |l| of a packed reflection index.
constexpr int kMaxH = 150;
constexpr int kMaxK = 150;
constexpr int kMaxL = 150;
constexpr int kMaxRef = 200000;
constexpr int kMaxBig = 180000;

// A large term of crystal B or C: indices, intensity and (phase modes) phase.
struct BigTerm {
  int h = 0, k = 0, l = 0;
  float f = 0.0f;
  float phi = 0.0f;
};

// The large work record. Its lists grow as data are read, up to their capacities.
struct Memory {
  std::vector<int> ipak;      // crystal A: packed indices, in file order
  std::vector<float> fa;      // crystal A: intensities
  std::vector<float> pha;     // crystal A: phases (phase modes)
  std::vector<BigTerm> bigb;  // crystal B large terms, strongest first
  std::vector<BigTerm> bigc;  // crystal C large terms, strongest first
  std::vector<float> map;     // the search map, kMaxGrd points when allocated
  // After the symmetry reduction (SYMR): for each point of the current grid, the 0-based
  // offset of the point of its symmetry orbit that was kept, which holds its value (its
  // own offset when it was kept). Empty for a map that was not reduced.
  std::vector<int> symkept;
  // Per B large term, for structure factors from a model density on the FFT grid:
  // 1-based positions of the real part of the term in the full complex and in the
  // half-complex layout, of its Friedel mate (h = 0, else -1) in the half-complex
  // layout, and the factor that scales the transform to F and removes the added B.
  std::vector<int> ixcplx;
  std::vector<int> ixhalf;
  std::vector<int> ixmate;
  std::vector<float> fscale;
};

// Crystal A expanded to a P1 half-sphere: a dense table over the box |h| <= hmax,
// |k| <= kmax, 0 <= l <= lmax; a value of exactly 0.0 means no reflection.
struct Xxpand {
  int nref1 = 0;  // number of A reflections + 1, set at each expansion
  int hmax = 0, kmax = 0, lmax = 0;
  int nh = 0, nk = 0, nl = 0;
  std::vector<float> fexp;  // intensities
  std::vector<float> pexp;  // phases (phase modes)
  // The ordinary rotation function on the fixed Eulerian grid of the interpolated
  // locked function (128 x 61 x 128, first index fastest).
  std::vector<float> orfmap;
};

// Section order of the map, cell matrices, map statistics, and the real-space and
// local-symmetry-fit settings.
struct Miscel {
  // Map sectioning: the angle constant on a section, across and down the page.
  int isectn = 0;
  int iacros = 0;
  int idown = 0;
  int nrsrf = 0;  // real-space search option selected by RSRF ... S (0 none)
  // Matrices of the cells, [row][column], acting on column vectors: crystal A's
  // orthogonalization matrix (fractional -> Cartesian), crystal B's and crystal C's
  // de-orthogonalization matrices (Cartesian -> fractional).
  float aortho[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  float bdeort[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  float cdeort[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  // Real-space rotation function: rotation angles R, centres in crystals A and B.
  float rsrfpr[3][3] = {};
  // Statistics of the scaled map: standard deviation and average of the background,
  // minimum and maximum.
  float mapsd = 0.0f;
  float mapavg = 0.0f;
  float mapmin = 0.0f;
  float mapmax = 0.0f;
  float lfstep = 0.5f;  // step of the local-symmetry fit (LOCF)
  float lfrang = 2.5f;  // half-width of its range
};

}  // namespace zent

#include "translation/tserch.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>
#include <vector>

#include "crystal/cell.h"
#include "driver/core/file_names.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "geometry/matrix.h"
#include "reflections/exptab.h"
#include "reflections/packing.h"
#include "rotation/gfunc.h"
#include "rotation/kernels.h"
#include "rotation/search.h"
#include "translation/chkfft.h"
#include "translation/refsum.h"

namespace zent {

namespace {

std::span<const float> elements(const Mat3& m) { return {&m[0][0], 9}; }

// The layout of a message of a type: its opening ("(" or "(/,"), the prefix
// " TFUNCn> " and the rest, appended in turn.
std::string message(std::string_view open, int type, std::string_view rest) {
  std::string layout(open);
  layout += "' TFUNC";
  layout += std::to_string(type);
  layout += "> ";
  layout += rest;
  return layout;
}

// A matrix that a list can hold.
struct Matrix {
  Mat3 m;
};

// The settings of one search: its type, the translation element t (fractional, type 2)
// and the position x1 of the first molecule times 360 (type 3).
struct Search {
  int type = 1;
  float t[3] = {0.0f, 0.0f, 0.0f};
  float x1[3] = {0.0f, 0.0f, 0.0f};
};

bool lower_half(const int k[3]) {
  return k[2] < 0 || (k[2] == 0 && (k[1] < 0 || (k[1] == 0 && k[0] < 0)));
}

// The pairs of one matrix W: every large term H of B against the box of A's lattice
// points around -H W.
void add_pairs(RunContext& run, const Search& s, const Mat3& w, CoefficientSums& sums) {
  const int* box = run.slimtz.boxsiz;
  const float twopi_r = twopi_single() * run.slimtz.radint;
  const std::size_t nbig =
      std::min(static_cast<std::size_t>(std::max(run.bcryst.nbig, 0)), run.memory.bigb.size());
  for (std::size_t n = 0; n < nbig; ++n) {
    const BigTerm& b = run.memory.bigb[n];
    const int h[3] = {b.h, b.k, b.l};
    float hr[3];
    int hc[3];
    for (int c = 0; c < 3; ++c) {
      const float v = static_cast<float>(b.h) * w[0][c] + static_cast<float>(b.k) * w[1][c] +
                      static_cast<float>(b.l) * w[2][c];
      hr[c] = -v;
      hc[c] = -nint(static_cast<double>(v));
    }
    const float ht = static_cast<float>(h[0]) * s.t[0] + static_cast<float>(h[1]) * s.t[1] +
                     static_cast<float>(h[2]) * s.t[2];
    for (int j1 = 1; j1 <= box[0]; ++j1)
      for (int j2 = 1; j2 <= box[1]; ++j2)
        for (int j3 = 1; j3 <= box[2]; ++j3) {
          const int p[3] = {hc[0] + j1 - box[0] / 2 - 1, hc[1] + j2 - box[1] / 2 - 1,
                            hc[2] + j3 - box[2] / 2 - 1};
          // Outside crystal A's table the value reads as 0: such a point adds nothing.
          float ia = 0.0f, pha = 0.0f;
          ckchkl(run, p[0], p[1], p[2], ia, pha);
          if (ia == 0.0f) continue;
          float d2 = 0.0f;
          gtdist(run, hr[0] - static_cast<float>(p[0]), hr[1] - static_cast<float>(p[1]),
                 hr[2] - static_cast<float>(p[2]), d2, 1);
          const float x = twopi_r * std::sqrt(d2);
          const float g = x < 0.01f ? 1.0f : gfun(x);
          const float value = b.f * ia * g;
          int k[3];
          float theta = 0.0f;
          if (s.type == 1) {
            for (int c = 0; c < 3; ++c) k[c] = p[c] - h[c];
          } else if (s.type == 2) {
            for (int c = 0; c < 3; ++c) k[c] = h[c] + p[c];
            theta = pha + b.phi - 360.0f * ht;
          } else {
            for (int c = 0; c < 3; ++c) k[c] = h[c];
            theta = pha + b.phi -
                    (static_cast<float>(p[0]) * s.x1[0] + static_cast<float>(p[1]) * s.x1[1] +
                     static_cast<float>(p[2]) * s.x1[2]);
          }
          theta = std::fmod(theta, 360.0f);
          if (theta < 0.0f) theta += 360.0f;
          if (lower_half(k)) {
            for (int& c : k) c = -c;
            theta = 360.0f - theta;
          }
          int packed = 0;
          pakhkl(run, k, packed);
          float re = value, im = 0.0f;
          if (s.type > 1) {
            const double rad = static_cast<double>(theta) * std::acos(-1.0) / 180.0;
            re = value * static_cast<float>(std::cos(rad));
            im = value * static_cast<float>(std::sin(rad));
          }
          if (!sums.add(packed, re, im))
            fatal(
                run,
                message("(/,", s.type,
                        "*Fatal* ','Number of reflections exceeds ','MAXREF',/,' PROGRAM ABORT')"));
        }
  }
}

// Writes the scaled coefficients of the merged list to the file of the type and keeps
// those written, scaled, in `kept`. Crystal A's index range becomes theirs.
void write_file(RunContext& run, const Search& s, const std::vector<TfCoef>& list, float scale,
                std::vector<TfCoef>& kept) {
  const std::string name = tfun_file(s.type);
  check_output_name(run, name, "TFUN");
  std::ofstream out(run_file(run, name));
  if (!out)
    fatal(run,
          message("(/,", s.type,
                  "*Fatal* ','Cannot open the coefficient file ',A,/,' PROGRAM ABORT')"),
          name);
  Acryst& a = run.acryst;
  for (int c = 0; c < 3; ++c) {
    a.hklmin[c] = 9999;
    a.hklmax[c] = s.type == 1 ? -999 : -9999;
  }
  static const Layout kRecord{"(3I4,2F8.2)"};
  kept.clear();
  for (const TfCoef& e : list) {
    const float re = scale * e.re;
    const float im = s.type == 1 ? 0.0f : scale * e.im;
    float amplitude = 0.0f, phase = 0.0f;
    if (s.type == 1) {
      if (re == 0.0f) continue;
      amplitude = std::fabs(re);
      phase = re > 0.0f ? 0.0f : 180.0f;
    } else {
      const float a2 = re * re + im * im;
      if (!(a2 > 0.0f)) continue;
      amplitude = std::sqrt(a2);
      phase = static_cast<float>(std::atan2(static_cast<double>(im), static_cast<double>(re)) *
                                 180.0 / std::acos(-1.0));
      if (phase < 0.0f) phase += 360.0f;
    }
    int k[3];
    unpack_hkl(e.packed, k);
    if (k[0] == 0 && k[1] == 0 && k[2] == 0) continue;
    put(out, kRecord, k[0], k[1], k[2], amplitude, phase);
    for (int c = 0; c < 3; ++c) {
      a.hklmin[c] = std::min(a.hklmin[c], k[c]);
      a.hklmax[c] = std::max(a.hklmax[c], k[c]);
    }
    kept.push_back(TfCoef{e.packed, re, im});
  }
  out.close();
  if (!out)
    fatal(run,
          message("(/,", s.type,
                  "*Fatal* ','Error writing the coefficient file ',A,/,' PROGRAM ABORT')"),
          name);
}

// The coefficient list of a search, its file and its map.
bool tfunc(RunContext& run, const Search& s, const std::vector<Matrix>& matrices) {
  if (s.type == 1)
    put(run.prt(), "(/,/,5X,'Searching for Translation Element along the ','Local Symmetry Axis')");
  else
    put(run.prt(), "(/,/,5X,'Searching for the Location of the ','Local Symmetry Axis')");
  Tfuncn& tf = run.tfuncn;
  tf.ntfref = 0;
  CoefficientSums sums(static_cast<std::size_t>(kMaxRef));
  for (const Matrix& w : matrices) add_pairs(run, s, w.m, sums);
  tf.ntfref = static_cast<int>(sums.saved());
  if (tf.ntfref == 0) {
    put(run.log(), message("(", s.type, "*Warning* ','No usable reflection found')"));
    return false;
  }
  put(run.log(), message("(", s.type, "','Number of reflections saved ',I6)"), tf.ntfref);
  const std::vector<TfCoef> list = sums.merged();
  tf.ntfref = static_cast<int>(list.size());

  float mx = 0.0f;
  for (const TfCoef& e : list)
    mx = std::max(mx, s.type == 1 ? std::fabs(e.re) : std::sqrt(e.re * e.re + e.im * e.im));
  if (!(mx > 0.0f)) {
    put(run.log(), message("(", s.type, "*Warning* ','Maximum coefficient less than 0')"));
    return false;
  }
  const float scale = (s.type == 3 ? 1500.0f : 1400.0f) / mx;
  if (s.type == 1)
    put(run.prt(), "(10X,'Scale factor to make maximum coefficient ','1400 -- ',F15.5)", scale);
  else if (s.type == 2)
    put(run.prt(), "(/,10X,'Scale factor to make the maximum coefficient ','1400 -- ',F15.5)",
        scale);
  else
    put(run.prt(), "(/,10X,'Scale factor to make the maximum coefficient ','1500 -- ',F15.5)",
        scale);

  std::vector<TfCoef> kept;
  write_file(run, s, list, scale, kept);
  tf.ntfref = static_cast<int>(kept.size());
  run.results.tfun = TfunRecord{static_cast<long long>(sums.saved()),
                                static_cast<long long>(kept.size()), scale, tfun_file(s.type)};
  const Acryst& a = run.acryst;
  put(run.prt(), "(/,/,10X,I6,' reflections are written to file : ',A)", tf.ntfref,
      tfun_file(s.type));
  put(run.prt(),
      "(/,10X,'The file contains h, k, l, F, Phi in format ','(3i4, 2f8.2).',/,10X,'The reflections should be ','input to a Fourier summation program, the calculation ','should be done in P1')");
  put(run.prt(), "(/,10X,'Minimum and Maximum Indices : ',3I4,2X,3I4)",
      std::span<const int>(a.hklmin, 3), std::span<const int>(a.hklmax, 3));
  return chkfft(run, kept);
}

}  // namespace

std::string tfun_file(int type) { return "tfun" + std::to_string(type) + ".dat"; }

bool tserch(RunContext& run) {
  const Tfuncn& tf = run.tfuncn;
  Search s;
  s.type = tf.ntfun;
  // TFUN with a type other than 1, 2 or 3 switches the job on without choosing a
  // search: stop rather than end as if a search had been made.
  if (s.type < 1 || s.type > 3)
    fatal(run,
          "(/,' TSERCH> *Fatal* ','TFUN needs a search type of 1, 2 or 3',/,' PROGRAM ABORT')");
  const Angtyp& at = run.angtyp;
  Mat3 c;
  search_rotation(run, "TSERCH", tf.tfang[0], tf.tfang[1], tf.tfang[2], c);
  const bool polar = at.santyp.view() == "P";
  const int nlocal = run.loksym.nlocal;
  const bool operators = s.type == 2 && nlocal > 1;

  if (s.type == 2 && !operators) {
    // The translation element tau along the axis of C, in fractions of B's cell.
    float a[3] = {0.0f, 0.0f, 0.0f};
    extract_angles('P', "XZK", c, a, &run);
    const double rad = std::acos(-1.0) / 180.0;
    const double phi = static_cast<double>(a[0]) * rad, psi = static_cast<double>(a[1]) * rad;
    const float tau = tf.tfpar[0];
    const float l[3] = {tau * static_cast<float>(std::sin(psi) * std::cos(phi)),
                        tau * static_cast<float>(std::sin(psi) * std::sin(phi)),
                        tau * static_cast<float>(std::cos(psi))};
    matvec(run.miscel.bdeort, l, s.t);
  } else if (operators) {
    // Each local operator has its own axis; for a closed point group the operators'
    // axes meet in one point and carry no translation along them.
    put(run.log(),
        "(' TSERCH> ','More than one local operator: the translation element ','is taken as 0 (a closed point group)')");
  }
  if (s.type == 3)
    for (int k = 0; k < 3; ++k) s.x1[k] = 360.0f * tf.tfpar[k];

  // W = U_B C U_A, cleaned: C taken into the frames of the two crystals.
  std::vector<Matrix> matrices;
  Mat3 w;
  if (operators) {
    // W_n = U_B C T_n C^T U_A for every operator but the identity.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) w[a][b] = c[a][b];
    Mat3 ct;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) ct[a][b] = c[b][a];
    for (int n = 2; n <= nlocal; ++n) {
      Mat3 t1, t2;
      matmpy(c, run.loksym.rotmat[n - 1], t1);
      matmpy(t1, ct, t2);
      kernel_matrix(run, t2, matrices.emplace_back().m);
    }
  } else {
    kernel_matrix(run, c, w);
    matcpy(w, matrices.emplace_back().m);
  }

  nupage(run);
  put(run.prt(), "(5X,'Translation Search along Local Symmetry Axis --')");
  put(run.prt(),
      "(/,/,10X,'Local Symmetry Axis Angles : ',3F10.3,', Type : ',A,', Convention : ',A)",
      std::span<const float>(tf.tfang, 3), polar ? "Polar" : "Eulerian",
      polar ? at.polcnv : at.eulcnv);
  if (s.type == 2 && !operators)
    put(run.prt(),
        "(/,10X,'Translation Elements : ',F8.3,' Angs. ','Converted to Fractional : ',3F10.4)",
        tf.tfpar[0], std::span<const float>(s.t, 3));
  if (s.type == 3)
    put(run.prt(), "(/,10X,'Location for the first molecule ','(fractional) : ',3F10.4)",
        std::span<const float>(tf.tfpar, 3));
  put(run.prt(), "(/,/,10X,'Rotation (C) Matrix : ',3(2X,3F8.4))", elements(w));
  put(run.prt(), "(/,10X,'The size of the integration box is ',3I4)",
      std::span<const int>(run.slimtz.boxsiz, 3));
  put(run.prt(),
      "(/,10X,'Calculating a Scale Factor --',/,/,13X,'Average Intensity for A Crystal Data ',E12.3,/,13X,'Average Intensity for B Crystal Data ',E12.3,/,/,13X,'All Rotation Function Values will be ','pre-scaled by ',E15.6)",
      run.acryst.avgint, run.bcryst.avgint, run.acryst.rfscal);

  return tfunc(run, s, matrices);
}

}  // namespace zent

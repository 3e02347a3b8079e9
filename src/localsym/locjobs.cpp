#include "localsym/locjobs.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "crystal/cell.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"
#include "rotation/kernels.h"
#include "rotation/limits.h"

namespace zent {

namespace {

constexpr int kMaxSaved = 1000;  // orientations kept by the symmetry check
// Stands far above any real sum: an accepted element differs by at most rsmall, a sum of three
// sines and so at most 3, which limits nine squares to 81.
constexpr float kNoMatch = 9999.0f;
constexpr float kScoreFactor = 1000.0f;

// Wraps the array so that a matrix can be returned by value and stored in a vector.
struct M3 {
  float e[3][3];
};

M3 product(const M3& a, const M3& b) {
  M3 c;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += a.e[i][k] * b.e[k][j];
      c.e[i][j] = s;
    }
  return c;
}

M3 transposed(const float a[3][3]) {
  M3 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.e[i][j] = a[j][i];
  return t;
}

// M1 (g L g^T) M2: the conjugated operator in the fractional frames of the crystals.
void conjugated(const RunContext& run, const Mat3& g, const Mat3& l, Mat3& out) {
  const M3 gt = transposed(g);
  Mat3 t, u, v;
  matmpy(g, l, t);
  matmpy(t, gt.e, u);
  matmpy(run.miscel.bdeort, u, v);
  matmpy(v, run.miscel.aortho, out);
}

// R from three angles in the search angle type and convention.
void locasu_matrix(RunContext& run, float a1, float a2, float a3, Mat3& r) {
  const Angtyp& t = run.angtyp;
  const char type = t.santyp[0];
  // Must come before the convention is picked, since the choice below treats every type but E as
  // polar.
  if (type != 'E' && type != 'P')
    fatal(run, "(/,' LOCASU> *Fatal* ','Unknown Search Angle ',A,/,' PROGRAM ABORT')", t.santyp);
  const Text<3>& conv = type == 'E' ? t.eulcnv : t.polcnv;
  if (!build_rotation(type, conv.view(), a1, a2, a3, r))
    fatal(run, "(/,' LOCASU> *Fatal* ','Unknown ',A,' Angle Type ',A,/,' PROGRAM ABORT')",
          type == 'E' ? "Euler" : "Polar", conv);
}

struct Saved {
  float ang[3];
  float score;
};

// A difference of two angles, folded into [0, 180].
float angle_gap(float a, float b) {
  // For 350 and 10 the difference is 340, which folds to 20, so angles on either side of the 0/360
  // seam count as close.
  float d = std::fmod(std::fabs(a - b), 360.0f);
  if (d > 180.0f) d = 360.0f - d;
  return d;
}

// The best agreement of the conjugated operator W with the test set: the smallest sum
// of squared element differences between S_b W^T S_a^T and any V_l^T, over the triples
// whose every element agrees within rsmall; kNoMatch when none does.
float best_agreement(const M3& wt, const std::vector<M3>& sa_t, const std::vector<M3>& sa,
                     const std::vector<M3>& vt, float rsmall) {
  float best = kNoMatch;
  for (const M3& sat : sa_t) {
    // Does not depend on S_b, so it is formed once per S_a and reused through the inner loop.
    const M3 u = product(wt, sat);
    for (const M3& sb : sa) {
      const M3 x = product(sb, u);
      for (const M3& y : vt) {
        float sum = 0.0f;
        bool close = true;
        for (int i = 0; i < 3 && close; ++i)
          for (int j = 0; j < 3; ++j) {
            const float d = x.e[i][j] - y.e[i][j];
            // One element out of tolerance rejects the triple; the partial sum is then ignored
            // because close is false.
            if (std::fabs(d) > rsmall) {
              close = false;
              break;
            }
            sum += d * d;
          }
        if (close && sum < best) best = sum;
      }
    }
  }
  return best;
}

}  // namespace

void locasu(RunContext& run) {
  const Loksym& l = run.loksym;
  const int n = l.nlocal;
  if (n <= 1) return;
  // A self-rotation compares crystal A with itself.
  Celdim& cd = run.celdim;
  if (cd.cell[1][0] == 1.0f && cd.cell[0][0] != 1.0f) {
    for (int i = 0; i < 6; ++i) cd.cell[1][i] = cd.cell[0][i];
    gtcell(run, 2);
    gtomdm(run, 2);
  }

  // The test orientation's conjugated operators, V_l = M1 (T L_l T^T) M2, transposed, for
  // l = 2..n: the identity conjugates to itself and would match any orientation that
  // puts a local axis near a crystallographic operator.
  const float* test = l.tstang();
  Mat3 tm;
  locasu_matrix(run, test[0], test[1], test[2], tm);
  std::vector<M3> vt;
  for (int k = 2; k <= n; ++k) {
    Mat3 v;
    conjugated(run, tm, l.rotmat[k - 1], v);
    vt.push_back(transposed(v));
  }

  cklmts(run, 2);
  const Slimtz& s = run.slimtz;
  // The element tolerance follows the grid, half an increment of each angle, taken
  // from the completed limits (an angle left without limits holds no increment yet
  // before they are completed).
  const float rad = std::acos(-1.0f) / 180.0f;
  float rsmall = 0.0f;
  for (int a = 0; a < 3; ++a) rsmall += std::sin(0.5f * std::fabs(s.anginc[a]) * rad);

  // Crystal A's integer rotations and their transposes.
  const Spgcym& sg = run.spgcym;
  std::vector<M3> sa, sa_t;
  for (int a = 0; a < sg.nsym(1); ++a) {
    M3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.e[i][j] = static_cast<float>(sg.symr[0][a][i][j]);
    sa.push_back(r);
    sa_t.push_back(transposed(r.e));
  }

  // Each column of the grid (i, j) on its own thread, its matching orientations in the
  // order of k; the columns are then joined in the order of i and j, and the limit on
  // the saved orientations applies as one thread would meet it.
  const char type = run.angtyp.santyp[0];
  const std::string_view conv = type == 'E' ? run.angtyp.eulcnv.view() : run.angtyp.polcnv.view();
  const int ni = std::max(s.ngrid[0], 0), nj = std::max(s.ngrid[1], 0);
  std::vector<std::vector<Saved>> columns(static_cast<std::size_t>(ni) *
                                          static_cast<std::size_t>(nj));
  parallel_for(job_threads(run), columns.size(), [&](std::size_t c) {
    const int i = static_cast<int>(c / static_cast<std::size_t>(nj)) + 1;
    const int j = static_cast<int>(c % static_cast<std::size_t>(nj)) + 1;
    for (int k = 1; k <= s.ngrid[2]; ++k) {
      const float ang[3] = {s.angbeg[0] + static_cast<float>(i - 1) * s.anginc[0],
                            s.angbeg[1] + static_cast<float>(j - 1) * s.anginc[1],
                            s.angbeg[2] + static_cast<float>(k - 1) * s.anginc[2]};
      // The type and convention were checked on the test orientation.
      Mat3 r;
      build_rotation(type, conv, ang[0], ang[1], ang[2], r);
      float total = 0.0f;
      bool matched = true;
      for (int p = 2; p <= n && matched; ++p) {
        Mat3 w;
        conjugated(run, r, l.rotmat[p - 1], w);
        const float best = best_agreement(transposed(w), sa_t, sa, vt, rsmall);
        if (best > 9900.0f) matched = false;
        total += best;
      }
      if (matched)
        columns[c].push_back(
            {{ang[0], ang[1], ang[2]}, kScoreFactor * total / static_cast<float>(n - 1)});
    }
  });
  std::vector<Saved> saved;
  for (const std::vector<Saved>& column : columns)
    for (const Saved& m : column) {
      if (static_cast<int>(saved.size()) >= kMaxSaved)
        fatal(
            run,
            "(/,' LOCASU> *Fatal* ','Too many positions to save ',I4,/,' LOCASU> ','Search a smaller region or with larger increments (SLIM)',/,' PROGRAM ABORT')",
            kMaxSaved + 1);
      saved.push_back(m);
    }
  for (std::size_t p = 0; p < saved.size(); ++p)
    put(run.log(), "(I6,3F10.3,E12.3)", static_cast<int>(p + 1), saved[p].ang, saved[p].score);

  // Neighbouring grid points describe one orientation: keep the best of each cluster.
  std::vector<Saved> kept;
  for (const Saved& c : saved) {
    bool near = false;
    for (Saved& k : kept) {
      bool close = true;
      for (int a = 0; a < 3; ++a)
        close = close && angle_gap(c.ang[a], k.ang[a]) <= 2.0f * std::fabs(s.anginc[a]);
      if (!close) continue;
      near = true;
      if (c.score < k.score) k = c;
      break;
    }
    if (!near) kept.push_back(c);
  }

  nupage(run);
  put(run.prt(), "(5X,'Checking the Symmetry in the Locked Self Rotation ','Function --',/,/)");
  put(run.prt(), "(8X,'Test Angle : ',3F10.3,',  Angle Type : ',A,',  Convention : ',A)", test[0],
      test[1], test[2], type == 'E' ? "Euler" : "Polar",
      type == 'E' ? run.angtyp.eulcnv : run.angtyp.polcnv);
  put(run.prt(), "(/,8X,'Maximum matrix element difference allowed ',F12.8)", rsmall);
  LocaRecord& rec = run.results.loca.emplace();
  for (int a = 0; a < 3; ++a)
    rec.grid[static_cast<std::size_t>(a)] =
        GridAxis{s.angbeg[a], s.angend[a], s.anginc[a], s.ngrid[a]};
  rec.test = {test[0], test[1], test[2]};
  rec.tolerance = rsmall;
  for (const Saved& k : kept) rec.related.push_back({{k.ang[0], k.ang[1], k.ang[2]}, k.score});
  if (kept.empty()) {
    put(run.prt(), "(/,8X,'No related angles found')");
    return;
  }
  put(run.prt(), "(/,8X,'The Following Angles are related to the test ','angle',/,/)");
  for (std::size_t p = 0; p < kept.size(); ++p)
    put(run.prt(), "(10X,I6,3F10.3,E12.3)", static_cast<int>(p + 1), kept[p].ang, kept[p].score);
}

void locfit(RunContext& run) {
  const Loksym& l = run.loksym;
  if (l.nlocal <= 1) return;
  Miscel& mc = run.miscel;
  int k = static_cast<int>(mc.lfrang / mc.lfstep + 0.5f);
  if (k <= 1) return;
  if (k >= 11) {
    put(run.log(), "(' LOCFIT> *Warning* ','Too many search points - reset ','to 21')");
    k = 10;
  }
  mc.lfrang = static_cast<float>(k) * mc.lfstep;
  const float step = mc.lfstep;
  const std::string_view conv = run.angtyp.polcnv.view();
  if (conv != "XZK" && conv != "XYK")
    fatal(run,
          "(/,' LOCFIT> *Fatal* ','Unrecognized ',A,' angle convention : ',A,/,' PROGRAM ABORT')",
          "Polar", conv);
  std::vector<float> offsets;
  for (int j = -k; j <= k; ++j) offsets.push_back(static_cast<float>(j) * step);
  // Every table point of every operator, on the run's threads; the tables are then
  // listed in turn. A look-up beyond the storable indices stops the run where the
  // listing reaches it, after the rows before it, as when the points are done in order.
  const int side = 2 * k + 1;
  const auto per_operator = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  const auto nops = static_cast<std::size_t>(l.nlocal - 1);
  std::vector<float> values(nops * per_operator);
  std::vector<const char*> beyond(values.size(), nullptr);
  const KernelInput& in = run_kernels(run);
  parallel_for(job_threads(run), values.size(), [&](std::size_t q) {
    const std::size_t op = q / per_operator, at = q % per_operator;
    const int i = static_cast<int>(at) / side - k, j = static_cast<int>(at) % side - k;
    const float* polar = l.angles[op + 2];
    Mat3 r, f;
    build_rotation('P', conv, polar[0] + static_cast<float>(i) * step,
                   polar[1] + static_cast<float>(j) * step, polar[2], r);
    kernel_matrix(run, r, f);
    try {
      values[q] = rotfun(in, f);
    } catch (const IndexBeyondTable& e) {
      beyond[q] = e.name;
    }
  });
  std::vector<int> row;
  for (int s = 2; s <= l.nlocal; ++s) {
    const float phi = l.angles[s][0];
    const float psi = l.angles[s][1];
    const float kappa = l.angles[s][2];
    nupage(run);
    put(run.log(), "(' LOCFIT> ','Working on local symmetry operator # ',I2)", s);
    put(run.prt(), "(/,/,5X,'Local Symmetry Operation # ',I2,', with polar angles : ',3F10.3)", s,
        phi, psi, kappa);
    put(run.prt(), "(/,10X,'Search Limits in angle ',A,' : ',2F10.3)", "Phi", phi - mc.lfrang,
        phi + mc.lfrang);
    put(run.prt(), "(/,10X,'Search Limits in angle ',A,' : ',2F10.3)", "Psi", psi - mc.lfrang,
        psi + mc.lfrang);
    put(run.prt(),
        "(/,10X,'Search Increment is ',F10.3,/,/,10X,'The following map has Psi across and Phi down ','the page')",
        step);
    put(run.prt(), "(/,/,12X,5X,2X,21F5.2,/,/)", offsets);
    LocfOperator& rec = run.results.locf.emplace_back();
    rec.op = s;
    rec.polar = {phi, psi, kappa};
    rec.step = step;
    rec.offsets = offsets;
    std::size_t q = static_cast<std::size_t>(s - 2) * per_operator;
    for (int i = -k; i <= k; ++i) {
      row.clear();
      for (int j = -k; j <= k; ++j, ++q) {
        if (beyond[q]) index_beyond_table(run, IndexBeyondTable{beyond[q]});
        row.push_back(nint(static_cast<double>(values[q])));
      }
      put(run.prt(), "(12X,F5.2,2X,21I5)", static_cast<float>(i) * step, row);
      rec.values.push_back(row);
    }
  }
}

}  // namespace zent

/*
 * Evaluates how well two sets of phased terms overlap at the points of a three-axis grid and
 * stores the values in the search map. realrf takes the searched triple, sets up the kernel matrix
 * and deals the grid out to threads. A rotation search changes the matrix at every point, so
 * rsrf02 sums afresh; a centre search keeps it, so RsrfTerms stores the weighted box points once
 * and only changes phases. set_a_centre must run before value, which reads the sums it leaves.
 * Both routes use rotate_term and FineG.
 */
#include "refine/realrf.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "reflections/exptab.h"
#include "rotation/kernels.h"
#include "rotation/limits.h"
#include "rotation/search.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

// A large term of B carried into A's index space: h' = -h T, its nearest lattice point
// q (halves away from zero) and the node of the fine G grid for the fraction q - h'.
struct Rotated {
  float hp[3];
  int q[3];
  // One-based node for the box point j = 0; point j lies 10 j nodes further on, as nodes are 0.1
  // index units apart.
  int d[3];
};

Rotated rotate_term(const BigTerm& b, const Mat3& t, const Geegee& g) {
  Rotated r{};
  for (int c = 0; c < 3; ++c) {
    r.hp[c] = -(static_cast<float>(b.h) * t[0][c] + static_cast<float>(b.k) * t[1][c] +
                static_cast<float>(b.l) * t[2][c]);
    r.q[c] = nint(static_cast<double>(r.hp[c]));
    // Adding 1.5 before the truncation rounds to the nearest node and makes it one-based: 0.52
    // from the grid origin gives 5.2 + 1.5 = 6.7, node 6, which stands for 0.5.
    r.d[c] = static_cast<int>((static_cast<float>(r.q[c]) - r.hp[c] - g.gorign[c]) / 0.1f + 1.5f);
  }
  return r;
}

// G at the fine-grid node nearest to the offset of box point j; a node off the
// tabulated grid (or no table) gives 0.
struct FineG {
  const Geegee& g;
  int top[3];
  FineG(const RunContext& run) : g(run.geegee) {
    for (int c = 0; c < 3; ++c) top[c] = 10 * run.slimtz.boxsiz[c] + 1;
  }
  float at(const int d[3], int j1, int j2, int j3) const {
    const int n[3] = {10 * j1 + d[0], 10 * j2 + d[1], 10 * j3 + d[2]};
    // With a box of 3, top is 31; a start node of 10 puts j = -1 at node 0, just off the grid, and
    // the weight is 0.
    for (int c = 0; c < 3; ++c)
      if (n[c] < 1 || n[c] > top[c] || n[c] > kGgridN) return 0.0f;
    if (g.ggrid.empty()) return 0.0f;
    return g.ggrid_at(n[0], n[1], n[2]);
  }
};

std::size_t term_count(const RunContext& run) {
  // A negative nbig counts as no terms, and a count beyond the stored list is cut to its length.
  return std::min(static_cast<std::size_t>(std::max(run.bcryst.nbig, 0)), run.memory.bigb.size());
}

// The rotation of the angles v and its kernel matrix, cleaned.
void kernel_of(RunContext& run, const float v[3], Mat3& t) {
  Mat3 r;
  search_rotation(run, "REALRF", v[0], v[1], v[2], r);
  kernel_matrix(run, r, t);
}

}  // namespace

float rsrf02(const RunContext& run, const Mat3& t, const float ca[3], const float cb[3]) {
  float a[3], b[3];
  int m[3];
  for (int c = 0; c < 3; ++c) {
    a[c] = 360.0f * ca[c];
    b[c] = 360.0f * cb[c];
    // Integer half-width: a box of 3 gives offsets -1 to 1, a box of 4 gives -2 to 2.
    m[c] = run.slimtz.boxsiz[c] / 2;
  }
  const float pi = static_cast<float>(std::acos(-1.0));
  const float rho = pi / 180.0f;
  const FineG fine(run);
  float v = 0.0f;
  const std::size_t nbig = term_count(run);
  for (std::size_t n = 0; n < nbig; ++n) {
    const BigTerm& bt = run.memory.bigb[n];
    const Rotated r = rotate_term(bt, t, run.geegee);
    float sc = 0.0f, ss = 0.0f;
    for (int j1 = -m[0]; j1 <= m[0]; ++j1)
      for (int j2 = -m[1]; j2 <= m[1]; ++j2)
        for (int j3 = -m[2]; j3 <= m[2]; ++j3) {
          const int p[3] = {r.q[0] + j1, r.q[1] + j2, r.q[2] + j3};
          float ia = 0.0f, pha = 0.0f;
          ckchkl(run, p[0], p[1], p[2], ia, pha);
          if (ia == 0.0f) continue;
          const float w = ia * fine.at(r.d, j1, j2, j3);
          const float theta =
              (pha - (static_cast<float>(p[0]) * a[0] + static_cast<float>(p[1]) * a[1] +
                      static_cast<float>(p[2]) * a[2])) *
              rho;
          sc += w * static_cast<float>(std::cos(static_cast<double>(theta)));
          ss += w * static_cast<float>(std::sin(static_cast<double>(theta)));
        }
    const float s2 = sc * sc + ss * ss;
    // The negated test drops a NaN sum along with a weak one. The limit is on the square, so
    // magnitudes up to 0.1 are cut.
    if (!(s2 > 0.01f)) continue;
    const float s = static_cast<float>(std::sqrt(static_cast<double>(s2)));
    // The sum becomes a magnitude and a phase in degrees: sc = 3 and ss = 4 give s = 5 and 53.1
    // degrees, to which B's phase about its own centre is added.
    const float psi =
        static_cast<float>(std::atan2(static_cast<double>(ss), static_cast<double>(sc))) / rho +
        bt.phi -
        (static_cast<float>(bt.h) * b[0] + static_cast<float>(bt.k) * b[1] +
         static_cast<float>(bt.l) * b[2]);
    v += bt.f * s * static_cast<float>(std::cos(static_cast<double>(psi * rho)));
  }
  return v;
}

// Keeps A's values already weighted by G but without the phase of any centre. The sums start at 0,
// so value returns 0 until set_a_centre has been called.
RsrfTerms::RsrfTerms(const RunContext& run, const Mat3& t) {
  for (int c = 0; c < 3; ++c) m_[c] = run.slimtz.boxsiz[c] / 2;
  const int w1 = 2 * m_[0] + 1, w2 = 2 * m_[1] + 1;
  const FineG fine(run);
  const double rad = std::numbers::pi / 180.0;
  const std::size_t nbig = term_count(run);
  terms_.reserve(nbig);
  for (std::size_t n = 0; n < nbig; ++n) {
    const BigTerm& bt = run.memory.bigb[n];
    const Rotated r = rotate_term(bt, t, run.geegee);
    Term term{{bt.h, bt.k, bt.l},
              {r.q[0], r.q[1], r.q[2]},
              bt.f,
              static_cast<float>(static_cast<double>(bt.phi) * rad),
              static_cast<int>(pts_.size()),
              0,
              0.0,
              0.0};
    for (int j1 = -m_[0]; j1 <= m_[0]; ++j1)
      for (int j2 = -m_[1]; j2 <= m_[1]; ++j2)
        for (int j3 = -m_[2]; j3 <= m_[2]; ++j3) {
          float ia = 0.0f, pha = 0.0f;
          ckchkl(run, r.q[0] + j1, r.q[1] + j2, r.q[2] + j3, ia, pha);
          if (ia == 0.0f) continue;
          const double w = static_cast<double>(ia * fine.at(r.d, j1, j2, j3));
          const double ph = static_cast<double>(pha) * rad;
          // The first axis runs fastest, and the table in set_a_centre must use the same order.
          // With half-widths of 1 the middle of the box gets 1 + 3 * (1 + 3 * 1) = 13.
          const int j = (j1 + m_[0]) + w1 * ((j2 + m_[1]) + w2 * (j3 + m_[2]));
          pts_.push_back(Point{j, w * std::cos(ph), w * std::sin(ph)});
        }
    term.last = static_cast<int>(pts_.size());
    // A term whose box holds no data is not kept, as its sum would be 0 for any centre.
    if (term.last > term.first) terms_.push_back(term);
  }
}

// Builds one phase table for the box, shared by the terms, and sums each term's points against it.
// The points stay unchanged, so a later call simply replaces the sums.
void RsrfTerms::set_a_centre(const float ca[3]) {
  const double twopi = 2.0 * std::numbers::pi;
  // exp(-2 pi i j.c) for every box offset j, a product of one factor per axis.
  const int w[3] = {2 * m_[0] + 1, 2 * m_[1] + 1, 2 * m_[2] + 1};
  // A 3 x 3 x 3 box needs 9 cosine and sine pairs, not 27. The arrays have room for half-widths up
  // to kMaxBox.
  double er[3][2 * kMaxBox + 1], ei[3][2 * kMaxBox + 1];
  for (int c = 0; c < 3; ++c)
    for (int j = -m_[c]; j <= m_[c]; ++j) {
      const double a = -twopi * j * static_cast<double>(ca[c]);
      er[c][j + m_[c]] = std::cos(a);
      ei[c][j + m_[c]] = std::sin(a);
    }
  std::vector<double> pr(static_cast<std::size_t>(w[0] * w[1] * w[2]));
  std::vector<double> pi(pr.size());
  for (int j3 = 0; j3 < w[2]; ++j3)
    for (int j2 = 0; j2 < w[1]; ++j2) {
      const double r23 = er[1][j2] * er[2][j3] - ei[1][j2] * ei[2][j3];
      const double i23 = er[1][j2] * ei[2][j3] + ei[1][j2] * er[2][j3];
      for (int j1 = 0; j1 < w[0]; ++j1) {
        const auto j = static_cast<std::size_t>(j1 + w[0] * (j2 + w[1] * j3));
        pr[j] = er[0][j1] * r23 - ei[0][j1] * i23;
        pi[j] = er[0][j1] * i23 + ei[0][j1] * r23;
      }
    }
  for (Term& t : terms_) {
    double sr = 0.0, si = 0.0;
    for (int k = t.first; k < t.last; ++k) {
      const Point& p = pts_[static_cast<std::size_t>(k)];
      const auto j = static_cast<std::size_t>(p.j);
      sr += p.ar * pr[j] - p.ai * pi[j];
      si += p.ar * pi[j] + p.ai * pr[j];
    }
    // The table covers only the offset j of p = q + j; the phase of q is common to the box and is
    // applied once to the finished sum.
    const double a =
        -twopi * (t.q[0] * static_cast<double>(ca[0]) + t.q[1] * static_cast<double>(ca[1]) +
                  t.q[2] * static_cast<double>(ca[2]));
    const double c = std::cos(a), s = std::sin(a);
    t.sr = sr * c - si * s;
    t.si = sr * s + si * c;
    // Turning by the phase of q keeps the magnitude, so the cut can come last. Two zeros are the
    // mark by which value skips the term.
    if (!(t.sr * t.sr + t.si * t.si > 0.01)) t.sr = t.si = 0.0;
  }
}

float RsrfTerms::value(const float cb[3]) const {
  const double twopi = 2.0 * std::numbers::pi;
  double v = 0.0;
  for (const Term& t : terms_) {
    if (t.sr == 0.0 && t.si == 0.0) continue;
    const double beta = static_cast<double>(t.phib) - twopi * (t.h[0] * static_cast<double>(cb[0]) +
                                                               t.h[1] * static_cast<double>(cb[1]) +
                                                               t.h[2] * static_cast<double>(cb[2]));
    // Real part of (sr + i si) exp(i beta), which needs no arctangent as in rsrf02.
    v += static_cast<double>(t.ib) * (t.sr * std::cos(beta) - t.si * std::sin(beta));
  }
  return static_cast<float>(v);
}

void realrf(RunContext& run) {
  Miscel& m = run.miscel;
  const int option = m.nrsrf;
  if (option < 1 || option > 3) return;
  const Cntrol& c = run.cntrol;
  if (!c.laobs && !run.fitfit.afitfg)
    fatal(
        run,
        "(/,' REALRF> *Fatal* ','No reflection file has been ','specified for Crystal ',A,/,' PROGRAM ABORT')",
        "A");
  if (c.lcros && !c.lbobs && !run.fitfit.bfitfg)
    fatal(
        run,
        "(/,' REALRF> *Fatal* ','No reflection file has been ','specified for Crystal ',A,/,' PROGRAM ABORT')",
        "B");

  // The matrix of the R triple, before the grid is reported.
  Mat3 t;
  kernel_of(run, m.rsrfpr[0], t);
  float ca[3], cb[3];
  for (int k = 0; k < 3; ++k) {
    ca[k] = m.rsrfpr[1][k];
    cb[k] = m.rsrfpr[2][k];
  }
  cklmts(run, 1);

  const Slimtz& s = run.slimtz;
  std::vector<float>& map = search_map(run);
  // With a centre searched the matrix serves every point: the box sums are read once.
  std::optional<RsrfTerms> terms;
  if (option > 1) terms.emplace(run, t);
  // The A centre is fixed here, so its sums are formed once; value changes no member, and the
  // threads can share this object.
  if (option == 3) terms->set_a_centre(ca);

  const double total = static_cast<double>(grid_points(run));
  // A tenth of the grid, rounded, and at least 1: 125 points give 13, 5 points give 1.
  const long long period = std::max(1LL, static_cast<long long>(total / 10.0 + 0.5));
  if (option == 1) {
    // The angle type is checked once, by the run's own thread.
    float v[3];
    const int first[3] = {1, 1, 1};
    for (int a = 0; a < 3; ++a) v[a] = m.rsrfpr[0][a] + grid_angle(s, a, first[a]);
    kernel_of(run, v, t);
  }
  // Every point on its own: the threads take the planes of angle 1 in turn, each with its
  // own copy of the box sums where a new A centre changes them.
  const int threads = std::min(job_threads(run), std::max(s.ngrid[0], 1));
  parallel_for(threads, static_cast<std::size_t>(threads), [&](std::size_t tid) {
    std::optional<RsrfTerms> mine;
    if (option == 2) mine = *terms;
    Mat3 tt;
    // With 3 tasks and 7 planes, task 0 takes 1, 4, 7, task 1 takes 2, 5 and task 2 takes 3, 6.
    // Each grid point is computed by one task, so the map is written without a lock.
    for (int i = static_cast<int>(tid) + 1; i <= s.ngrid[0]; i += threads)
      for (int j = 1; j <= s.ngrid[1]; ++j)
        for (int k = 1; k <= s.ngrid[2]; ++k) {
          const int idx[3] = {i, j, k};
          float v[3];
          // option - 1 picks the searched triple: 0 the angles, 1 the centre in A, 2 the centre in
          // B.
          for (int a = 0; a < 3; ++a) v[a] = m.rsrfpr[option - 1][a] + grid_angle(s, a, idx[a]);
          float value = 0.0f;
          if (option == 1) {
            Mat3 r;
            build_rotation(
                run.angtyp.santyp[0],
                (run.angtyp.santyp[0] == 'E' ? run.angtyp.eulcnv : run.angtyp.polcnv).view(), v[0],
                v[1], v[2], r);
            kernel_matrix(run, r, tt);
            value = rsrf02(run, tt, ca, cb);
          } else if (option == 2) {
            mine->set_a_centre(v);
            value = mine->value(cb);
          } else {
            value = terms->value(v);
          }
          map[grid_offset(s, i, j, k)] = value;
        }
  });
  const long long points = grid_points(run);
  // Written after the parallel loop, so the lines come in order whatever the thread count. With
  // 125 points the last count is 117, reported as 93.6%.
  for (long long count = period; count <= points; count += period)
    put(run.log(), "(' REALRF> ','Completed ',F5.1,'% of the search.')",
        static_cast<float>(100.0 * static_cast<double>(count) / total));
}

}  // namespace zent

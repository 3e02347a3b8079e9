#include "results/fitpks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "geometry/matrix.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "results/peak_table.h"
#include "results/peaksym.h"
#include "results/pksear.h"
#include "rotation/chekin.h"
#include "rotation/kernels.h"
#include "rotation/search.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

constexpr int kMaxCycles = 10;  // moves at one step size

// The function values around the current angles, by offsets -1, 0, +1 of the three
// search angles; kNotComputed marks a value still to be computed.
struct Cache {
  float v[3][3][3];
  void clear() {
    for (auto& a : v)
      for (auto& b : a)
        for (float& x : b) x = kNotComputed;
  }
  static bool computed(float x) { return x <= kOpenLimit; }
  float& at(int o1, int o2, int o3) { return v[o1 + 1][o2 + 1][o3 + 1]; }
  float& centre() { return at(0, 0, 0); }
  // Keeps the values that stay inside the block after a move by d.
  void shift(const int d[3]) {
    Cache old = *this;
    clear();
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b)
        for (int c = -1; c <= 1; ++c) {
          const int a0 = a + d[0], b0 = b + d[1], c0 = c + d[2];
          if (a0 >= -1 && a0 <= 1 && b0 >= -1 && b0 <= 1 && c0 >= -1 && c0 <= 1)
            at(a, b, c) = old.at(a0, b0, c0);
        }
  }
};

// The slow function at a rotation R of the search (before the scale of the fitting) from
// the kernels' input alone, for the threads: a look-up beyond the storable indices is
// thrown. Ordinary, with crystal C's factor when it takes part, or locked, averaged over
// the local-symmetry operators from the first one to use (in a self-rotation search the
// identity and the crystallographic combined rotations are left out).
float shared_slow_value(RunContext& run, const KernelInput& in, const Mat3& r) {
  Mat3 m;
  if (run.loksym.nlocal <= 1) {
    kernel_matrix(run, r, m);
    float v = rotfun(in, m);
    if (run.ccryst.nbtoc > 0) {
      const float cv = gtcsum(in, r);
      v = (v < 0.0f && cv < 0.0f) ? -(v * cv) : v * cv;
    }
    return v;
  }
  return locked_value(run, r, false, [&](const Mat3& g, bool&) {
    Mat3 gm;
    kernel_matrix(run, g, gm);
    return rotfun(in, gm);
  });
}

// The same for the run's own thread, a look-up beyond the table stopping the run.
float slow_value(RunContext& run, const Mat3& r) {
  try {
    return shared_slow_value(run, run_kernels(run), r);
  } catch (const IndexBeyondTable& e) {
    index_beyond_table(run, e);
  }
}

// The value at search angles a, on the scale of the fitting.
float fitted_value(RunContext& run, const float a[3]) {
  Mat3 r;
  search_matrix(run, a, r);
  apply_prerotation(run, r);
  return slow_value(run, r) * run.acryst.fitscl;
}

// Data for the fitting: crystal A again, the large terms with the fitting cut-off, and
// the tables of the slow function.
void reread_data(RunContext& run) {
  set_stage(run, "PKFI");
  Cntrol& c = run.cntrol;
  c.lfast = 0;
  fobsin(run, 1);
  // A self search's B is A; after a map read no search has made it so yet.
  if (!c.lcros && c.lmapin) copy_a_to_b(run);
  if (!c.lcros)
    gtnbig(run, 2, run.svpeak.fitcut);
  else
    bobsin(run, run.svpeak.fitcut);
  if (run.ccryst.nbtoc > 0) cobsin(run);
  if (c.lorig) rmorgn(run, 1);
  chekin(run, 3);
}

void write_header(RunContext& run, int m) {
  nupage(run);
  put(run.prt(),
      "(5X,'Fine searches around peaks with the slow ','rotation function --',/,/,10X,'The large-term ','cut-off is ',F5.2,/)",
      run.svpeak.fitcut);
  put(run.prt(),
      "(5X,'Listing of the fitted angles of the top ',I4,' peaks --',/,/,10X,'No.',12X,' Old Angles ',16X,'S A N G L E',19X,'O A N G L E',12X,'Old Ht.',3X,' New Ht. ')",
      m);
  put(run.log(), "(' FITPKS> ','Fine searches around the top ',I3,' peaks')", m);
  put_angle_heading(run, "(53X,'(',A,', ',A,')',18X,'(',A,', ',A,')')",
                    "(49X,A,5X,A,5X,A,8X,A,5X,A,5X,A,/)");
}

// The search angles of the exact rotation of a crystallographic peak: the grid angles
// when the grid point is that rotation, else the angles extracted from it.
void exact_angles(RunContext& run, const float grid[3], const Rotation& exact, float a[3]) {
  Mat3 r;
  search_matrix(run, grid, r);
  float worst = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) worst = std::max(worst, std::fabs(r[i][j] - exact.m[i][j]));
  std::copy(grid, grid + 3, a);
  if (worst <= 1.0e-4f) return;
  float e[3] = {-1000.0f, 0.0f, 0.0f};
  if (extract_angles(run.angtyp.santyp[0], search_convention(run.angtyp).view(), exact.m, e))
    std::copy(e, e + 3, a);
}

// The peaks PKFI takes in list order: the first `nfit` that are no crystallographic
// rotation, and the crystallographic ones among them, each marked.
std::vector<bool> crystallographic_peaks(RunContext& run, const PeakSymmetry& sym,
                                         std::vector<Rotation>& exact) {
  const Svpeak& pk = run.svpeak;
  std::vector<bool> cryst;
  int fine = 0;
  for (int n = 1; n <= pk.npeak && fine < pk.nfit; ++n) {
    int i, j, k;
    peak_indices(run, pk.ipeak(n), i, j, k);
    float g[3];
    grid_angles(run.slimtz, i, j, k, g);
    Rotation r, e;
    search_matrix(run, g, r.m);
    const bool c = sym.crystallographic(r, &e);
    cryst.push_back(c);
    exact.push_back(e);
    if (!c) ++fine;
  }
  return cryst;
}

std::string peak_numbers(const std::vector<int>& n) {
  std::string s;
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (i > 0) s += i + 1 == n.size() ? " and " : ", ";
    s += std::to_string(n[i]);
  }
  return s;
}

}  // namespace

void fitpks(RunContext& run) {
  Svpeak& pk = run.svpeak;
  pk.nfitted = 0;
  if (pk.npeak == 0 || map_kind(run) != MapKind::kRotation) return;
  // The fitting uses the slow function whatever the search used; the run's own choice
  // (the results file's method, the jobs that follow) comes back afterwards.
  struct KeepFast {
    RunContext& run;
    int lfast;
    ~KeepFast() { run.cntrol.lfast = lfast; }
  } keep{run, run.cntrol.lfast};
  reread_data(run);
  // In a self-rotation search a peak at a rotation of the crystal's symmetry (the
  // identity included) is exact by symmetry: the function there is the function at the
  // identity. It is listed at that rotation without a fine search, and the count of
  // PKFI goes to the other peaks.
  const PeakSymmetry sym(run);
  std::vector<Rotation> exact;
  const std::vector<bool> cryst = crystallographic_peaks(run, sym, exact);
  const int m = static_cast<int>(cryst.size());
  write_header(run, m);
  run.acryst.fitscl = 1.0f;
  const bool cross = run.cntrol.lcros != 0;
  const Slimtz& s = run.slimtz;
  // Along an angle with a single grid point only offset 0 is used.
  int reach[3];
  for (int a = 0; a < 3; ++a) reach[a] = s.ngrid[a] > 1 ? 1 : 0;

  std::vector<PeakRow> table;
  std::vector<int> exact_peaks;
  int fine = 0;
  for (int n = 1; n <= m; ++n) {
    int idx[3];
    peak_indices(run, pk.ipeak(n), idx[0], idx[1], idx[2]);
    float grid[3];
    grid_angles(s, idx[0], idx[1], idx[2], grid);
    float a[3] = {grid[0], grid[1], grid[2]};
    float old_height = 0.0f;
    float new_height = 0.0f;
    if (cryst[static_cast<std::size_t>(n - 1)]) {
      exact_angles(run, grid, exact[static_cast<std::size_t>(n - 1)], a);
      old_height = fitted_value(run, grid);
      new_height = fitted_value(run, a);
      exact_peaks.push_back(n);
    } else {
      ++fine;
      float step = 1.0f;
      int cycle = 0;
      Cache cache;
      cache.clear();
      bool stop = false;
      for (;;) {
        if (++cycle > kMaxCycles) {
          put(run.log(),
              "(' FITPKS> *Warning* ','Too many cycles for peak ','number ',I3,', skipping search')",
              n);
          break;
        }
        // The points of the cube not known yet, each on its own: the first by the run's
        // own thread (which checks the angle type), the others shared out.
        std::vector<std::array<int, 3>> todo;
        for (int o1 = -reach[0]; o1 <= reach[0]; ++o1)
          for (int o2 = -reach[1]; o2 <= reach[1]; ++o2)
            for (int o3 = -reach[2]; o3 <= reach[2]; ++o3)
              if (!Cache::computed(cache.at(o1, o2, o3))) todo.push_back({o1, o2, o3});
        auto angles_at = [&](const std::array<int, 3>& o, float t[3]) {
          for (int q = 0; q < 3; ++q)
            t[q] = a[q] + static_cast<float>(o[static_cast<std::size_t>(q)]) * step;
        };
        if (!todo.empty()) {
          float t[3];
          angles_at(todo[0], t);
          cache.at(todo[0][0], todo[0][1], todo[0][2]) = fitted_value(run, t);
          const KernelInput& in = run_kernels(run);
          const float scale = run.acryst.fitscl;
          std::vector<float> vals(todo.size());
          try {
            parallel_for(job_threads(run), todo.size() - 1, [&](std::size_t q) {
              float tq[3];
              angles_at(todo[q + 1], tq);
              Mat3 r;
              search_matrix(run, tq, r);
              apply_prerotation(run, r);
              vals[q + 1] = shared_slow_value(run, in, r) * scale;
            });
          } catch (const IndexBeyondTable& e) {
            index_beyond_table(run, e);
          }
          for (std::size_t q = 1; q < todo.size(); ++q)
            cache.at(todo[q][0], todo[q][1], todo[q][2]) = vals[q];
        }
        const bool first = cycle == 1 && step == 1.0f;
        if (first && fine == 1 && cross) {
          // A cross-rotation function has no scale of its own: the recomputed top peak
          // is brought to 1000.
          const float k = cache.centre();
          if (!(k > 0.0f)) {
            put(run.log(),
                "(' FITPKS> *Warning* ','Rotation function value is ','less than 0',/,' FITPKS> ','Peak fitting will ','not be done')");
            run.cntrol.lpkfit = 0;
            stop = true;
            break;
          }
          run.acryst.fitscl = 1000.0f / k;
          for (auto& p : cache.v)
            for (auto& q : p)
              for (float& x : q)
                if (Cache::computed(x)) x *= run.acryst.fitscl;
        }
        if (first) old_height = cache.centre();
        // The highest value; the first of equal ones in the order o1, o2, o3, except
        // that the centre keeps its place against an equal neighbour: where the angles
        // are degenerate (psi = 0 in polar angles, theta2 = 0 in Eulerian ones) the
        // neighbours along phi are the same rotation, and a move to them would wander
        // without end.
        int d[3] = {0, 0, 0};
        float best = cache.centre();
        for (int o1 = -1; o1 <= 1; ++o1)
          for (int o2 = -1; o2 <= 1; ++o2)
            for (int o3 = -1; o3 <= 1; ++o3) {
              const float v = cache.at(o1, o2, o3);
              if (!Cache::computed(v) || !(v > best)) continue;
              best = v;
              d[0] = o1, d[1] = o2, d[2] = o3;
            }
        if (d[0] != 0 || d[1] != 0 || d[2] != 0) {
          for (int q = 0; q < 3; ++q) a[q] += static_cast<float>(d[q]) * step;
          cache.shift(d);
          continue;
        }
        if (step != 1.0f) break;  // converged at 0.5 degree
        step = 0.5f;
        cycle = 0;
        const float centre = cache.centre();
        cache.clear();
        cache.centre() = centre;
      }
      if (stop) return;
      new_height = cache.centre();
    }

    Mat3 r;
    search_matrix(run, a, r);
    float o[3];
    o[0] = -1000.0f;
    output_angles(run, r, o);
    std::copy(a, a + 3, pk.fitang[n - 1]);
    pk.nfitted = n;
    put(run.prt(), "(10X,I3,3X,3F9.3,3X,3F9.3,3X,3F9.3,3X,F7.2,3X,F7.2)", n,
        std::span<const float>(grid, 3), std::span<const float>(a, 3), std::span<const float>(o, 3),
        old_height, new_height);
    table.push_back(PeakRow{"fitted",
                            n,
                            std::array<int, 3>{idx[0], idx[1], idx[2]},
                            {a[0], a[1], a[2]},
                            std::array<float, 3>{o[0], o[1], o[2]},
                            new_height,
                            {},
                            old_height,
                            std::array<float, 3>{grid[0], grid[1], grid[2]}});
  }
  if (!exact_peaks.empty()) {
    const std::string which =
        exact_peaks.size() == 1
            ? "Peak " + peak_numbers(exact_peaks) + " is a crystallographic rotation,"
            : "Peaks " + peak_numbers(exact_peaks) + " are crystallographic rotations,";
    put(run.prt(),
        "(/,10X,A,' exact by symmetry:',/,10X,'listed at the rotation of the symmetry without a fine search; the ',I3,' fine searches of PKFI go to the other peaks')",
        which, fine);
  }
  mark_peaks(run, table, false);
  write_peak_table(run, table);
}

}  // namespace zent

#include "rotation/search.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/messages.h"
#include "driver/core/numeric.h"
#include "driver/core/threads.h"
#include "geometry/matrix.h"
#include "rotation/kernels.h"
#include "rotation/limits.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

// The same dimensions as the fixed grid of current_grid, for looking up the stored copy.
constexpr int kFixedGrid[3] = {kOrfN1, kOrfN2, kOrfN3};

// The grid being searched: the user's grid, or the fixed Eulerian grid of the
// interpolated locked function.
struct Grid {
  int n[3];
  bool fixed;
  // The first factor is widened before multiplying, so the product is formed in 64 bits.
  long long total() const { return static_cast<long long>(n[0]) * n[1] * n[2]; }
  std::size_t offset(int i, int j, int k) const { return grid_offset(n, i, j, k); }
};

Grid user_grid(const RunContext& run) {
  return Grid{{run.slimtz.ngrid[0], run.slimtz.ngrid[1], run.slimtz.ngrid[2]}, false};
}

// The answer depends on the settings alone, so it remains the fixed grid even after that grid is
// finished; orflrf therefore asks for user_grid directly.
Grid current_grid(const RunContext& run) {
  if (run.loksym.nlocal > 0 && run.cntrol.lloci) return Grid{{kOrfN1, kOrfN2, kOrfN3}, true};
  return user_grid(run);
}

// The rotation of grid point (i, j, k).
void point_rotation(RunContext& run, const Grid& g, const char* who, int i, int j, int k, Mat3& r) {
  // Indices start at 1, so point 1 lies at angle 0. The fixed grid is Eulerian whatever the user's
  // angle type, and no pre-rotation is applied to it.
  if (g.fixed) {
    float t1 = static_cast<float>(i - 1) * kOrfStep13;
    float t2 = static_cast<float>(j - 1) * kOrfStep2;
    float t3 = static_cast<float>(k - 1) * kOrfStep13;
    euler1(Rot::kBuild, t1, t2, t3, r);
    return;
  }
  // Each angle is computed from its index and not by adding up steps, so rounding errors do not
  // grow along the grid.
  const Slimtz& s = run.slimtz;
  search_rotation(run, who, s.angbeg[0] + static_cast<float>(i - 1) * s.anginc[0],
                  s.angbeg[1] + static_cast<float>(j - 1) * s.anginc[1],
                  s.angbeg[2] + static_cast<float>(k - 1) * s.anginc[2], r);
  apply_prerotation(run, r);
}

// The ordinary value of a rotation from the kernels' input alone, for the threads: a
// look-up beyond the storable indices is thrown (IndexBeyondTable), and the run's thread
// stops the run.
float shared_value(const RunContext& run, const KernelInput& in, const Mat3& r) {
  Mat3 m;
  kernel_matrix(run, r, m);
  return rotfun(in, m);
}

// Runs parallel_for and turns a kernel's look-up beyond the table into the run's stop.
template <class F>
void shared_points(RunContext& run, std::size_t count, F&& f) {
  try {
    parallel_for(job_threads(run), count, f);
  } catch (const IndexBeyondTable& e) {
    index_beyond_table(run, e);
  }
}

// The reach of the neighbourhood exclusion along each angle of the grid: one grid
// step, or none along an angle whose step is larger than 10 degrees. A point so far
// away in that angle cannot belong to the same peak: with kappa sections 30 degrees
// apart, a low value at kappa = 150 says nothing about the twofold at kappa = 180.
struct Reach {
  int r[3] = {1, 1, 1};
};

Reach exclusion_reach(const RunContext& run, const Grid& g) {
  // A step of exactly 10 degrees still reaches its neighbours.
  Reach reach;
  if (g.fixed) return reach;  // the fixed grid's steps are 2.8125 and 3 degrees
  for (int a = 0; a < 3; ++a)
    if (std::fabs(run.slimtz.anginc[a]) > 10.0f) reach.r[a] = 0;
  return reach;
}

// Excludes every open point of the block around (i, j, k) inside the grid, 3 x 3 x 3
// but for the angles the reach cuts down to the point's own index; returns how many
// were excluded.
long exclude_block(std::vector<float>& map, const Grid& g, const Reach& reach, int i, int j,
                   int k) {
  long n = 0;
  const int* r = reach.r;
  for (int c = std::max(1, k - r[2]); c <= std::min(g.n[2], k + r[2]); ++c)
    for (int b = std::max(1, j - r[1]); b <= std::min(g.n[1], j + r[1]); ++b)
      for (int a = std::max(1, i - r[0]); a <= std::min(g.n[0], i + r[0]); ++a) {
        float& v = map[g.offset(a, b, c)];
        // Points that already hold a value or a mark are below the limit: they are neither
        // overwritten nor counted again. The centre is closed too if it is open, so callers write
        // its value after this call.
        if (v >= kOpenLimit) {
          v = kNoValue;
          ++n;
        }
      }
  return n;
}

// The fatal messages of a routine without a search angle type of its own.
[[noreturn]] void unknown_type(RunContext& run, const std::string& who, const std::string& what) {
  // Pads the name to six columns for the message. The comparison comes first because the size is
  // unsigned and 6 minus a longer length would wrap to a huge count.
  const std::string pad = who + std::string(who.size() < 6 ? 6 - who.size() : 0, ' ');
  std::string layout = "(/,' " + pad + "> *Fatal* ','Unknown search angle ',A,/,' PROGRAM ABORT')";
  fatal(run, layout, what);
}

}  // namespace

void search_rotation(RunContext& run, const char* who, float a1, float a2, float a3, Mat3& r) {
  const Angtyp& t = run.angtyp;
  const std::string name(who);
  const std::string pad = name + std::string(name.size() < 6 ? 6 - name.size() : 0, ' ');
  const char type = t.santyp[0];
  // The type is checked before the convention is picked, since the next line would take anything
  // but E as polar.
  if (type != 'E' && type != 'P') unknown_type(run, name, std::string(t.santyp.view()));
  const Text<3>& conv = type == 'E' ? t.eulcnv : t.polcnv;
  if (!build_rotation(type, conv.view(), a1, a2, a3, r))
    fatal(run, "(/,' " + pad + "> *Fatal* ','Unknown ',A,' angle type ',A,/,' PROGRAM ABORT')",
          type == 'E' ? "Euler" : "Polar", conv);
}

void apply_prerotation(const RunContext& run, Mat3& r) {
  // The pre-rotation multiplies from the right and so acts first. The product goes through t
  // because r is one of its factors.
  if (!run.cntrol.lprer) return;
  Mat3 t;
  matmpy(r, run.proret.prmat, t);
  matcpy(t, r);
}

float rangen(RunContext& run, int& seed) {
  constexpr int m = 714025, a = 1366, c = 150889;
  Slimtz& s = run.slimtz;
  // A negative seed fills the table and must come first; the seed is then zero or positive, so
  // later calls only draw. The largest product, 1366 x 714024 + 150889, is about 9.8e8 and fits in
  // 32 bits.
  if (seed < 0) {
    seed = (c - seed) % m;
    for (int& e : s.rantab) {
      seed = (a * seed + c) % m;
      e = seed;
    }
    seed = (a * seed + c) % m;
    s.rany = seed;
  }
  // The previous output chooses the slot. It is below m, so 97 x rany / m runs from 0 to 96 and j
  // from 1 to 97.
  const int j = 1 + (97 * s.rany) / m;
  if (j < 1 || j > 97)
    fatal(run, "(' RANGEN> *Fatal* ','Error in random number generator',/,' Program Abort')");
  // The slot's number is returned and the slot refilled with a new one, which breaks up the order
  // of the simple sequence. The factor is about 1 / 714025, so the result lies in 0 to 1, without
  // 1.
  s.rany = s.rantab[j - 1];
  const float r = static_cast<float>(s.rany) * 1.4005112e-6f;
  seed = (a * seed + c) % m;
  s.rantab[j - 1] = seed;
  return r;
}

void gtrcut(RunContext& run, int n) {
  const Grid g = current_grid(run);
  std::vector<float>& map = search_map(run);
  // The sample is seeded from the data, not the clock, so that the same input gives the
  // same cut-off, the same excluded points and the same map in every run: the number of
  // crystal A's reflections before expansion plus the number of large terms.
  int seed = -(run.acryst.nrefa0 + run.bcryst.nbig);
  if (seed >= 0) seed = -1;
  const int first_seed = seed;
  put(run.log(), "(' GTRCUT> ','Random sample of grid points from the seed ',I10)", seed);
  put(run.prt(), "(/,10X,'Random sample of grid points for the cut-off from the seed ',I10)", seed);
  run.slimtz.ranseed = seed;

  // The sample's points first: which cells are drawn depends only on the random numbers
  // and on the cells drawn before (a drawn cell is no longer open), not on the values,
  // which are then computed together and taken in the order drawn.
  struct Drawn {
    int idx[3];
    float v;
  };
  std::vector<Drawn> drawn;
  drawn.reserve(static_cast<std::size_t>(n));
  std::vector<std::size_t> cells;
  const long long draws_max =
      1000LL * n + g.total() * 10;  // a grid without open points ends the sampling
  long long draws = 0;
  while (static_cast<int>(drawn.size()) < n && draws++ < draws_max) {
    float u[3];
    for (float& x : u) x = rangen(run, seed);
    int idx[3];
    for (int c = 0; c < 3; ++c)
      idx[c] = std::clamp(static_cast<int>(static_cast<float>(g.n[c]) * u[c] + 0.5f), 1, g.n[c]);
    const std::size_t at = g.offset(idx[0], idx[1], idx[2]);
    if (map[at] < kOpenLimit || std::find(cells.begin(), cells.end(), at) != cells.end()) continue;
    cells.push_back(at);
    drawn.push_back(Drawn{{idx[0], idx[1], idx[2]}, 0.0f});
  }
  if (!drawn.empty()) {
    Mat3 probe;  // the angle type is checked once, by the run's own thread
    point_rotation(run, g, "GTRCUT", drawn[0].idx[0], drawn[0].idx[1], drawn[0].idx[2], probe);
  }
  const KernelInput& in = run_kernels(run);
  shared_points(run, drawn.size(), [&](std::size_t q) {
    Drawn& d = drawn[q];
    Mat3 r;
    point_rotation(run, g, "GTRCUT", d.idx[0], d.idx[1], d.idx[2], r);
    d.v = shared_value(run, in, r);
  });
  std::vector<float> values;
  values.reserve(drawn.size());
  double sum = 0.0, sum2 = 0.0;
  for (std::size_t q = 0; q < drawn.size(); ++q) {
    const float v = drawn[q].v;
    map[cells[q]] = v;
    values.push_back(v);
    sum += static_cast<double>(v);
    sum2 += static_cast<double>(v) * static_cast<double>(v);
  }
  run.slimtz.ranseed = seed;
  const double cnt = values.empty() ? 1.0 : static_cast<double>(values.size());
  double a = sum / cnt;
  double d = std::sqrt(std::max(0.0, sum2 / cnt - a * a));
  put(run.log(),
      "(' GTRCUT> ','Avg. and SD of rotation function values (',I4,' grid points) ',2F10.1)", n, a,
      d);
  if (d > 5.0) {
    // Once more without the outliers.
    double s1 = 0.0, s2 = 0.0;
    long k = 0;
    for (float v : values) {
      if (std::fabs(static_cast<double>(v) - a) <= 4.0 * d) {
        s1 += static_cast<double>(v);
        s2 += static_cast<double>(v) * static_cast<double>(v);
        ++k;
      }
    }
    if (k > 0) {
      a = s1 / static_cast<double>(k);
      d = std::sqrt(std::max(0.0, s2 / static_cast<double>(k) - a * a));
    }
  }
  run.slimtz.rcutlo = static_cast<float>(run.loksym.nlocal > 0 ? a - d : a - 0.5 * d);
  put(run.log(), "(' GTRCUT> ','Rotation function value cut-off',F10.1)", run.slimtz.rcutlo);
  run.results.first_pass = RunResults::FirstPass{first_seed, run.slimtz.rcutlo};
  put(run.prt(),
      "(/,10X,'Rotation function value cut-off for ','neighborhood correlation (RCUTLO) ',F10.1)",
      run.slimtz.rcutlo);
}

void ncosrf(RunContext& run) {
  const Cntrol& c = run.cntrol;
  const int nlocal = run.loksym.nlocal;
  const Grid g = current_grid(run);
  if (run.miscel.nrsrf > 0 || (nlocal > 0 && !c.lloci) || c.lprer || run.ccryst.nbtoc > 0 ||
      g.total() < 2500)
    return;

  // The automatic cut-off, when RCUTLO still holds its default.
  const int r = nint(static_cast<double>(run.slimtz.rcutlo));
  bool dflt;
  if (!c.lcros)
    dflt = r == (nlocal <= 1 ? 25 : -100);
  else
    dflt = nlocal <= 1 ? r == 500 : r <= 0;
  if (dflt) gtrcut(run, 500);

  std::vector<float>& map = search_map(run);
  const float cut = run.slimtz.rcutlo;
  const Reach reach = exclusion_reach(run, g);
  auto first = [](int n) { return n <= 2 ? 1 : 2; };
  auto last = [](int n) { return n <= 2 ? 1 : n - 1; };
  // The rows of the pass lie three apart in j and k, and a row excludes only within one
  // step of itself: each row is walked as a whole by one thread, in the order of the
  // single thread, and the rows share nothing.
  struct Row {
    int j, k;
    long computed = 0, excluded = 0;
  };
  std::vector<Row> rows;
  for (int k = first(g.n[2]); k <= last(g.n[2]); k += 3)
    for (int j = first(g.n[1]); j <= last(g.n[1]); j += 3) rows.push_back(Row{j, k});
  if (rows.empty()) return;
  {
    Mat3 probe;  // the angle type is checked once, by the run's own thread
    point_rotation(run, g, "NCOSRF", first(g.n[0]), rows[0].j, rows[0].k, probe);
  }
  const KernelInput& in = run_kernels(run);
  shared_points(run, rows.size(), [&](std::size_t q) {
    Row& row = rows[q];
    const int j = row.j, k = row.k;
    int i = first(g.n[0]);
    while (i <= last(g.n[0])) {
      float& cell = map[g.offset(i, j, k)];
      if (cell < kOpenLimit) {
        i += cell < kNoValueLimit ? 2 : 1;
        continue;
      }
      Mat3 rot;
      point_rotation(run, g, "NCOSRF", i, j, k, rot);
      float v = shared_value(run, in, rot);
      ++row.computed;
      if (cut >= v) {
        row.excluded += exclude_block(map, g, reach, i, j, k);
        map[g.offset(i, j, k)] = v;
        i += 3;
      } else {
        map[g.offset(i, j, k)] = v;
        i += 1;
      }
    }
  });
  long computed = 0, excluded = 0;
  for (const Row& row : rows) {
    computed += row.computed;
    excluded += row.excluded;
  }
  const double total = static_cast<double>(g.total());
  put(run.log(),
      "(' NCOSRF> ','After first round through the search ','grid points',/,' NCOSRF> ',I4,'% of the grid points were calculated',/,' NCOSRF> ',I4,'% of the grid points were skipped',/,' NCOSRF> ','Beginning the second round')",
      static_cast<int>(100.0 * static_cast<double>(computed) / total),
      static_cast<int>(100.0 * static_cast<double>(excluded) / total));
}

int cksymm(const RunContext& run, const Mat3& g) {
  const float pi = 3.1415925f;
  // Degrees times pi / 90 is twice the angle in radians, so RCUTHI = 20 gives cos 40 = 0.766.
  const float c = static_cast<float>(std::cos(static_cast<double>(run.slimtz.rcuthi * pi / 90.0f)));
  for (int s = 0; s < run.spgcym.nsym(1); ++s) {
    Mat3 p;
    // ortsym holds transposes, which for rotations are inverses. The product is thus the identity
    // when g equals a symmetry operator, and a diagonal near 1 means that g is close to one.
    // setup_orth_symops must have run before.
    matmpy(g, run.spgcym.ortsym[s], p);
    if (std::min({p[0][0], p[1][1], p[2][2]}) >= c) return 1;
  }
  return 0;
}

float inter8(const float f[3], const float w[8]) {
  // The weights belong to corners 000, 100, 010, 001, 110, 101, 011, 111 in this order, and f
  // holds fractions of a cell. At f = (0.5, 0, 0) the result is midway between w1 and w2; at (1,
  // 1, 1) it is w8.
  const float w1 = w[0], w2 = w[1], w3 = w[2], w4 = w[3], w5 = w[4], w6 = w[5], w7 = w[6],
              w8 = w[7];
  const float f1 = f[0], f2 = f[1], f3 = f[2];
  return w1 + (w4 - w1) * f3 + ((w3 - w1) + f3 * (w7 - w4 - w3 + w1)) * f2 +
         ((w2 - w1) + f2 * ((w5 - w3 - w2 + w1) + f3 * (w4 + w8 - w6 - w7 - w5 + w3 + w2 - w1)) +
          f3 * (w6 - w2 - w4 + w1)) *
             f1;
}

namespace {

// Visits the grid, first index outermost, with the progress lines; `point` gives the
// value of an open point.
template <class Point>
void visit(RunContext& run, const Grid& g, const char* who, Point&& point) {
  std::vector<float>& map = search_map(run);
  const long long total = g.total();
  // A tenth of the grid, rounded, and at least 1 so that the remainder below is defined: 703
  // points give a line each 70.
  const long long step =
      std::max(1LL, static_cast<long long>(static_cast<double>(total) / 10.0 + 0.5));
  const std::string layout = std::string("(' ") + who + "> ','Completed ',F5.1,'% of the search.')";
  long long count = 0;
  for (int i = 1; i <= g.n[0]; ++i) {
    for (int j = 1; j <= g.n[1]; ++j) {
      for (int k = 1; k <= g.n[2]; ++k) {
        ++count;
        const std::size_t at = g.offset(i, j, k);
        if (map[at] >= kOpenLimit) {
          Mat3 r;
          point_rotation(run, g, who, i, j, k, r);
          // Stored after the call, so a value survives even when `point` has closed the block
          // around it, centre included.
          map[at] = point(i, j, k, r, map);
        }
        // Skipped points count as well, so the percentage follows the position in the grid.
        if (count % step == 0)
          put(run.log(), layout,
              static_cast<float>(100.0 * static_cast<double>(count) / static_cast<double>(total)));
      }
    }
  }
}

// The value of an open point of the main pass: ordinary, or the locked average.
float main_pass_value(RunContext& run, const KernelInput& in, bool locked, const Mat3& r) {
  if (!locked) return shared_value(run, in, r);
  return locked_value(run, r, true,
                      [&](const Mat3& gm, bool&) { return shared_value(run, in, gm); });
}

// The main pass on one thread, the statement of the method: the grid in order, first index
// outermost; an open point takes its value, and a value at or below RCUTLO excludes the
// open points of its neighbourhood (the locked function excludes nothing).
void walk_search(RunContext& run, const Grid& g, const Reach& reach, bool crystal_c, bool locked) {
  const KernelInput& in = run_kernels(run);
  visit(run, g, "SEARCH", [&](int i, int j, int k, const Mat3& r, std::vector<float>& map) {
    float v = 0.0f;
    shared_points(run, 1, [&](std::size_t) { v = main_pass_value(run, in, locked, r); });
    if (locked) return v;
    if (run.slimtz.rcutlo >= v) exclude_block(map, g, reach, i, j, k);
    if (crystal_c) {
      const float cv = kernel_call(run, [&] { return gtcsum(in, r); });
      v = (v < 0.0f && cv < 0.0f) ? -(v * cv) : v * cv;
    }
    return v;
  });
}

// The main pass shared out over the threads, with the map of the single thread's walk.
// Whether a point is still open when the walk reaches it depends only on the points of
// its neighbourhood (one step along each angle) that the walk has met before it. Number
// the points by the front t = 4(i-1) + 2(j-1) + (k-1): of two neighbours the one the
// walk meets first lies on the lower front, and no two neighbours share a front (4|di| >
// 2|dj| + |dk| for di != 0, 2|dj| > |dk| for dj != 0). Front after front, then, the
// open points are exactly the walk's open points; they are computed together, and their
// exclusions, which reach only later fronts, applied after. No point is computed that
// the walk would not compute. The progress lines follow in the walk's order; a point
// whose look-up goes beyond the table stops the run where the walk would have stopped,
// at the first such point in the walk's order, after the progress lines before it.
void front_search(RunContext& run, const Grid& g, const Reach& reach, bool crystal_c, bool locked,
                  int threads) {
  std::vector<float>& map = search_map(run);
  const KernelInput& in = run_kernels(run);
  const long long total = g.total();
  const int n0 = g.n[0], n1 = g.n[1], n2 = g.n[2];
  const long long fronts = 4LL * (n0 - 1) + 2LL * (n1 - 1) + (n2 - 1) + 1;
  struct Point {
    int i, j, k;
    float v = 0.0f, cv = 0.0f;
    std::exception_ptr error;
  };
  std::vector<Point> front;
  // A front holds at most one point of each (i, j): filling it never reallocates.
  front.reserve(static_cast<std::size_t>(n0) * static_cast<std::size_t>(n1));
  long long t = -1;
  long long stop_at = total;  // the walk's index of the first point that failed
  std::exception_ptr stop_error;
  std::atomic<std::size_t> next{0};
  bool done = false;
  // The open points of the next front that has any (i, then j, increasing: the walk's
  // order within the front).
  auto fill = [&] {
    front.clear();
    while (front.empty() && ++t < fronts) {
      for (int i = 1; i <= n0 && 4LL * (i - 1) <= t; ++i)
        for (int j = 1; j <= n1; ++j) {
          const long long k = t - 4LL * (i - 1) - 2LL * (j - 1) + 1;
          if (k < 1) break;
          if (k > n2) continue;
          const int kk = static_cast<int>(k);
          if (map[g.offset(i, j, kk)] >= kOpenLimit)
            front.push_back(Point{i, j, kk, 0.0f, 0.0f, nullptr});
        }
    }
    next.store(0, std::memory_order_relaxed);
    done = front.empty();
  };
  // The values of a front into the map, with their exclusions.
  auto apply = [&] {
    for (const Point& p : front) {
      const std::size_t at = g.offset(p.i, p.j, p.k);
      if (p.error) {
        const long long q = (static_cast<long long>(p.i - 1) * n1 + (p.j - 1)) * n2 +
                            static_cast<long long>(p.k - 1);
        if (q < stop_at) {
          stop_at = q;
          stop_error = p.error;
        }
        continue;
      }
      float v = p.v;
      if (!locked) {
        if (run.slimtz.rcutlo >= v) exclude_block(map, g, reach, p.i, p.j, p.k);
        if (crystal_c) v = (v < 0.0f && p.cv < 0.0f) ? -(v * p.cv) : v * p.cv;
      }
      map[at] = v;
    }
  };
  auto step_front = [&]() noexcept {
    apply();
    fill();
  };
  fill();
  std::barrier sync(threads, step_front);
  auto work = [&] {
    while (!done) {
      for (;;) {
        const std::size_t q = next.fetch_add(1, std::memory_order_relaxed);
        if (q >= front.size()) break;
        Point& p = front[q];
        try {
          Mat3 r;
          point_rotation(run, g, "SEARCH", p.i, p.j, p.k, r);
          p.v = main_pass_value(run, in, locked, r);
          if (crystal_c && !locked) p.cv = gtcsum(in, r);
        } catch (...) {
          p.error = std::current_exception();
        }
      }
      sync.arrive_and_wait();
    }
  };
  {
    std::vector<std::jthread> pool;
    for (int n = 1; n < threads; ++n) pool.emplace_back(work);
    work();
  }
  const long long step =
      std::max(1LL, static_cast<long long>(static_cast<double>(total) / 10.0 + 0.5));
  const std::string layout = "(' SEARCH> ','Completed ',F5.1,'% of the search.')";
  for (long long count = step; count <= std::min(total, stop_at); count += step)
    put(run.log(), layout,
        static_cast<float>(100.0 * static_cast<double>(count) / static_cast<double>(total)));
  if (stop_error) {
    try {
      std::rethrow_exception(stop_error);
    } catch (const IndexBeyondTable& e) {
      index_beyond_table(run, e);
    }
  }
}

// The main pass: the walk itself on one thread, its fronts on several.
void shared_search(RunContext& run, const Grid& g, const Reach& reach, bool crystal_c,
                   bool locked) {
  const std::vector<float>& map = search_map(run);
  const auto open =
      std::find_if(map.begin(), map.begin() + g.total(), [](float v) { return v >= kOpenLimit; });
  if (open == map.begin() + g.total()) return;
  {
    Mat3 probe;  // the angle type is checked once, by the run's own thread
    point_rotation(run, g, "SEARCH", 1, 1, 1, probe);
  }
  const int threads = job_threads(run);
  if (threads <= 1)
    walk_search(run, g, reach, crystal_c, locked);
  else
    front_search(run, g, reach, crystal_c, locked, threads);
}

}  // namespace

void check_search_data(RunContext& run, const char* who) {
  const Cntrol& c = run.cntrol;
  const std::string name(who);
  const std::string layout =
      "(/,' " + name + std::string(name.size() < 6 ? 6 - name.size() : 0, ' ') +
      "> *Fatal* ','No reflection file has been ','specified for Crystal ',A,/,' PROGRAM ABORT')";
  if (c.lcros && c.lbmiss) fatal(run, layout, "B");
  if (!c.laobs && !run.fitfit.afitfg) fatal(run, layout, "A");
  if (c.lcros && !c.lbobs && !run.fitfit.bfitfg) fatal(run, layout, "B");
}

void search(RunContext& run) {
  const Cntrol& c = run.cntrol;
  check_search_data(run, "SEARCH");
  const int nlocal = run.loksym.nlocal;
  const bool loci = nlocal > 0 && c.lloci;
  if (!loci) cklmts(run, 1);
  // The tables of the locked functions, whatever the report printed.
  setup_orth_symops(run);
  setup_locked_cross(run);
  search_map(run);
  ncosrf(run);

  const Grid g = current_grid(run);
  const Reach reach = exclusion_reach(run, g);
  const bool crystal_c = run.ccryst.nbtoc > 0;
  shared_search(run, g, reach, crystal_c, !(nlocal <= 1 || c.lloci));
  if (loci) orflrf(run);
}

void orfsto(RunContext& run, std::vector<float>& dest) {
  const std::size_t n = static_cast<std::size_t>(kOrfN1) * kOrfN2 * kOrfN3;
  std::vector<float>& map = search_map(run, n);
  float vmax = -3.0e38f;
  for (std::size_t i = 0; i < n; ++i) vmax = std::max(vmax, map[i]);
  if (!(vmax > 0.0f))
    fatal(
        run,
        "(' ORFSTO> *Fatal* ','Rotation function maximum ','is not greater than 0',/,' Program Abort')");
  float s = 1.0f;
  if (run.cntrol.lfast || run.cntrol.lcros) {
    s = 1000.0f / vmax;
    put(run.log(), "(' ORFSTO> ','Scale factor applied to rotation ','function values ',E12.4)", s);
  }
  dest.assign(n, 0.0f);
  double sum = 0.0, sum2 = 0.0;
  float hi = -3.0e38f, lo = 3.0e38f;
  long count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    float v = map[i];
    if (v > kNoValueLimit) {
      v *= s;
      sum += static_cast<double>(v);
      sum2 += static_cast<double>(v) * static_cast<double>(v);
      hi = std::max(hi, v);
      lo = std::min(lo, v);
      ++count;
    }
    dest[i] = v;
  }
  const double a = count > 0 ? sum / static_cast<double>(count) : 0.0;
  const double d =
      count > 0 ? std::sqrt(std::max(0.0, sum2 / static_cast<double>(count) - a * a)) : 0.0;
  put(run.log(),
      "(' ORFSTO> ','Rotation function maximum ',F8.2,', minimum ',F8.2,/,' ORFSTO> ','Rotation ','function average ',F8.2,', standard ','deviation ',F8.2)",
      hi, lo, a, d);
  put(run.prt(),
      "(/,10X,'Statistics of the ordinary rotation ','function',/,15X,'Rotation function maximum ',F8.2,/,15X,'                  minimum ',F8.2,/,15X,'                  average ',F8.2,/,15X,'                  S.  D.  ',F8.2)",
      hi, lo, a, d);
  put(run.prt(), "(/,15X,'Scale factor applied to rotation ','function values ',E12.4)", s);
  run.slimtz.rcutlo = static_cast<float>(a - d);
  put(run.log(), "(' ORFSTO> ','Rotation function value cut-off ','(RCUTLO) ',F8.2)",
      run.slimtz.rcutlo);
  put(run.prt(), "(/,10X,'Rotation function value cut-off ','(RCUTLO) ',F8.2)", run.slimtz.rcutlo);
  std::fill(map.begin(), map.end(), kNotComputed);
}

void orflrf(RunContext& run) {
  // Has to come before user_grid below, which reads the completed counts.
  cklmts(run, 1);
  std::vector<float>& fixed = run.xxpand.orfmap;
  orfsto(run, fixed);
  // The interpolated ordinary function of a rotation, undefined when a corner of its
  // cell of the fixed grid has no value.
  auto interpolated = [&](const Mat3& g, bool& defined) {
    Mat3 m;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) m[a][b] = g[a][b];
    float t1 = 0, t2 = 0, t3 = 0;
    euler1(Rot::kExtract, t1, t2, t3, m);
    // Truncation gives the lower corner of the cell: an angle of 2.25 steps has index 3 and
    // fraction 0.25.
    int i1 = static_cast<int>(t1 / kOrfStep13) + 1;
    int i2 = static_cast<int>(t2 / kOrfStep2) + 1;
    int i3 = static_cast<int>(t3 / kOrfStep13) + 1;
    const float f[3] = {(t1 - static_cast<float>(i1 - 1) * kOrfStep13) / kOrfStep13,
                        (t2 - static_cast<float>(i2 - 1) * kOrfStep2) / kOrfStep2,
                        (t3 - static_cast<float>(i3 - 1) * kOrfStep13) / kOrfStep13};
    // The order of the corners must match the weights of inter8.
    static const int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                      {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    float w[8];
    for (int q = 0; q < 8; ++q) {
      int a = i1 + kCorner[q][0], b = i2 + kCorner[q][1], c = i3 + kCorner[q][2];
      // Angles 1 and 3 are periodic, so the index past the end wraps to 1. Angle 2 is not, and is
      // held at its last point.
      if (a > kOrfN1) a = 1;
      if (c > kOrfN3) c = 1;
      b = std::min(b, kOrfN2);
      a = std::clamp(a, 1, kOrfN1);
      b = std::max(b, 1);
      c = std::clamp(c, 1, kOrfN3);
      w[q] = fixed[grid_offset(kFixedGrid, a, b, c)];
      // One excluded corner is enough to make the interpolated value meaningless, so the caller is
      // told through the flag.
      if (w[q] < kNoValueLimit) {
        defined = false;
        return 0.0f;
      }
    }
    return inter8(f, w);
  };
  const Grid g = user_grid(run);
  visit(run, g, "ORFLRF", [&](int, int, int, const Mat3& r, std::vector<float>&) {
    if (run.loksym.nlocal <= 1) {
      bool defined = true;
      float v = interpolated(r, defined);
      return defined ? v : kNoValue;
    }
    // The interpolation takes the place of the direct calculation used in search, and passes its
    // undefined points on through the flag.
    return locked_value(run, r, true, interpolated);
  });
}

}  // namespace zent

#include "refine/p1pc.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>
#include <string>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "driver/core/tokenizer.h"
#include "fft/fft.h"
#include "geometry/matrix.h"
#include "refine/groups.h"
#include "refine/pcmin.h"
#include "refine/rotder.h"
#include "reflections/expand.h"
#include "reflections/packing.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "rotation/search_map.h"
#include "translation/model.h"

namespace zent {

namespace {

constexpr double kPi = 3.14159265358979323846;

const Text<3>& search_convention(const Angtyp& a) {
  return a.santyp.view() == "E" ? a.eulcnv : a.polcnv;
}

[[noreturn]] void unknown_type(RunContext& run) {
  const Angtyp& a = run.angtyp;
  fatal(run, "(/,' P1POPC> *Fatal* ','Unknown ',A,' Angle Type : ',A,/,' PROGRAM ABORT')",
        a.santyp.view() == "E" ? "Euler" : "Polar", search_convention(a));
}

// Where the angles and the translation of group g (1-based) sit among the parameters of
// the group step: group 1 has its angles at 1..3 and no translation; group g >= 2 has
// its angles at 6g-8..6g-6 and its translation at 6g-5..6g-3.
int angle_index(int g) { return g == 1 ? 1 : 6 * g - 8; }
int shift_index(int g) { return 6 * g - 5; }

std::size_t grid_size(const RunContext& run) {
  const Fft3do& g = run.fft3do;
  return static_cast<std::size_t>(g.nxfft) * static_cast<std::size_t>(g.nyfft) *
         static_cast<std::size_t>(g.nzfft);
}

// Twice the gradient of f with respect to the fractional position u of one atom:
//   sum over the grid points x of its sphere of D(x) sum_j 2 Kj Aj exp(-Kj r^2) G (x - u),
// G = (M^-1)^T M^-1 the metric of crystal B, r^2 = (x - u)^T G (x - u), over the points
// and with the weights that the last update recorded, in their order.
void atom_gradient(const PcWork& work, std::size_t i, const Mat3& metric, float g[3]) {
  g[0] = g[1] = g[2] = 0.0f;
  if (i >= work.box.size() || work.pbase[i + 1] == work.pbase[i]) return;  // no points recorded
  const std::array<float, 3>& u = work.frac[i];
  for (float c : u)
    if (!std::isfinite(c)) return;
  float x0[3];
  for (int c = 0; c < 3; ++c)
    x0[c] = u[static_cast<std::size_t>(c)] - std::floor(u[static_cast<std::size_t>(c)]);
  const SphereBox& b = work.box[i];
  thread_local std::vector<float> d[3];
  for (int c = 0; c < 3; ++c) {
    d[c].resize(static_cast<std::size_t>(std::max(b.hi[c] - b.lo[c] + 1, 0)));
    for (int k = b.lo[c]; k <= b.hi[c]; ++k)
      d[c][static_cast<std::size_t>(k - b.lo[c])] =
          static_cast<float>(k) / static_cast<float>(b.n[c]) - x0[c];
  }
  double s[3] = {0.0, 0.0, 0.0};  // sum of D(x) rho'(r)/r (x - u), fractional
  for (std::size_t pz = 0; pz < d[2].size(); ++pz) {
    const PcWork::Plane& pl = work.planes[work.pbase[i] + pz];
    const PcWork::Point* p = work.points[pl.slab].data() + pl.first;
    const std::uint32_t count = pl.count;
    const double dz = static_cast<double>(d[2][pz]);
    for (std::uint32_t k = 0; k < count; ++k) {
      const double dv = static_cast<double>(work.dmap[p[k].at] * p[k].w);
      s[0] += dv * static_cast<double>(d[0][p[k].ix]);
      s[1] += dv * static_cast<double>(d[1][p[k].iy]);
      s[2] += dv * dz;
    }
  }
  for (int r = 0; r < 3; ++r)
    g[r] = static_cast<float>(static_cast<double>(metric[r][0]) * s[0] +
                              static_cast<double>(metric[r][1]) * s[1] +
                              static_cast<double>(metric[r][2]) * s[2]);
}

}  // namespace

PcWork::PcWork() = default;
PcWork::~PcWork() = default;

void refine_rotation(RunContext& run, const float a[3], Mat3& r) {
  const Angtyp& at = run.angtyp;
  if (!build_rotation(at.santyp[0], search_convention(at).view(), a[0], a[1], a[2], r))
    unknown_type(run);
}

Placement placement(RunContext& run, int mode) {
  const Pcrefi& p = run.pcrefi;
  Placement pl;
  pl.groups = mode == 1;
  refine_rotation(run, pl.groups ? p.pcang : p.pcpar + 1, pl.r[0]);
  if (!pl.groups) return pl;
  for (int g = 1; g <= p.ngroup; ++g) {
    refine_rotation(run, p.pcpar + angle_index(g), pl.r[g]);
    for (int c = 0; c < 3; ++c) {
      pl.centre[g][c] = p.grcent[g - 1][c];
      pl.shift[g][c] = p.rcent[g - 1][c] + (g >= 2 ? p.pcpar[shift_index(g) + c] : 0.0f);
    }
  }
  return pl;
}

void place_atom(const RunContext& run, const Placement& p, std::size_t i, float pos[3]) {
  const auto& x = run.atmdat.atxyzb[i];
  const int g = p.groups && i < run.pcrefi.atgrp.size() ? run.pcrefi.atgrp[i] : 0;
  const float v[3] = {x[0] - p.centre[g][0], x[1] - p.centre[g][1], x[2] - p.centre[g][2]};
  for (int r = 0; r < 3; ++r)
    pos[r] = p.r[g][r][0] * v[0] + p.r[g][r][1] * v[1] + p.r[g][r][2] * v[2] + p.shift[g][r];
}

namespace {

// update, with the points of the atoms' spheres and their gradient weights recorded for
// gtderi only when `record` (an evaluation without the gradient needs none).
void place_model(RunContext& run, PcWork& work, int mode, bool record) {
  work.grid.assign(2 * grid_size(run), 0.0f);
  const auto natom = static_cast<std::size_t>(run.atmdat.natom);
  work.frac.resize(natom);
  const Placement pl = placement(run, mode);
  const Mat3& m = run.miscel.bdeort;  // Cartesian to fractional in crystal B
  for (std::size_t i = 0; i < natom; ++i) {
    float pos[3];
    place_atom(run, pl, i, pos);
    float u[3];
    matvec(m, pos, u);
    std::copy(u, u + 3, work.frac[i].begin());
  }
  // The Gaussians depend on the atoms' types and B alone: once for the job.
  if (work.gauss.size() != natom) work.gauss = atom_gaussians(run);
  if (!record) {
    work.box.clear();
    work.pbase.assign(natom + 1, 0);
    work.planes.clear();
    model_density(run, work.frac, work.gauss, work.grid);
    fft3di(run, work.grid, true);
    return;
  }
  // Every atom's box, and a place for the points of each of its planes.
  work.box.assign(natom, SphereBox{});
  work.pbase.assign(natom + 1, 0);
  for (std::size_t i = 0; i < natom; ++i) {
    std::size_t planes = 0;
    const std::array<float, 3>& u = work.frac[i];
    if (run.atmdat.attyp[i] >= 1 && std::isfinite(u[0]) && std::isfinite(u[1]) &&
        std::isfinite(u[2])) {
      const float x0[3] = {u[0] - std::floor(u[0]), u[1] - std::floor(u[1]),
                           u[2] - std::floor(u[2])};
      const SphereBox& b = work.box[i] = sphere_box(run, x0, work.gauss[i].rcut);
      planes = static_cast<std::size_t>(std::max(b.hi[2] - b.lo[2] + 1, 0));
    }
    work.pbase[i + 1] = work.pbase[i] + planes;
  }
  work.planes.assign(work.pbase[natom], PcWork::Plane{});
  work.points.resize(kMaxThreads);
  work.used.assign(kMaxThreads, 0);
  // The density, and at each point of a sphere the weight of its gradient from the same
  // Gaussians: sum_j 2 k_j a_j exp(-k_j r^2).
  if (work.slope.size() != natom) {
    work.slope.resize(natom);
    for (std::size_t i = 0; i < natom; ++i)
      for (int j = 0; j < 5; ++j)
        work.slope[i][static_cast<std::size_t>(j)] = 2.0f * work.gauss[i].k[j] * work.gauss[i].a[j];
  }
  model_density(
      run, work.frac, work.gauss, work.grid, work.slope,
      [&work](std::size_t i, const SphereBox::Plane& sp, const float* w, std::size_t slab) {
        const float rcut2 = work.gauss[i].rcut * work.gauss[i].rcut;
        const auto l0 = static_cast<std::size_t>(sp.len0);
        std::vector<PcWork::Point>& pts = work.points[slab];
        const std::size_t first = work.used[slab];
        const std::size_t room = first + l0 * static_cast<std::size_t>(sp.ylast - sp.yfirst + 1);
        if (pts.size() < room) pts.resize(std::max(room, 2 * pts.size()));
        PcWork::Point* out = pts.data() + first;
        // Every point is written, and the count moves past those in the sphere.
        std::uint32_t n = 0;
        for (int iy = sp.yfirst; iy <= sp.ylast; ++iy) {
          const std::size_t row = l0 * static_cast<std::size_t>(iy);
          for (std::size_t ix = 0; ix < l0; ++ix) {
            out[n] = {static_cast<std::uint32_t>(sp.oy[iy] + sp.wx[ix]), w[row + ix],
                      static_cast<std::uint32_t>(ix), static_cast<std::uint32_t>(iy)};
            n += sp.r2[row + ix] > rcut2 ? 0u : 1u;
          }
        }
        work.used[slab] = first + n;
        work.planes[work.pbase[i] + static_cast<std::size_t>(sp.iz)] = {
            static_cast<std::uint32_t>(slab), n, first};
      });
  // Fc is read at the large terms only, all inside the index box of the transform.
  fft3di(run, work.grid, true);
}

}  // namespace

void update(RunContext& run, PcWork& work, int mode) { place_model(run, work, mode, true); }

void gtp1pc(RunContext& run, PcWork& work, int step, bool deriv, int n) {
  place_model(run, work, step == 2 ? 1 : 0, deriv);
  const Memory& mem = run.memory;
  const std::size_t nbig = mem.ixcplx.size();
  if (work.w.size() != nbig) {
    // The intensities of B for the group step; their normalised amplitudes
    // E = (I/<I>shell)^1/2 for the overall step, <I>shell the average over all of B's
    // accepted reflections of the shell.
    work.w.resize(nbig);
    work.e.resize(nbig);
    work.shell.resize(nbig);
    for (std::size_t i = 0; i < nbig; ++i) {
      const BigTerm& t = mem.bigb[i];
      const int j = shell_of(run, s2_of(run, t.h, t.k, t.l, 2));
      const float avg = run.dshell.avshlb[j - 1];
      work.w[i] = t.f;
      work.e[i] = std::sqrt(std::max(0.0f, avg > 0.0f ? t.f / avg : t.f));
      work.shell[i] = j;
    }
    work.e_scaled = false;
  }
  work.dfdre.resize(nbig);
  work.dfdim.resize(nbig);
  // The transform has the negative exponent; Fc, with the positive one, is its conjugate.
  // Fc = (a, b) goes into dfdre, dfdim until the derivatives replace it below.
  // The overlap S = sum w Ic and the norm N = (sum Ic^2)^1/2 of the calculated
  // intensities.
  double overlap = 0.0, norm2 = 0.0;
  for (std::size_t i = 0; i < nbig; ++i) {
    const auto at = static_cast<std::size_t>(mem.ixcplx[i] - 1);
    const float a = work.grid[at] * mem.fscale[i];
    const float b = -work.grid[at + 1] * mem.fscale[i];
    work.dfdre[i] = a;
    work.dfdim[i] = b;
    const double ic = static_cast<double>(a * a + b * b);
    overlap += static_cast<double>(work.w[i]) * ic;
    norm2 += ic * ic;
  }
  if (step == -1 && !work.e_scaled) {
    // The model's side normalised alike, once: E of the model is |Fc| over the root of
    // its mean intensity on the shell's terms here, at the first evaluation of the job.
    double sum[kMaxShl] = {};
    int count[kMaxShl] = {};
    for (std::size_t i = 0; i < nbig; ++i) {
      const float a = work.dfdre[i], b = work.dfdim[i];
      sum[work.shell[i] - 1] += static_cast<double>(a * a + b * b);
      ++count[work.shell[i] - 1];
    }
    for (std::size_t i = 0; i < nbig; ++i) {
      const int j = work.shell[i] - 1;
      const double mean = sum[j] / count[j];
      work.e[i] =
          mean > 0.0 ? static_cast<float>(static_cast<double>(work.e[i]) / std::sqrt(mean)) : 0.0f;
    }
    work.e_scaled = true;
  }
  const double norm = std::sqrt(norm2);
  double f = 0.0;
  if (step != 2) {
    // The overall step: f = -sum Eobs |Fc|, the overlap of the normalised amplitudes.
    // Crystal B's Patterson holds the vectors between the model and the copies that one
    // model in P1 does not describe (symmetry mates, other molecules of the asymmetric
    // unit); in the intensities they enter squared, and the optimum of an overlap of
    // intensities sits a degree off the true orientation when the model is half of the
    // asymmetric unit. Amplitudes weigh the strongest terms, where the vectors between
    // copies add most, less; normalised per shell, every shell counts alike.
    for (std::size_t i = 0; i < nbig; ++i) {
      const double a = static_cast<double>(work.dfdre[i]);
      const double b = static_cast<double>(work.dfdim[i]);
      const double fc = std::sqrt(a * a + b * b);
      const double e = static_cast<double>(work.e[i]);
      f -= e * fc;
      // d|Fc|/da = a/|Fc|, d|Fc|/db = b/|Fc|.
      work.dfdre[i] = fc > 0.0 ? static_cast<float>(-e * a / fc) : 0.0f;
      work.dfdim[i] = fc > 0.0 ? static_cast<float>(-e * b / fc) : 0.0f;
    }
  } else {
    // The group step: f = -N0 S/N, -f/N0 being the cosine of the angle between the
    // observed and the calculated intensities over the large terms. Without N rigid
    // groups would score merely by putting more of their intensity onto the large
    // terms, which they can do by moving apart; divided by N the true arrangement is
    // the best. N0, the norm at the first evaluation of the job, puts the start of the
    // first peak at 1000 on this scale too.
    const double n0 = work.norm0 > 0.0 ? work.norm0 : 1.0;
    f = norm > 0.0 ? -n0 * overlap / norm : 0.0;
    // df/dIc = -N0 (w - (S/N^2) Ic)/N, and dIc/da = 2a, dIc/db = 2b.
    const double ratio = norm > 0.0 ? overlap / norm2 : 0.0;
    for (std::size_t i = 0; i < nbig; ++i) {
      const float a = work.dfdre[i], b = work.dfdim[i];
      const double ic = static_cast<double>(a * a + b * b);
      const double dfdic =
          norm > 0.0 ? -n0 * (static_cast<double>(work.w[i]) - ratio * ic) / norm : 0.0;
      work.dfdre[i] = static_cast<float>(2.0 * dfdic * static_cast<double>(a));
      work.dfdim[i] = static_cast<float>(2.0 * dfdic * static_cast<double>(b));
    }
  }
  if (step == -1) {
    // The scales that make the first peak start at 1000: the amplitude weights for the
    // overall step, the intensities so that the group step's -N0 S/N is 1000 at the same
    // placement. The weights keep them.
    if (!(f < 0.0) || !(overlap > 0.0))
      fatal(
          run,
          "(/,' GTP1PC> *Fatal* ','The model of file ',A,' gives no calculated ','intensity at the large terms of crystal B',/,' PROGRAM ABORT')",
          run.pcrefi.modfil.trimmed());
    const float c = static_cast<float>(-1000.0 / f);
    const float cw = static_cast<float>(1000.0 / overlap);
    for (std::size_t i = 0; i < nbig; ++i) {
      work.e[i] *= c;
      work.w[i] *= cw;
      work.dfdre[i] *= c;
      work.dfdim[i] *= c;
    }
    f = -1000.0;
    work.norm0 = norm;
  }
  run.pcrefi.pcpar[0] = static_cast<float>(f);
  if (!deriv) return;

  // The coefficients of D; every term adds its own share, so that a term listed twice
  // counts twice here as in f.
  work.dmap.assign(grid_size(run), 0.0f);
  for (std::size_t i = 0; i < nbig; ++i) {
    const float re = work.dfdre[i] * mem.fscale[i];
    const float im = work.dfdim[i] * mem.fscale[i];
    const auto at = static_cast<std::size_t>(mem.ixhalf[i] - 1);
    work.dmap[at] += re;
    work.dmap[at + 1] += im;
    if (mem.ixmate[i] > 0) {
      const auto mate = static_cast<std::size_t>(mem.ixmate[i] - 1);
      work.dmap[mate] += re;
      work.dmap[mate + 1] -= im;
    }
  }
  // D is read only within the atoms' spheres: the rows that their boxes reach are the
  // rows of the map that the transform must finish.
  const Fft3do& fg = run.fft3do;
  work.rows.assign(static_cast<std::size_t>(fg.nyfft) * static_cast<std::size_t>(fg.nzfft), 0);
  for (std::size_t i = 0; i < work.box.size(); ++i) {
    if (work.pbase[i + 1] == work.pbase[i]) continue;
    const SphereBox& b = work.box[i];
    const int ny = fg.nyfft, nz = fg.nzfft;
    const int yn = std::min(b.hi[1] - b.lo[1] + 1, ny), zn = std::min(b.hi[2] - b.lo[2] + 1, nz);
    const int y0 = ((b.lo[1] % ny) + ny) % ny;
    for (int kz = 0, z = ((b.lo[2] % nz) + nz) % nz; kz < zn; ++kz, z = z + 1 < nz ? z + 1 : 0) {
      unsigned char* plane =
          work.rows.data() + static_cast<std::size_t>(ny) * static_cast<std::size_t>(z);
      for (int ky = 0, y = y0; ky < yn; ++ky, y = y + 1 < ny ? y + 1 : 0) plane[y] = 1;
    }
  }
  fft3dd(run, work.dmap, work.rows);
  gtderi(run, work, step, n);
}

void gtderi(RunContext& run, PcWork& work, int step, int n) {
  const Mat3& m = run.miscel.bdeort;
  Mat3 minv;
  matinv(run, m, minv);
  Mat3 metric;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      metric[i][j] = minv[0][i] * minv[0][j] + minv[1][i] * minv[1][j] + minv[2][i] * minv[2][j];

  // d(fractional position)/d(angle j) = M dR/dtheta_j v, per degree.
  Pcrefi& p = run.pcrefi;
  const int nslot = step == 2 ? p.ngroup : 1;
  Mat3 e[kMaxGrp + 1][3];
  const float per_degree = static_cast<float>(kPi / 180.0);
  for (int k = 1; k <= nslot; ++k) {
    Mat3 d[3];
    const Angtyp& at = run.angtyp;
    if (!rotation_derivatives(at.santyp[0], search_convention(at).view(), p.pcpar + angle_index(k),
                              d))
      unknown_type(run);
    for (int j = 0; j < 3; ++j) {
      matmpy(m, d[j], e[k][j]);
      for (auto& row : e[k][j])
        for (float& x : row) x *= per_degree;
    }
  }

  for (int i = 1; i <= n; ++i) p.pcgrd[i] = 0.0f;
  const Atmdat& a = run.atmdat;
  // Each atom's gradient on its own (the threads share the atoms), then the sums over
  // the atoms in their order. The atoms are visited by the place of their boxes, so that
  // neighbours read the same parts of D one after another.
  const auto natom = static_cast<std::size_t>(std::max(a.natom, 0));
  std::vector<std::array<float, 3>> grad(natom);
  std::vector<std::size_t> order(natom);
  for (std::size_t i = 0; i < natom; ++i) order[i] = i;
  if (work.box.size() == natom) {
    auto key = [&](std::size_t i) {
      const SphereBox& b = work.box[i];
      return std::array<int, 3>{b.lo[2], b.lo[1], b.lo[0]};
    };
    std::sort(order.begin(), order.end(), [&](std::size_t u, std::size_t v) {
      return key(u) < key(v) || (key(u) == key(v) && u < v);
    });
  }
  // A thread started costs about as much as this many points of the spheres.
  constexpr std::size_t kPointsPerThread = 40000;
  std::size_t points = 0;
  for (std::size_t u : work.used) points += u;
  const int threads = static_cast<int>(std::clamp<std::size_t>(
      points / kPointsPerThread, 1, static_cast<std::size_t>(job_threads(run))));
  parallel_for(threads, natom, [&](std::size_t k) {
    const std::size_t i = order[k];
    if (a.attyp[i] < 1) return;
    const int g = step == 2 ? p.atgrp[i] : 1;
    if (g == 0) return;
    atom_gradient(work, i, metric, grad[i].data());
  });
  for (std::size_t i = 0; i < natom; ++i) {
    if (a.attyp[i] < 1) continue;
    const int g = step == 2 ? p.atgrp[i] : 1;
    if (g == 0) continue;
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = a.atxyzb[i][c] - (step == 2 ? p.grcent[g - 1][c] : 0.0f);
    const float* gu = grad[i].data();
    const int base = angle_index(g);
    for (int j = 0; j < 3; ++j) {
      float du[3];
      matvec(e[g][j], v, du);
      p.pcgrd[base + j] += gu[0] * du[0] + gu[1] * du[1] + gu[2] * du[2];
    }
    if (step == 2 && g >= 2)
      for (int c = 0; c < 3; ++c)
        p.pcgrd[shift_index(g) + c] += gu[0] * m[0][c] + gu[1] * m[1][c] + gu[2] * m[2][c];
  }
}

void atmout(RunContext& run, std::ostream& out) {
  static const Layout kRecord{"(A,2X,I5,1X,A,A,A,A,A,A,3X,3F8.3,2F6.2)"};
  const Atmdat& a = run.atmdat;
  // The atoms of no group (all of them when there are none) at the refined overall
  // angles, every group at its own parameters.
  const Placement pl = placement(run, 1);
  for (std::size_t i = 0; i < static_cast<std::size_t>(a.natom); ++i) {
    float pos[3];
    place_atom(run, pl, i, pos);
    std::string resnum(a.atname[i][2].view());
    rjstfy(resnum, 4);
    const Value v[] = {"ATOM",
                       static_cast<int>(i) + 1,
                       " ",
                       a.atname[i][0],
                       a.atname[i][1],
                       std::string_view(&a.atchn[i], 1),
                       std::string_view(resnum),
                       std::string_view(&a.aticod[i], 1),
                       pos[0],
                       pos[1],
                       pos[2],
                       1.0f,
                       std::fmod(a.atxyzb[i][3], 1000.0f)};
    out << format_records(kRecord, v);
  }
  put(out, "(A,2X,I5,1X,A,A,A,A,A,A,3X,3F8.3,2F6.2)", "TER");
}

bool p1pc_data(RunContext& run) {
  if (!read_search_model(run, "P1POPC")) return false;
  gtgrup(run);
  run.results.p1pc_large_terms = read_b_for_model(run, run.pcrefi.pcbcut);
  return true;
}

void group_scales(const RunContext& run, float scale[kMaxPcPar + 1]) {
  const Pcrefi& p = run.pcrefi;
  const Atmdat& a = run.atmdat;
  std::fill(scale, scale + kMaxPcPar + 1, 1.0f);
  const double per_degree = kPi / 180.0;
  for (int g = 1; g <= p.ngroup; ++g) {
    double sum = 0.0;
    long long count = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.natom) && i < p.atgrp.size(); ++i) {
      if (p.atgrp[i] != g) continue;
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(a.atxyzb[i][static_cast<std::size_t>(c)]) -
                         static_cast<double>(p.grcent[g - 1][c]);
        sum += d * d;
      }
      ++count;
    }
    // A group of one point still turns: at least 1 A of arm.
    const double rg = count > 0 ? std::max(1.0, std::sqrt(sum / static_cast<double>(count))) : 1.0;
    std::fill(scale + angle_index(g), scale + angle_index(g) + 3,
              static_cast<float>(rg * per_degree));
  }
}

void p1pc_peak(RunContext& run, const PcTarget& target, int m, const float start[3]) {
  Pcrefi& p = run.pcrefi;
  std::copy(start, start + 3, p.pcang);
  std::copy(start, start + 3, p.pcpar + 1);

  const PcValues overall = pccgls(run, target, m, 1, 3);
  P1pcPeak& rec = run.results.p1pc.emplace_back();
  rec.peak = m;
  std::copy(p.pcang, p.pcang + 3, rec.start.begin());
  rec.start_p1pc = -overall.before;
  std::copy(p.pcpar + 1, p.pcpar + 4, rec.refined.begin());
  rec.refined_p1pc = -overall.after;
  put(run.prt(),
      "(/,5X,'For rotation function peak #',I3,/,/,10X,'The starting rotation angles are    ',3F10.2,', P1PC ',F10.2)",
      m, std::span<const float>(p.pcang, 3), -overall.before);
  std::copy(p.pcpar + 1, p.pcpar + 4, p.pcang);
  put(run.prt(), "(/,10X,'The angles after overall refinement ',3F10.2,', P1PC ',F10.2)",
      std::span<const float>(p.pcang, 3), -overall.after);
  if (p.ngroup <= 0) return;

  Mat3 r;
  refine_rotation(run, p.pcang, r);
  for (int g = 0; g < p.ngroup; ++g) matvec(r, p.grcent[g], p.rcent[g]);
  // Every group starts where the overall step left the model.
  for (int g = 1; g <= p.ngroup; ++g) {
    std::copy(p.pcang, p.pcang + 3, p.pcpar + angle_index(g));
    if (g >= 2) std::fill(p.pcpar + shift_index(g), p.pcpar + shift_index(g) + 3, 0.0f);
  }
  float scale[kMaxPcPar + 1];
  group_scales(run, scale);
  const int n = 6 * p.ngroup - 3;
  const PcValues groups = pccgls(run, target, m, 2, n, std::span<const float>(scale + 1, n));
  put(run.prt(), "(/,10X,'Group refinement starts at P1PC ',F10.2,' (normalised overlap)')",
      -groups.before);
  put(run.prt(), "(/,10X,'P1PC after individual group refinement ',F10.2,/)", -groups.after);
  put(run.prt(), "(15X,'For group #',I2,', rotation = ',3F10.2)", 1,
      std::span<const float>(p.pcpar + 1, 3));
  for (int g = 2; g <= p.ngroup; ++g)
    put(run.prt(), "(15X,'For group #',I2,', rotation = ',3F10.2,', translation = ',3F10.4)", g,
        std::span<const float>(p.pcpar + angle_index(g), 6));
  rec.groups_p1pc = -groups.after;
  for (int g = 1; g <= p.ngroup; ++g) {
    P1pcGroup& q = rec.groups.emplace_back();
    q.group = g;
    const float* v = g == 1 ? p.pcpar + 1 : p.pcpar + angle_index(g);
    std::copy(v, v + 3, q.rotation.begin());
    if (g >= 2) q.translation = std::array<float, 3>{v[3], v[4], v[5]};
  }
}

void p1popc(RunContext& run) {
  const Cntrol& c = run.cntrol;
  // Every way of not refining is said on the log, so that a run asked for P1PC never
  // ends as if it had refined.
  if (!c.lcros) {
    put(run.log(),
        "(' P1POPC> *Warning* ','P1PC refines the peaks of a cross-rotation search (CROS); ','it is not done')");
    return;
  }
  if (run.miscel.nrsrf != 0 || run.tfuncn.ntfun != 0 || c.lprer) {
    put(run.log(),
        "(' P1POPC> *Warning* ','P1PC refinement is not done after a real-space, ','translation or pre-rotated search')");
    return;
  }
  if (run.loksym.nlocal > 1) {
    put(run.log(),
        "(' P1POPC> *Warning* ','P1PC refinement is not done with more than one local ','symmetry operator')");
    return;
  }
  Svpeak& pk = run.svpeak;
  if (pk.npeak < 1) {
    put(run.log(), "(' P1POPC> *Warning* ','No rotation function peak to refine')");
    return;
  }
  Pcrefi& p = run.pcrefi;
  const int npk = std::min(p.npc1pk, pk.npeak);
  // Up to 200 peaks: the counts take a third digit when they need it.
  put(run.log(),
      npk < 100 ? "(' P1POPC> ','P1PC refinement of ',I2,' peaks')"
                : "(' P1POPC> ','P1PC refinement of ',I3,' peaks')",
      npk);

  if (!p1pc_data(run)) return;

  put(run.log(), "(' P1POPC> ','Number of cycles per refinement step',I3)", p.ncycle);
  nupage(run);
  put(run.prt(), "(/,/,5X,'P1PC refinement of ',I3,' rotation function ','peaks',/)", npk);
  put(run.prt(),
      "(10X,'Number of cycles per refinement step ',I3,/,/,10X,'Large-term cut-off for P1PC refinement ',F6.1)",
      p.ncycle, run.pcrefi.pcbcut);
  put(run.prt(),
      "(/,10X,'Target of the overall step : -sum(Eobs*|Fcalc|), the overlap of observed and ','calculated amplitudes, normalised per shell')");
  if (p.ngroup > 0)
    put(run.prt(),
        "(10X,'Target of the group step   : -sum(Iobs*Icalc)/sum(Icalc**2)**0.5, the overlap ','over the norm of the calculated intensities')");
  put(run.prt(), "(10X,'P1PC is -target, ',A,' 1000 at the start of the first peak')",
      p.ngroup > 0 ? "both scaled to" : "scaled to");

  const std::string name(p.outfil.trimmed());
  std::ofstream out;
  if (!name.empty()) {
    out.open(run_file(run, name), std::ios::out | std::ios::trunc);
    if (!out)
      fatal(run,
            "(/,' P1POPC> *Fatal* ','Error opening output coordinate file ',A,/,' PROGRAM ABORT')",
            name);
    put(run.log(),
        "(' P1POPC> ','Atomic coordinates after refinement are ','written to file -> ',A)", name);
  }

  PcWork work;
  const PcTarget target = [&work](RunContext& r, int step, bool deriv, int n) {
    gtp1pc(r, work, step, deriv, n);
  };
  for (int m = 1; m <= npk; ++m) {
    put(run.log(),
        m < 100 ? "(' P1POPC> ','Working on rotation function peak ',I2)"
                : "(' P1POPC> ','Working on rotation function peak ',I3)",
        m);
    // The fitted angles of the peak when it was fitted, else those of its grid point.
    float start[3];
    if (c.lpkfit && m <= pk.nfitted) {
      std::copy(pk.fitang[m - 1], pk.fitang[m - 1] + 3, start);
    } else {
      int i = 0, j = 0, k = 0, packed = pk.ipeak(m);
      pakind(run, i, j, k, packed);
      start[0] = grid_angle(run.slimtz, 0, i);
      start[1] = grid_angle(run.slimtz, 1, j);
      start[2] = grid_angle(run.slimtz, 2, k);
    }
    p1pc_peak(run, target, m, start);
    if (out.is_open()) {
      put(out,
          "('REMARK',/,'REMARK Atomic model after P1PC refinement ','for RF peak #',I3,/,'REMARK')",
          m);
      atmout(run, out);
    }
  }
  if (out.is_open()) {
    // A model that could not be written whole must not pass for a written one.
    out.flush();
    out.close();
    if (out.fail())
      fatal(run,
            "(/,' P1POPC> *Fatal* ','Error writing output coordinate file ',A,/,' PROGRAM ABORT')",
            name);
  }
}

}  // namespace zent

#include "rotation/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "driver/core/messages.h"
#include "geometry/matrix.h"
#include "reflections/exptab.h"
#include "reflections/packing.h"
#include "rotation/fine_grid.h"
#include "rotation/gfunc.h"

namespace zent {

void clean_matrix(Mat3& m) {
  for (auto& row : m) {
    for (float& v : row) {
      if (std::fabs(v) < 1.0e-4f)
        v = 0.0f;
      else if (std::fabs(std::fabs(v) - 1.0f) < 1.0e-4f)
        v = v > 0.0f ? 1.0f : -1.0f;
    }
  }
}

void kernel_matrix(const RunContext& run, const Mat3& r, Mat3& m) {
  Mat3 t;
  matmpy(run.miscel.bdeort, r, t);
  matmpy(t, run.miscel.aortho, m);
  clean_matrix(m);
}

// Crystal A's look-up table: the expanded half-sphere with its Friedel mates.
void fill_lut(KernelInput& in, const Xxpand& x) {
  int b = 0;
  for (int c = 0; c < 3; ++c) b = std::max(b, in.boxsiz[c] / 2);
  // A term's region meets the data while its nearest point lies within the reach of
  // them: twice the reach, of the box or of the hexagonal disc, beyond the data.
  const int pad = 2 * std::max(b, in.region.reach);
  in.hmax = x.hmax;
  in.kmax = x.kmax;
  in.lmax = x.lmax;
  in.lh = x.hmax + pad;
  in.lk = x.kmax + pad;
  in.ll = x.lmax + pad;
  const std::size_t n = static_cast<std::size_t>(2 * in.lh + 1) *
                        static_cast<std::size_t>(2 * in.lk + 1) *
                        static_cast<std::size_t>(2 * in.ll + 1);
  in.lut.assign(n + 8, 0.0f);
  if (x.fexp.empty()) return;
  for (int l = 0; l <= x.lmax; ++l) {
    for (int k = -x.kmax; k <= x.kmax; ++k) {
      for (int h = -x.hmax; h <= x.hmax; ++h) {
        float v = x.fexp[static_cast<std::size_t>(
            (h + x.hmax) + static_cast<long>(x.nh) * ((k + x.kmax) + static_cast<long>(x.nk) * l))];
        in.lut[static_cast<std::size_t>(in.lut_index(h, k, l))] = v;
        // The Friedel mate (only the half l >= 0 is stored; on l = 0 both are there).
        if (l > 0) in.lut[static_cast<std::size_t>(in.lut_index(-h, -k, -l))] = v;
      }
    }
  }
}

namespace {

// Rotated indices are formed in 4-byte reals; beyond this they cannot be an index of
// the table (at most 150) and are held here before they become integers.
constexpr float kIndexLimit = 1.0e6f;

// The intensity of A at hkl, as the expanded table's look-up gives it: an index beyond
// the storable ones (h, k in -149..150, l in 0..150 after the Friedel reduction) is
// refused, a cell beyond the data reads 0.
float lookup(const KernelInput& in, int h, int k, int l) {
  if (l < 0) {
    h = -h;
    k = -k;
    l = -l;
  }
  if (h + 150 < 1 || h + 150 > 301) throw IndexBeyondTable{"MAXH"};
  if (k + 150 < 1 || k + 150 > 301) throw IndexBeyondTable{"MAXK"};
  if (l + 1 < 1 || l + 1 > 151) throw IndexBeyondTable{"MAXL"};
  if (std::abs(h) > in.lh || std::abs(k) > in.lk || l > in.ll) return 0.0f;
  return in.lut[static_cast<std::size_t>(in.lut_index(h, k, l))];
}

// A rotated index h' is formed in 4-byte reals from a matrix that carries the rounding
// of its sines and cosines and of the cells' matrices: a few units in the last place of
// the length of h'. A fraction of h' that lies within this share of that length (plus
// one) of one half, between two lattice points or between two nodes of the fine grid,
// lies there to rounding and is taken as lying exactly there. The symmetry mates of a
// term have the same length, and so the same share: the rounding of a mate's matrix
// does not decide on which side of a tie its term falls.
constexpr float kTieTolerance = 1.0e-6f;

float tie_tolerance(const float hp[3]) {
  return kTieTolerance * (((std::fabs(hp[0]) + std::fabs(hp[1])) + std::fabs(hp[2])) + 1.0f);
}

// The nearest integer to x (|x| at most kIndexLimit), halves away from zero, a fraction
// within tol of one half counting as one half.
int nearest_point(float x, float tol) { return static_cast<int>(x + std::copysign(0.5f + tol, x)); }

// One box point: its offset and its position in the look-up table relative to the
// centre.
struct BoxPoint {
  int d[3];
  long off;
};

// A weight that depends on the box point alone, or on h' and the point.
template <class Fn>
struct PointWeight {
  Fn fn;
  const float* hp = nullptr;
  const int* n = nullptr;
  void setup(const BoxPoint*, int) {}
  void term(const float* h, const int* c) {
    hp = h;
    n = c;
  }
  float point(int, const int d[3]) { return fn(hp, n, d); }
};
template <class Fn>
PointWeight<Fn> point_weight(Fn fn) {
  return PointWeight<Fn>{fn};
}

// The common loop of the kernels. `lo`/`hi` bound the box offsets of each direction,
// `plus` rounds n from +h M and negates it (the box table kernel). The weight gives G:
// weight.term(h', n) once per term, then weight.point(q, d) for box point q at offset
// d, which returns G for the pair (h', p = n + d), or a negative value to skip it.
template <class Weight>
float kernel_sum(const KernelInput& in, const std::vector<BigTerm>& terms, std::size_t nterms,
                 const Mat3& m, const int lo[3], const int hi[3], bool plus, Weight& weight) {
  const KernelInput& x = in;
  const long sy = 2 * x.lh + 1;
  const long sz = sy * (2 * x.lk + 1);
  BoxPoint box[125];
  int npts = 0;
  int b = 0;
  for (int d1 = lo[0]; d1 <= hi[0]; ++d1)
    for (int d2 = lo[1]; d2 <= hi[1]; ++d2)
      for (int d3 = lo[2]; d3 <= hi[2]; ++d3) {
        box[npts++] = BoxPoint{{d1, d2, d3}, d1 + sy * d2 + sz * d3};
        b = std::max({b, std::abs(d1), std::abs(d2), std::abs(d3)});
      }
  weight.setup(box, npts);
  const int dmax[3] = {x.hmax, x.kmax, x.lmax};
  const float* lut = x.lut.data();
  double sum = 0.0;
  nterms = std::min(nterms, terms.size());
  for (std::size_t i = 0; i < nterms; ++i) {
    const BigTerm& t = terms[i];
    float hp[3];
    int n[3];
    for (int c = 0; c < 3; ++c) {
      float v = static_cast<float>(t.h) * m[0][c] + static_cast<float>(t.k) * m[1][c] +
                static_cast<float>(t.l) * m[2][c];
      // Far beyond any storable index (a cell of 1E11 A): held at the limit so that the
      // integer index cannot wrap; the look-up then stops the run as for any index
      // beyond the table.
      v = v == v ? std::clamp(v, -kIndexLimit, kIndexLimit) : kIndexLimit;
      hp[c] = -v;
    }
    // The nearest lattice point, halves away from zero (rounding +h M and negating gives
    // the same point, the rule being odd).
    const float tol = tie_tolerance(hp);
    for (int c = 0; c < 3; ++c)
      n[c] = plus ? -nearest_point(-hp[c], tol) : nearest_point(hp[c], tol);
    weight.term(hp, n);
    const bool legal =
        std::abs(n[0]) + b <= 149 && std::abs(n[1]) + b <= 149 && std::abs(n[2]) + b <= 149;
    if (!legal) {
      // Near the edge of the storable indices: look up point by point, which stops
      // the run for an index beyond it.
      for (int q = 0; q < npts; ++q) {
        const int* d = box[q].d;
        int p[3] = {n[0] + d[0], n[1] + d[1], n[2] + d[2]};
        float ia = lookup(in, p[0], p[1], p[2]);
        if (ia == 0.0f) continue;
        float g = weight.point(q, d);
        if (g < -1.0f) continue;
        sum += static_cast<double>(t.f * ia * g);
      }
      continue;
    }
    // A box entirely outside the data meets only empty cells.
    if (std::abs(n[0]) > dmax[0] + b || std::abs(n[1]) > dmax[1] + b ||
        std::abs(n[2]) > dmax[2] + b)
      continue;
    const float* centre = lut + x.lut_index(n[0], n[1], n[2]);
    for (int q = 0; q < npts; ++q) {
      float ia = centre[box[q].off];
      if (ia == 0.0f) continue;
      float g = weight.point(q, box[q].d);
      if (g < -1.0f) continue;
      sum += static_cast<double>(t.f * ia * g);
    }
  }
  return static_cast<float>(sum);
}

// Box offsets -box/2 .. +box/2 (box + 1 values for an even size).
void symmetric_box(const KernelInput& in, int lo[3], int hi[3]) {
  for (int c = 0; c < 3; ++c) {
    lo[c] = -in.boxsiz[c] / 2;
    hi[c] = in.boxsiz[c] / 2;
  }
}

// Squared reciprocal length of h' - p in crystal A's metric.
float dist2(const KernelInput& in, const float hp[3], const int n[3], const int d[3]) {
  const float* r = in.rmetr;
  float x = hp[0] - static_cast<float>(n[0] + d[0]);
  float y = hp[1] - static_cast<float>(n[1] + d[1]);
  float z = hp[2] - static_cast<float>(n[2] + d[2]);
  float s = x * x * r[0] + y * y * r[1] + z * z * r[2] + y * z * r[3] + x * z * r[4] + x * y * r[5];
  return s < 0.0f ? 0.0f : s;
}

constexpr float kSkip = -2.0f;

// Four floats processed together (plain SSE on every x86-64, NEON elsewhere).
typedef float Quad __attribute__((vector_size(16)));
typedef std::int32_t IQuad __attribute__((vector_size(16)));
typedef std::uint32_t UQuad __attribute__((vector_size(16)));

inline Quad load_quad(const float* p) {
  Quad q;
  std::memcpy(&q, p, sizeof q);
  return q;
}

// The sum over the metric region (integration_region). Per term: h' and its nearest
// point n as in the box (`plus` as there); the in-plane points within the rim, row by
// row of k (the rim is the radius widened by twice the term's tie tolerance, so that a
// point that the rounding of a mate's matrix puts on either side of the radius is taken
// by both mates); and for each, the box's layers in l around n. The visitor is given
// each term (begin), each in-plane point (plane), each point with data (point) and the
// end of the term (end, which adds the term's share to the sum).
struct PlanePoint {
  int p0, p1;  // h and k of the point
  float u, v;  // h' - p along h and k
  float q;     // squared distance in the hk plane, A^-2
};

// What every term of a sum over the metric region shares: the layers in l, A's metric,
// the look-up table and the coefficients of the rim's rows.
struct MetricWalk {
  const KernelInput& in;
  const IntegrationRegion& reg;
  int lo, hi;      // the box's layers in l around the nearest layer
  const float* r;  // A's reciprocal metric
  const float* lut;
  long sz;  // from one layer of the look-up table to the next
  // Roots of m0 u^2 + (m5 v) u + (m1 v^2 - rim^2) = 0 along a row.
  float inv_a2, disc_v;
  MetricWalk(const KernelInput& in_, const IntegrationRegion& reg_)
      : in(in_),
        reg(reg_),
        lo(-in_.boxsiz[2] / 2),
        hi(in_.boxsiz[2] / 2),
        r(in_.rmetr),
        lut(in_.lut.data()),
        sz(static_cast<long>(2 * in_.lh + 1) * (2 * in_.lk + 1)),
        inv_a2(0.5f / r[0]),
        disc_v(r[5] * r[5] - 4.0f * r[0] * r[1]) {}
};

// The rotated index h' = -h M of a term, held within kIndexLimit.
inline void rotated_index(const BigTerm& t, const Mat3& m, float hp[3]) {
  for (int c = 0; c < 3; ++c) {
    float v = static_cast<float>(t.h) * m[0][c] + static_cast<float>(t.k) * m[1][c] +
              static_cast<float>(t.l) * m[2][c];
    v = v == v ? std::clamp(v, -kIndexLimit, kIndexLimit) : kIndexLimit;
    hp[c] = -v;
  }
}

// One term of the sum over the metric region, walked row by row of k.
template <class Visitor>
void metric_term(const MetricWalk& mw, const BigTerm& t, const Mat3& m, bool plus, Visitor& visit,
                 double& sum) {
  // The smallest integer at or above x, the largest at or below (|x| well below 2^31).
  auto up = [](float v) {
    const int c = static_cast<int>(v);
    return c + (static_cast<float>(c) < v);
  };
  auto down = [](float v) {
    const int c = static_cast<int>(v);
    return c - (static_cast<float>(c) > v);
  };
  const KernelInput& x = mw.in;
  const IntegrationRegion& reg = mw.reg;
  const float* r = mw.r;
  const int reach = reg.reach, lo = mw.lo, hi = mw.hi;
  float hp[3];
  int n[3];
  rotated_index(t, m, hp);
  const float tol = tie_tolerance(hp);
  for (int c = 0; c < 3; ++c) n[c] = plus ? -nearest_point(-hp[c], tol) : nearest_point(hp[c], tol);
  const bool legal =
      std::abs(n[0]) + reach <= 149 && std::abs(n[1]) + reach <= 149 && std::abs(n[2]) + hi <= 149;
  if (legal && (std::abs(n[0]) > x.hmax + reach || std::abs(n[1]) > x.kmax + reach ||
                std::abs(n[2]) > x.lmax + hi))
    return;  // the region meets only empty cells
  const float rim = reg.radius + 2.0f * tol * reg.edge;
  const float rim2 = rim * rim;
  const float vmax = rim * reg.vwidth;
  const int k0 = std::max(n[1] - reach, up(hp[1] - vmax));
  const int k1 = std::min(n[1] + reach, down(hp[1] + vmax));
  visit.begin(t, hp, n, tol);
  for (int p1 = k0; p1 <= k1; ++p1) {
    const float v = hp[1] - static_cast<float>(p1);
    const float disc = mw.disc_v * v * v + 4.0f * r[0] * rim2;
    if (disc < 0.0f) continue;
    const float root = std::sqrt(disc), bv = r[5] * v;
    // u = h' - p in [(-bv - root) / a2, (-bv + root) / a2].
    const int h0 = std::max(n[0] - reach, up(hp[0] - (root - bv) * mw.inv_a2));
    const int h1 = std::min(n[0] + reach, down(hp[0] + (root + bv) * mw.inv_a2));
    for (int p0 = h0; p0 <= h1; ++p0) {
      PlanePoint pp;
      pp.p0 = p0;
      pp.p1 = p1;
      pp.u = hp[0] - static_cast<float>(p0);
      pp.v = v;
      pp.q = pp.u * pp.u * r[0] + v * v * r[1] + pp.u * v * r[5];
      visit.plane(pp);
      const float* col = legal ? mw.lut + x.lut_index(p0, p1, n[2]) : nullptr;
      if (legal && visit.column(pp, col, mw.sz)) continue;
      for (int d = lo; d <= hi; ++d) {
        const int p2 = n[2] + d;
        const float ia = legal ? col[mw.sz * d] : lookup(mw.in, p0, p1, p2);
        // An empty cell adds nothing; the fine-grid visitor adds 0 G for it rather than
        // branch on it.
        if (!Visitor::kEmptyCells && ia == 0.0f) continue;
        const float w = hp[2] - static_cast<float>(p2);
        const float d2 = pp.q + (w * w * r[2] + (v * w * r[3] + pp.u * w * r[4]));
        visit.point(pp, p2, ia, std::max(d2, 0.0f));
      }
    }
  }
  visit.end(sum);
}

template <class Visitor>
double metric_sum(const KernelInput& in, const IntegrationRegion& reg,
                  const std::vector<BigTerm>& terms, std::size_t nterms, const Mat3& m, bool plus,
                  Visitor visit) {
  // (The visitor by value: a local, whose running sums the loop keeps in registers.)
  const MetricWalk mw(in, reg);
  double sum = 0.0;
  nterms = std::min(nterms, terms.size());
  for (std::size_t i = 0; i < nterms; ++i) metric_term(mw, terms[i], m, plus, visit, sum);
  return sum;
}

// A visitor where G depends on the distance alone: every point adds I_B I_A G.
template <class Fn>
struct ByDistance {
  static constexpr bool kEmptyCells = false;
  Fn g_of;
  float f = 0.0f;
  double part = 0.0;
  void begin(const BigTerm& t, const float*, const int*, float) {
    f = t.f;
    part = 0.0;
  }
  void plane(const PlanePoint&) {}
  bool column(const PlanePoint&, const float*, long) { return false; }
  void point(const PlanePoint&, int, float ia, float d2) {
    const float g = g_of(d2);
    if (g < -1.0f) return;
    part += static_cast<double>(f * ia * g);
  }
  void end(double& sum) { sum += part; }
};

// G against the squared distance from the table, linearly interpolated: continuous in
// the distance, so that mates whose distances differ by rounding get G alike.
inline float g_by_distance(const float* table, float per_step, float d2) {
  // Beyond the table (never within the region) the last node; the table holds it twice.
  const float at = std::min(d2 * per_step, static_cast<float>(kGdistN));
  const int j = static_cast<int>(at);
  const float f = at - static_cast<float>(j);
  return table[j] + f * (table[j + 1] - table[j]);
}

// The fine-grid kernels over the metric region: G by distance, the term's sum formed
// first and then weighted by its intensity, as in the box.
struct FineByDistance {
  static constexpr bool kEmptyCells = true;
  const float* table;
  float per_step;
  const float* metric;  // A's reciprocal metric
  int lo, layers;       // the box's layers in l
  float f = 0.0f, s = 0.0f;
  // Up to four layers at once, one to a lane: h' - p along l, its square times the
  // metric's l term, and the running sum (a lane past the layers reads no cell).
  Quad w = {}, ww = {}, acc = {};
  void begin(const BigTerm& t, const float* hp, const int* n, float) {
    f = t.f;
    s = 0.0f;
    acc = Quad{0.0f, 0.0f, 0.0f, 0.0f};
    for (int d = 0; d < 4; ++d) w[d] = hp[2] - static_cast<float>(n[2] + lo + d);
    ww = w * w * metric[2];
  }
  void plane(const PlanePoint&) {}
  // The column of layers of one in-plane point, from its cell of layer 0 (n's), the
  // layers sz apart: the same 4-byte operations lane by lane as point().
  bool column(const PlanePoint& pp, const float* col, long sz) {
    if (layers > 4) return false;
    const float* base = col + sz * lo;
    Quad ia = {base[0], 0.0f, 0.0f, 0.0f};
    for (int d = 1; d < layers; ++d) ia[d] = base[sz * d];
    Quad d2 = pp.q + (ww + (pp.v * w * metric[3] + pp.u * w * metric[4]));
    d2 = d2 < 0.0f ? Quad{0.0f, 0.0f, 0.0f, 0.0f} : d2;
    Quad at = d2 * per_step;
    at = at < static_cast<float>(kGdistN) ? at : static_cast<float>(kGdistN);
    const IQuad j = __builtin_convertvector(at, IQuad);
    const Quad frac = at - __builtin_convertvector(j, Quad);
    const Quad g0 = {table[j[0]], table[j[1]], table[j[2]], table[j[3]]};
    const Quad g1 = {table[j[0] + 1], table[j[1] + 1], table[j[2] + 1], table[j[3] + 1]};
    acc += ia * (g0 + frac * (g1 - g0));
    return true;
  }
  void point(const PlanePoint&, int, float ia, float d2) {
    s += ia * g_by_distance(table, per_step, d2);
  }
  void end(double& sum) {
    sum += static_cast<double>(f * (s + ((acc[0] + acc[1]) + (acc[2] + acc[3]))));
  }
};

}  // namespace

// The in-plane points that the disc around h' can hold, as offsets from n, the lattice
// point nearest to h'. h' - n lies in the square of half-width one half (widened by the
// tie rule's rounding) around n. The square is cut into kCells x kCells cells; which
// cell h' lies in is known per term, and the discs of the rim around the points of one
// cell meet a fixed set of offsets, found once per region: those whose least distance
// from the cell is within the widest rim. Each candidate is then put to the same test,
// in the same 4-byte operations, as the row-by-row walk (row within vmax of h', root of
// the row's quadratic, point between the roots), so that a term sums the same points;
// the candidates run in the walk's order (k outer, h inner), so that the sums are formed
// in the same order too. Each cell's list is padded to whole groups of four with offsets
// that never pass (valid 0).
struct DiscCandidates {
  static constexpr int kCells = 4;
  static constexpr int kMax = 84;  // (2 reach + 1)^2 with reach at most 4, in fours
  bool usable = false;             // false: a disc wider than the lists
  int groups[kCells * kCells] = {};
  std::int32_t du[kCells * kCells][kMax], dv[kCells * kCells][kMax], valid[kCells * kCells][kMax];
  // The cell of h' - n = (a, b): the cell index along each direction.
  static int cell(float a) {
    const int c = static_cast<int>((a + 0.5f) * static_cast<float>(kCells));
    return std::clamp(c, 0, kCells - 1);
  }
};

namespace {

// The least of the quadratic form m0 x^2 + m1 y^2 + m5 x y over x in [x0, x1], y in
// [y0, y1] (a positive definite form: on the rectangle's rim unless 0 is inside).
double least_form(const double m[6], double x0, double x1, double y0, double y1) {
  if (x0 <= 0.0 && 0.0 <= x1 && y0 <= 0.0 && 0.0 <= y1) return 0.0;
  auto form = [m](double x, double y) { return m[0] * x * x + m[1] * y * y + m[5] * x * y; };
  double best = std::numeric_limits<double>::max();
  for (double x : {x0, x1})
    best = std::min(best, form(x, std::clamp(-m[5] * x / (2.0 * m[1]), y0, y1)));
  for (double y : {y0, y1})
    best = std::min(best, form(std::clamp(-m[5] * y / (2.0 * m[0]), x0, x1), y));
  return best;
}

DiscCandidates disc_candidates(const float* metric, const IntegrationRegion& reg) {
  DiscCandidates dc{};
  constexpr int cells = DiscCandidates::kCells;
  double m[6];
  for (int c = 0; c < 6; ++c) m[c] = static_cast<double>(metric[c]);
  // The widest rim (a tie tolerance below 5E-4 inside the storable indices), with a
  // margin far beyond the rounding of the 4-byte test; and each cell widened well beyond
  // the rounding of h' - n and of the tie rule.
  const double rim =
      (static_cast<double>(reg.radius) + 2.0e-3 * static_cast<double>(reg.edge)) * 1.001;
  const double margin = 2.0e-3, step = 1.0 / cells;
  for (int ci = 0; ci < cells * cells; ++ci) {
    const double a0 = -0.5 + step * (ci % cells) - margin, a1 = a0 + step + 2.0 * margin;
    const double b0 = -0.5 + step * (ci / cells) - margin, b1 = b0 + step + 2.0 * margin;
    int count = 0;
    for (int dv = -reg.reach; dv <= reg.reach; ++dv)
      for (int du = -reg.reach; du <= reg.reach; ++du) {
        // h' - p = (a - du, b - dv) for h' = n + (a, b), p = n + (du, dv).
        if (least_form(m, a0 - du, a1 - du, b0 - dv, b1 - dv) > rim * rim) continue;
        if (count >= DiscCandidates::kMax) return dc;
        dc.du[ci][count] = du;
        dc.dv[ci][count] = dv;
        dc.valid[ci][count] = -1;
        ++count;
      }
    dc.groups[ci] = (count + 3) / 4;
  }
  dc.usable = true;
  return dc;
}

// G against the squared distance as pairs (G at node j, G at node j + 1 less G at node
// j), for one load per look-up: the same differences as formed in the look-up.
std::vector<float> distance_pairs(const std::vector<float>& table) {
  std::vector<float> pairs(2 * (kGdistN + 1));
  for (int j = 0; j <= kGdistN; ++j) {
    pairs[static_cast<std::size_t>(2 * j)] = table[static_cast<std::size_t>(j)];
    pairs[static_cast<std::size_t>(2 * j + 1)] =
        table[static_cast<std::size_t>(j + 1)] - table[static_cast<std::size_t>(j)];
  }
  return pairs;
}

constexpr Quad kZero4 = {0.0f, 0.0f, 0.0f, 0.0f};

// Two pairs of the pair table, at nodes i and j, as one group of four.
typedef double Pair2 __attribute__((vector_size(16)));
inline Quad load_pairs(const float* pairs, int i, int j) {
  double a, b;
  std::memcpy(&a, pairs + 2 * i, sizeof a);
  std::memcpy(&b, pairs + 2 * j, sizeof b);
  return reinterpret_cast<Quad>(Pair2{a, b});
}

// The square root lane by lane, correctly rounded as std::sqrt.
inline Quad sqrt4(Quad v) {
#if defined(__SSE__)
  return reinterpret_cast<Quad>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
  return Quad{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

inline IQuad load_iquad(const std::int32_t* p) {
  IQuad q;
  std::memcpy(&q, p, sizeof q);
  return q;
}

// The fine-grid kernel over the metric region, G by distance: per term, the candidates
// of its quarter four at a time, the test of the row walk as a mask, and for each layer
// in l the distance, G interpolated from its table and the cell of the look-up table;
// the four candidates' columns are then added to the term's running column sum one
// after another, as the walk adds them (a candidate outside the rim adds 0). Terms that
// the fast path does not hold (near the edge of the storable indices, or more than four
// layers) take the row walk.
float metric_fine_sum(const KernelInput& in, const IntegrationRegion& reg,
                      const std::vector<BigTerm>& terms, std::size_t nterms, const Mat3& m) {
  if (in.g.gdist.empty() || !in.candidates) return 0.0f;
  const int box = in.boxsiz[2];
  const float* r = in.rmetr;
  const float* table = in.g.gdist.data();
  const float per_step = 1.0f / in.g.gdstep;
  FineByDistance visit{table, per_step, r, -box / 2, box / 2 * 2 + 1};
  const MetricWalk mw(in, reg);
  const KernelInput& x = in;
  const DiscCandidates& dc = *in.candidates;
  const int reach = reg.reach, lo = mw.lo, hi = mw.hi, layers = visit.layers;
  const bool columns = layers <= 4 && dc.usable;
  const float* gp = in.gpairs.data();
  const long sy = 2 * x.lh + 1, sz = mw.sz;
  const float* centre = mw.lut + x.lut_index(0, 0, 0);
  const float inv_a2 = mw.inv_a2, disc_v = mw.disc_v;
  const Quad m3 = {r[3], r[3], r[3], r[3]}, m4 = {r[4], r[4], r[4], r[4]};
  double sum = 0.0;
  nterms = std::min(nterms, terms.size());
  for (std::size_t i = 0; i < nterms; ++i) {
    const BigTerm& t = terms[i];
    float hp[3];
    int n[3];
    rotated_index(t, m, hp);
    const float tol = tie_tolerance(hp);
    for (int c = 0; c < 3; ++c) n[c] = nearest_point(hp[c], tol);
    const bool legal = std::abs(n[0]) + reach <= 149 && std::abs(n[1]) + reach <= 149 &&
                       std::abs(n[2]) + hi <= 149;
    if (!legal || !columns) {
      metric_term(mw, t, m, false, visit, sum);
      continue;
    }
    if (std::abs(n[0]) > x.hmax + reach || std::abs(n[1]) > x.kmax + reach ||
        std::abs(n[2]) > x.lmax + hi)
      continue;  // the region meets only empty cells
    const float rim = reg.radius + 2.0f * tol * reg.edge;
    const float rim2 = rim * rim;
    const float vmax = rim * reg.vwidth;
    // The row test: p1 within [h'2 - vmax, h'2 + vmax], the row's discriminant not
    // negative, p0 between the roots.
    const float row_lo = hp[1] - vmax, row_hi = hp[1] + vmax;
    const float c4 = 4.0f * r[0] * rim2;
    const int q = DiscCandidates::cell(hp[0] - static_cast<float>(n[0])) +
                  DiscCandidates::kCells * DiscCandidates::cell(hp[1] - static_cast<float>(n[1]));
    // h' - p along l for each layer, its square times the metric's l term.
    float w[4], ww[4];
    for (int d = 0; d < 4; ++d) {
      w[d] = hp[2] - static_cast<float>(n[2] + lo + d);
      ww[d] = w[d] * w[d] * r[2];
    }
    // The candidates of the term's cell, for one number of layers.
    auto column_sums = [&](auto layers_c) {
      constexpr int kLayers = decltype(layers_c)::value;
      const float* cl = centre + (n[0] + sy * n[1] + sz * (n[2] + lo));
      const IQuad n0 = {n[0], n[0], n[0], n[0]}, n1 = {n[1], n[1], n[1], n[1]};
      Quad acc = kZero4;
      for (int g = 0; g < dc.groups[q]; ++g) {
        const IQuad du = load_iquad(dc.du[q] + 4 * g), dv = load_iquad(dc.dv[q] + 4 * g);
        const Quad pf0 = __builtin_convertvector(n0 + du, Quad);
        const Quad pf1 = __builtin_convertvector(n1 + dv, Quad);
        const Quad u = hp[0] - pf0, v = hp[1] - pf1;
        const Quad disc = disc_v * v * v + c4;
        const Quad root = sqrt4(disc < 0.0f ? kZero4 : disc);
        const Quad bv = r[5] * v;
        const IQuad inside = load_iquad(dc.valid[q] + 4 * g) & (disc >= 0.0f) & (pf1 >= row_lo) &
                             (pf1 <= row_hi) & (pf0 >= hp[0] - (root - bv) * inv_a2) &
                             (pf0 <= hp[0] + (root + bv) * inv_a2);
        const Quad pq = u * u * r[0] + v * v * r[1] + u * v * r[5];
        const IQuad off = du + static_cast<std::int32_t>(sy) * dv;
        Quad layer[4] = {kZero4, kZero4, kZero4, kZero4};
        for (int d = 0; d < kLayers; ++d) {
          Quad d2 = pq + (ww[d] + (v * w[d] * m3 + u * w[d] * m4));
          d2 = d2 < 0.0f ? kZero4 : d2;
          Quad at = d2 * per_step;
          at = at < static_cast<float>(kGdistN) ? at : static_cast<float>(kGdistN);
          const IQuad j = __builtin_convertvector(at, IQuad);
          const Quad frac = at - __builtin_convertvector(j, Quad);
          // (G at j, difference to j + 1) of lanes 0, 1 and of lanes 2, 3.
          const Quad p01 = load_pairs(gp, j[0], j[1]), p23 = load_pairs(gp, j[2], j[3]);
          const Quad g0 = __builtin_shufflevector(p01, p23, 0, 2, 4, 6);
          const Quad dg = __builtin_shufflevector(p01, p23, 1, 3, 5, 7);
          const float* cd = cl + sz * d;
          const Quad ia = {cd[off[0]], cd[off[1]], cd[off[2]], cd[off[3]]};
          const Quad c = ia * (g0 + frac * dg);
          layer[d] = reinterpret_cast<Quad>(reinterpret_cast<IQuad>(c) & inside);
        }
        // Candidate by candidate, each its column of layers.
        const Quad t01l = __builtin_shufflevector(layer[0], layer[1], 0, 4, 1, 5);
        const Quad t23l = __builtin_shufflevector(layer[2], layer[3], 0, 4, 1, 5);
        const Quad t01h = __builtin_shufflevector(layer[0], layer[1], 2, 6, 3, 7);
        const Quad t23h = __builtin_shufflevector(layer[2], layer[3], 2, 6, 3, 7);
        acc += __builtin_shufflevector(t01l, t23l, 0, 1, 4, 5);
        acc += __builtin_shufflevector(t01l, t23l, 2, 3, 6, 7);
        acc += __builtin_shufflevector(t01h, t23h, 0, 1, 4, 5);
        acc += __builtin_shufflevector(t01h, t23h, 2, 3, 6, 7);
      }
      return acc;
    };
    // (An odd number of layers up to four: one or three.)
    const Quad acc = layers == 1 ? column_sums(std::integral_constant<int, 1>{})
                                 : column_sums(std::integral_constant<int, 3>{});
    sum += static_cast<double>(t.f * (0.0f + ((acc[0] + acc[1]) + (acc[2] + acc[3]))));
  }
  return static_cast<float>(sum);
}

// The fine-grid kernel's view of the packed G table for the current box.
struct PackedG {
  int lo[3], hi[3], top[3];
  int quads = 0;       // groups of four per row of h offsets
  int per = 0;         // floats per starting node
  int bmin[3], nb[3];  // range of starting nodes held
};

// The range of starting nodes in one direction: the node of the fraction n - h' runs
// over the centre node -5 .. +5 for n - h' in [-0.5, 0.5]; one node of margin on each
// side covers a fraction that rounding has carried just past one half.
void node_range(int box, int& bmin, int& nb) {
  bmin = fine_centre(box) - 6;
  nb = 13;
}

// The layout of the packed G table for the input's box; fills the table when given one.
PackedG packed_g(const KernelInput& in, std::vector<float>* fill = nullptr) {
  const Geegee& g = in.g;
  PackedG p{};
  symmetric_box(in, p.lo, p.hi);
  for (int c = 0; c < 3; ++c) {
    p.top[c] = 10 * in.boxsiz[c] + 1;
    node_range(in.boxsiz[c], p.bmin[c], p.nb[c]);
  }
  const int w = p.hi[0] - p.lo[0] + 1;
  p.quads = (w + 3) / 4;
  p.per = 4 * p.quads * (p.hi[1] - p.lo[1] + 1) * (p.hi[2] - p.lo[2] + 1);
  if (!fill) return p;
  std::vector<float>& pack = *fill;
  pack.assign(
      static_cast<std::size_t>(p.per) * static_cast<std::size_t>(p.nb[0] * p.nb[1] * p.nb[2]),
      0.0f);
  std::size_t at = 0;
  for (int b3 = 0; b3 < p.nb[2]; ++b3)
    for (int b2 = 0; b2 < p.nb[1]; ++b2)
      for (int b1 = 0; b1 < p.nb[0]; ++b1) {
        const int base[3] = {p.bmin[0] + b1, p.bmin[1] + b2, p.bmin[2] + b3};
        for (int d3 = p.lo[2]; d3 <= p.hi[2]; ++d3)
          for (int d2 = p.lo[1]; d2 <= p.hi[1]; ++d2)
            for (int j = 0; j < 4 * p.quads; ++j, ++at) {
              const int d[3] = {p.lo[0] + j, d2, d3};
              if (d[0] > p.hi[0]) continue;
              int node[3];
              bool on_grid = true;
              for (int c = 0; c < 3; ++c) {
                node[c] = base[c] + 10 * d[c];
                if (node[c] < 1 || node[c] > p.top[c]) on_grid = false;
              }
              if (on_grid) pack[at] = g.ggrid_at(node[0], node[1], node[2]);
            }
      }
  return p;
}

// The packed block of the starting node r (relative to bmin).
inline long packed_index(const PackedG& pk, const IQuad& r) {
  return r[0] + static_cast<long>(pk.nb[0]) * (r[1] + static_cast<long>(pk.nb[1]) * r[2]);
}

// The two running sums of one box sum, added: rows of h offsets, four
// at a time (kQuads groups of four per row; kRows rows, or nrow where kRows is 0).
template <int kQuads, int kRows>
[[gnu::always_inline]] inline Quad box_rows(const float* cl, const float* gp, const long* roff,
                                            int nrow) {
  const int rows = kRows > 0 ? kRows : nrow;
  Quad acc0 = {0.0f, 0.0f, 0.0f, 0.0f}, acc1 = acc0;
  if constexpr (kQuads == 1) {
    int r = 0;
    for (; r + 1 < rows; r += 2) {
      acc0 += load_quad(cl + roff[r]) * load_quad(gp + 4 * r);
      acc1 += load_quad(cl + roff[r + 1]) * load_quad(gp + 4 * r + 4);
    }
    if (r < rows) acc0 += load_quad(cl + roff[r]) * load_quad(gp + 4 * r);
  } else {
    for (int r = 0; r < rows; ++r) {
      const float* row = cl + roff[r];
      const float* gr = gp + 8 * r;
      acc0 += load_quad(row) * load_quad(gr);
      acc1 += load_quad(row + 4) * load_quad(gr + 4);
    }
  }
  return acc0 + acc1;
}

// The box sum of a term whose lattice point is at cl in the look-up table, against the
// packed G values gp of its starting node: rows of h offsets, four at a time.
inline float packed_box_sum(const float* cl, const float* gp, const long* roff, int nrow,
                            int quads) {
  const Quad acc =
      quads == 1 ? box_rows<1, 0>(cl, gp, roff, nrow) : box_rows<2, 0>(cl, gp, roff, nrow);
  return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

// The per-term geometry of the fine-grid kernel across the terms, one term to a lane of
// a vector, each lane the same 4-byte operations, in the same order, as the term-by-term
// loop. What it finds for a term is where its box lies in the look-up table and in the
// packed G table, or that the term is special (near a tie or an edge) and takes the
// term-by-term path.
typedef float Oct __attribute__((vector_size(32)));
typedef std::int32_t IOct __attribute__((vector_size(32)));

// The terms of one block: their geometry is found while the box sums of the block
// before are formed (the one is arithmetic, the other waits on memory), then their own
// box sums.
constexpr int kBlock = 256;

// What the geometry of a term needs, all of it fixed for one matrix.
struct TermGeometry {
  float m[3][3];  // the kernel matrix, m[row][column]
  float gor[3];   // gorign
  // |n| at most this: away from the storable edge, its box meeting the data.
  float near[3];
  float tie_limit, half_limit;
  // The strides of the look-up table, and those of the packed G table, its first node
  // folded into one base. The offsets are formed in 4-byte reals, exact as whole numbers
  // below 2^24 (FineGridSum sees that they are).
  float sy, sz;
  float per, nb0, nb1, base;
};

// The geometry of one block of terms: the ordinary terms in term order (the start of
// each box in the look-up table relative to the centre, that of its node's block in the
// packed G table, the intensity), and the positions of the special ones in the block.
struct TermBlock {
  alignas(32) std::int32_t cl[kBlock], gp[kBlock];
  alignas(32) float f[kBlock];
  std::int32_t special[kBlock];
  int ordinary = 0, specials = 0;
};

// The tables of the box sums.
struct BoxTables {
  const float* centre;  // the look-up table at index 0
  const float* pack;    // the packed G table
  const long* roff;     // the rows of h offsets
  int nrow, quads;
};

// The geometry with vectors F of reals and I of integers, kW terms at a time.
template <class F, class I>
struct GeometryLanes {
  static constexpr int kW = sizeof(F) / sizeof(float);
  I sign, half_bits, magnitude;
  F half, tenth, three_halves;
  F m[3][3], gor[3], near[3];
  F tie_limit, half_limit, sy, sz, per, nb0, nb1, base;

  [[gnu::always_inline]] explicit GeometryLanes(const TermGeometry& g) {
    sign = I{} + INT32_MIN;
    half_bits = I{} + 0x3f000000;  // 0.5f
    magnitude = ~sign;
    half = F{} + 0.5f;
    tenth = F{} + 0.1f;
    three_halves = F{} + 1.5f;
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 3; ++r) m[r][c] = F{} + g.m[r][c];
      gor[c] = F{} + g.gor[c];
      near[c] = F{} + g.near[c];
    }
    tie_limit = F{} + g.tie_limit;
    half_limit = F{} + g.half_limit;
    sy = F{} + g.sy;
    sz = F{} + g.sz;
    per = F{} + g.per;
    nb0 = F{} + g.nb0;
    nb1 = F{} + g.nb1;
    base = F{} + g.base;
  }

  // Terms j .. j+kW-1 of the n terms t (those past n idle), onto the block's lists.
  [[gnu::always_inline]] void step(const BigTerm* t, int j, int n, TermBlock& b) const {
    const bool whole = j + kW <= n;
    I hi = I{}, ki = I{}, li = I{};
    F fv = F{};
    for (int w = 0; w < kW; ++w) {
      if (!whole && j + w >= n) break;
      hi[w] = t[j + w].h;
      ki[w] = t[j + w].k;
      li[w] = t[j + w].l;
      fv[w] = t[j + w].f;
    }
    const F h = __builtin_convertvector(hi, F), k = __builtin_convertvector(ki, F),
            l = __builtin_convertvector(li, F);
    F nf[3], node[3];
    I special = I{};
    for (int c = 0; c < 3; ++c) {
      // h' = -h M, then the nearest lattice point, halves away from zero: int(h' + 0.5
      // with the sign of h').
      const F hp = -((h * m[0][c] + k * m[1][c]) + l * m[2][c]);
      const I away = (reinterpret_cast<I>(hp) & sign) | half_bits;
      nf[c] =
          __builtin_convertvector(__builtin_convertvector(hp + reinterpret_cast<F>(away), I), F);
      // The fine-grid node of the offset f = n - h': int(x), x = (f - gorign)/0.1 + 1.5.
      const F f = nf[c] - hp;
      const F x = (f - gor[c]) / tenth + three_halves;
      node[c] = __builtin_convertvector(__builtin_convertvector(x, I), F);
      // Special: n beyond [-near, near] (an index far beyond the table converts to the
      // most negative integer, which counts as outside), x within rounding of a whole
      // number, or h' within rounding of one half.
      const F an = reinterpret_cast<F>(reinterpret_cast<I>(nf[c]) & magnitude);
      const F dx = reinterpret_cast<F>(reinterpret_cast<I>(x - node[c] - half) & magnitude);
      const F af = reinterpret_cast<F>(reinterpret_cast<I>(f) & magnitude);
      special |= (an > near[c]) | (dx >= tie_limit) | (af >= half_limit);
    }
    // The offsets, exact in 4-byte reals for an ordinary term; 0 for a special one.
    const I keep = ~special;
    const F cl = (nf[0] + sy * nf[1]) + sz * nf[2];
    const F gp = per * ((node[0] + nb0 * (node[1] + nb1 * node[2])) - base);
    const I icl = __builtin_convertvector(reinterpret_cast<F>(reinterpret_cast<I>(cl) & keep), I);
    const I igp = __builtin_convertvector(reinterpret_cast<F>(reinterpret_cast<I>(gp) & keep), I);
    // The ordinary terms onto the list, in order; the special ones set aside.
    I any = special;
    if constexpr (kW == 8) {
      any |= __builtin_shufflevector(any, any, 4, 5, 6, 7, 0, 1, 2, 3);
      any |= __builtin_shufflevector(any, any, 2, 3, 0, 1, 6, 7, 4, 5);
      any |= __builtin_shufflevector(any, any, 1, 0, 3, 2, 5, 4, 7, 6);
    } else {
      any |= __builtin_shufflevector(any, any, 2, 3, 0, 1);
      any |= __builtin_shufflevector(any, any, 1, 0, 3, 2);
    }
    if (!any[0] && whole) {
      std::memcpy(b.cl + b.ordinary, &icl, sizeof icl);
      std::memcpy(b.gp + b.ordinary, &igp, sizeof igp);
      std::memcpy(b.f + b.ordinary, &fv, sizeof fv);
      b.ordinary += kW;
      return;
    }
    for (int w = 0; w < kW && j + w < n; ++w) {
      if (special[w]) {
        b.special[b.specials++] = j + w;
      } else {
        b.cl[b.ordinary] = icl[w];
        b.gp[b.ordinary] = igp[w];
        b.f[b.ordinary] = fv[w];
        ++b.ordinary;
      }
    }
  }
};

// The box sums of the ordinary terms of a block (cur) added to sum in term order, the
// geometry of the n terms t of the next block found on the way. Four terms at a time:
// the four-lane sums of their boxes transposed, so that one vector holds the four box
// sums, each (a0 + a1) + (a2 + a3) as packed_box_sum forms it.
template <class F, class I, int kQuads, int kRows>
[[gnu::always_inline]] inline double block_sums(const TermGeometry& g, const BoxTables& bt,
                                                const TermBlock& cur, const BigTerm* t, int n,
                                                TermBlock& next, double sum) {
  const GeometryLanes<F, I> geo(g);
  constexpr int kW = GeometryLanes<F, I>::kW;
  next.ordinary = next.specials = 0;
  const int steps = (n + kW - 1) / kW;
  const int groups = cur.ordinary / 4;
  // One step of the next block's geometry after every `every` groups of box sums.
  const int every = steps > 0 ? std::max(1, groups / steps) : groups + 1;
  int done = 0, wait = every;
  const float* centre = bt.centre;
  const float* pack = bt.pack;
  const long* roff = bt.roff;
  const int nrow = bt.nrow;
  int q = 0;
  for (; q + 4 <= cur.ordinary; q += 4) {
    const Quad a = box_rows<kQuads, kRows>(centre + cur.cl[q], pack + cur.gp[q], roff, nrow);
    const Quad b =
        box_rows<kQuads, kRows>(centre + cur.cl[q + 1], pack + cur.gp[q + 1], roff, nrow);
    const Quad c =
        box_rows<kQuads, kRows>(centre + cur.cl[q + 2], pack + cur.gp[q + 2], roff, nrow);
    const Quad d =
        box_rows<kQuads, kRows>(centre + cur.cl[q + 3], pack + cur.gp[q + 3], roff, nrow);
    const Quad ab =
        __builtin_shufflevector(a, b, 0, 2, 4, 6) + __builtin_shufflevector(a, b, 1, 3, 5, 7);
    const Quad cd =
        __builtin_shufflevector(c, d, 0, 2, 4, 6) + __builtin_shufflevector(c, d, 1, 3, 5, 7);
    const Quad box =
        __builtin_shufflevector(ab, cd, 0, 2, 4, 6) + __builtin_shufflevector(ab, cd, 1, 3, 5, 7);
    const Quad w = load_quad(cur.f + q) * box;
    sum += static_cast<double>(w[0]);
    sum += static_cast<double>(w[1]);
    sum += static_cast<double>(w[2]);
    sum += static_cast<double>(w[3]);
    if (--wait == 0) {
      wait = every;
      if (done < steps) geo.step(t, kW * done++, n, next);
    }
  }
  for (; q < cur.ordinary; ++q) {
    const Quad a = box_rows<kQuads, kRows>(centre + cur.cl[q], pack + cur.gp[q], roff, nrow);
    sum += static_cast<double>(cur.f[q] * ((a[0] + a[1]) + (a[2] + a[3])));
  }
  for (; done < steps; ++done) geo.step(t, kW * done, n, next);
  return sum;
}

// block_sums for the box: the common boxes (3 x 3 x 3: 9 rows of one group of four;
// 5 x 5 x 5 and 4 x 4 x 4: 25 rows of two) with their rows unrolled.
template <class F, class I>
[[gnu::always_inline]] inline double block_sums_box(const TermGeometry& g, const BoxTables& bt,
                                                    const TermBlock& cur, const BigTerm* t, int n,
                                                    TermBlock& next, double sum) {
  if (bt.quads == 1 && bt.nrow == 9) return block_sums<F, I, 1, 9>(g, bt, cur, t, n, next, sum);
  if (bt.quads == 2 && bt.nrow == 25) return block_sums<F, I, 2, 25>(g, bt, cur, t, n, next, sum);
  if (bt.quads == 1) return block_sums<F, I, 1, 0>(g, bt, cur, t, n, next, sum);
  return block_sums<F, I, 2, 0>(g, bt, cur, t, n, next, sum);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same eight terms at a time on a machine with AVX2: the same operations lane by
// lane, so the same floats.
[[gnu::target("avx2")]] double block_sums_avx2(const TermGeometry& g, const BoxTables& bt,
                                               const TermBlock& cur, const BigTerm* t, int n,
                                               TermBlock& next, double sum) {
  return block_sums_box<Oct, IOct>(g, bt, cur, t, n, next, sum);
}
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#else
double block_sums_avx2(const TermGeometry& g, const BoxTables& bt, const TermBlock& cur,
                       const BigTerm* t, int n, TermBlock& next, double sum) {
  return block_sums_box<Quad, IQuad>(g, bt, cur, t, n, next, sum);
}
bool has_avx2() { return false; }
#endif

double block_sums_quad(const TermGeometry& g, const BoxTables& bt, const TermBlock& cur,
                       const BigTerm* t, int n, TermBlock& next, double sum) {
  return block_sums_box<Quad, IQuad>(g, bt, cur, t, n, next, sum);
}

// The fine-grid kernel, the one of every ordinary search, written out for speed: the
// node of the fraction n - h' is found once per term (two nodes along each direction
// where the fraction lies half-way between them, their box sums averaged), and inside
// the data the box is summed four h offsets at a time against the packed G table (an
// empty cell adds 0 * G, as does a node off the tabulated grid). The box sum of a term
// is formed first and then weighted by the term's intensity.
//
// Half-way points. A fraction of h' within rounding of one half (tie_tolerance) is taken
// as one half, and n rounds away from zero. Where the offset n - h' lies half-way
// between two nodes of the fine grid (to rounding, ten times that in node units), both
// nodes are taken and their G averaged. The rule is then the same for an offset and its
// mirror image, as the symmetry mates of a rotation need (G is even; the upper node
// alone, as int(x) takes it, gave the mirror image the node 0.1 nearer to the centre),
// and it is the linear interpolation of G half-way, where either node alone would bias
// every value at the special orientations, where many terms sit on such ties.
class FineGridSum {
 public:
  FineGridSum(const KernelInput& in, const Mat3& m) : in_(in), x_(in), g_(in.g), pk_(packed_g(in)) {
    const int* lo = pk_.lo;
    const int* hi = pk_.hi;
    sy_ = 2 * x_.lh + 1;
    sz_ = sy_ * (2 * x_.lk + 1);
    for (int d1 = lo[0]; d1 <= hi[0]; ++d1)
      for (int d2 = lo[1]; d2 <= hi[1]; ++d2)
        for (int d3 = lo[2]; d3 <= hi[2]; ++d3) {
          dd_[npts_][0] = d1;
          dd_[npts_][1] = d2;
          dd_[npts_][2] = d3;
          loff_[npts_] = d1 + sy_ * d2 + sz_ * d3;
          goff_[npts_] = 10L * d1 + 10L * kGgridN * d2 + 10L * kGgridN * kGgridN * d3;
          b_ = std::max({b_, std::abs(d1), std::abs(d2), std::abs(d3)});
          ++npts_;
        }
    for (int d3 = lo[2]; d3 <= hi[2]; ++d3)
      for (int d2 = lo[1]; d2 <= hi[1]; ++d2) roff_[nrow_++] = lo[0] + sy_ * d2 + sz_ * d3;
    dmax_[0] = x_.hmax;
    dmax_[1] = x_.kmax;
    dmax_[2] = x_.lmax;
    centre_ = x_.lut.data() + x_.lut_index(0, 0, 0);
    for (int c = 0; c < 3; ++c) {
      m0_[c] = m[0][c];
      m1_[c] = m[1][c];
      m2_[c] = m[2][c];
      gor_[c] = g_.gorign[c];
      near_[c] = std::min(149 - b_, dmax_[c] + b_);
      bmin_[c] = pk_.bmin[c];
      bcount_[c] = pk_.nb[c];
    }
    // A term kept in the main loop has |n| <= near, so |h'1| + |h'2| + |h'3| + 1 below
    // near1 + near2 + near3 + 2.5: no term there has a larger tie_tolerance than that.
    // Twice that, for the rounding of x and f.
    const float most =
        2.0f * kTieTolerance * (static_cast<float>(near_[0] + near_[1] + near_[2]) + 2.5f);
    for (int c = 0; c < 4; ++c) {
      tie_limit_[c] = 0.5f - 10.0f * most;
      half_limit_[c] = 0.5f - most;
    }
    for (int c = 0; c < 3; ++c) centre_node_[c] = fine_centre(in.boxsiz[c]);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) geo_.m[r][c] = m[r][c];
    for (int c = 0; c < 3; ++c) {
      geo_.gor[c] = gor_[c];
      geo_.near[c] = static_cast<float>(near_[c]);
    }
    geo_.tie_limit = tie_limit_[0];
    geo_.half_limit = half_limit_[0];
    geo_.sy = static_cast<float>(sy_);
    geo_.sz = static_cast<float>(sz_);
    geo_.per = static_cast<float>(pk_.per);
    geo_.nb0 = static_cast<float>(pk_.nb[0]);
    geo_.nb1 = static_cast<float>(pk_.nb[1]);
    const long long base =
        pk_.bmin[0] + pk_.nb[0] * (pk_.bmin[1] + static_cast<long long>(pk_.nb[1]) * pk_.bmin[2]);
    geo_.base = static_cast<float>(base);
    // The offsets of an ordinary term (|n| <= near, its node in the packed range) are
    // whole numbers below 2^24, exact in 4-byte reals, at every step of their sums.
    const long long exact = 1LL << 24;
    const long long reach = near_[0] + sy_ * near_[1] + sz_ * near_[2];
    long long nodes = 0;
    for (int c = 2; c >= 0; --c) nodes = nodes * pk_.nb[c] + std::abs(pk_.bmin[c]) + pk_.nb[c];
    const long long blocks = static_cast<long long>(pk_.per) * pk_.nb[0] * pk_.nb[1] * pk_.nb[2];
    geometry_across_ = reach < exact && nodes < exact && blocks < exact;
  }

  // The sum over the terms in two passes: the geometry of a block of terms across the
  // terms (eight to a vector with AVX2, else four), then the box sums.
  float sum(const std::vector<BigTerm>& terms, std::size_t nterms, bool eight) const;
  float sum(const std::vector<BigTerm>& terms, std::size_t nterms) const {
    return sum(terms, nterms, has_avx2());
  }
  // The same sum term by term, each term's geometry and box sum in turn.
  float sum_by_term(const std::vector<BigTerm>& terms, std::size_t nterms) const;

 private:
  float special_term(const Quad& hpv) const;

  const KernelInput& in_;
  const KernelInput& x_;
  const Geegee& g_;
  const PackedG pk_;
  long sy_ = 0, sz_ = 0;
  // Box points in the order of the stated sum, for the terms near the edges.
  int dd_[125][3];
  long loff_[125], goff_[125];
  int npts_ = 0, b_ = 0;
  // The start of each row of h offsets in the look-up table, relative to the centre.
  long roff_[25];
  int nrow_ = 0;
  int dmax_[3];
  const float* centre_ = nullptr;
  // The per-term geometry four lanes at a time (the fourth lane idle): the same 4-byte
  // operations, in the same order, as the scalar statement of the method.
  Quad m0_ = {}, m1_ = {}, m2_ = {}, gor_ = {};
  // Inside these limits a term is away from the storable edge and its box meets the data.
  IQuad near_ = {0, 0, 0, 1 << 20};
  IQuad bmin_ = {}, bcount_ = {0, 0, 0, 1 << 20};
  // One half less twice the largest tie_tolerance of a term in the main loop, in node
  // units (ten times) and in index units.
  Quad tie_limit_ = {}, half_limit_ = {};
  IQuad centre_node_ = {};  // the node of offset 0
  // The same geometry across the terms.
  TermGeometry geo_ = {};
  bool geometry_across_ = false;  // whether the offsets are exact in 4-byte reals
};

constexpr Quad kTenth = {0.1f, 0.1f, 0.1f, 0.1f};
constexpr Quad kHalf = {0.5f, 0.5f, 0.5f, 0.5f};
constexpr Quad kOne = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr Quad kThreeHalves = {1.5f, 1.5f, 1.5f, 1.5f};
constexpr IQuad kSign = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
constexpr IQuad kHalfBits = {0x3f000000, 0x3f000000, 0x3f000000, 0x3f000000};  // 0.5f
constexpr IQuad kMagnitude = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};

inline Quad fabs4(Quad v) {
  return reinterpret_cast<Quad>(reinterpret_cast<IQuad>(v) & kMagnitude);
}

// The rotated index h' = -h M of a term.
inline Quad rotated(const BigTerm& t, const Quad& m0, const Quad& m1, const Quad& m2) {
  return -((static_cast<float>(t.h) * m0 + static_cast<float>(t.k) * m1) +
           static_cast<float>(t.l) * m2);
}

float FineGridSum::sum_by_term(const std::vector<BigTerm>& terms, std::size_t nterms) const {
  // Locals, for the loop to keep in registers.
  const float* pack = in_.gpack.data();
  const float* centre = centre_;
  const long* roff = roff_;
  const long sy = sy_, sz = sz_, per = pk_.per, nb0 = pk_.nb[0], nb1 = pk_.nb[1];
  const int nrow = nrow_, quads = pk_.quads;
  const Quad m0 = m0_, m1 = m1_, m2 = m2_, gor = gor_;
  const IQuad near = near_, near2 = near_ + near_, bmin = bmin_;
  const Quad tie_limit = tie_limit_, half_limit = half_limit_;
  // The terms near a tie or near the edges are few; they are set aside and summed in
  // a loop of their own, so that the main loop makes no call.
  constexpr int kPending = 256;
  std::uint32_t pending[kPending];
  double sum = 0.0, rest = 0.0;
  nterms = std::min(nterms, terms.size());
  std::size_t i = 0;
  while (i < nterms) {
    int np = 0;
    for (; i < nterms && np < kPending; ++i) {
      const BigTerm& t = terms[i];
      const Quad hpv = rotated(t, m0, m1, m2);
      // The nearest lattice point, halves away from zero: int(h' + 0.5 with the sign of h').
      const IQuad nv = __builtin_convertvector(
          hpv + reinterpret_cast<Quad>((reinterpret_cast<IQuad>(hpv) & kSign) | kHalfBits), IQuad);
      // The fine-grid node of the offset f = n - h': int(x), x = (f - gorign)/0.1 + 1.5.
      const Quad f = __builtin_convertvector(nv, Quad) - hpv;
      const Quad xv = (f - gor) / kTenth + kThreeHalves;
      const IQuad nearest = __builtin_convertvector(xv, IQuad);
      const IQuad rv = nearest - bmin;
      // Compared as unsigned: n in [-near, near]. An index far beyond the table (a cell
      // of 1E11 A) converts to the most negative integer, which then still counts as
      // outside. Inside, |f| <= 1/2 puts the node in the packed range.
      const IQuad outside = reinterpret_cast<UQuad>(nv + near) > reinterpret_cast<UQuad>(near2);
      // Set aside: the terms near the edges, those whose x may lie within rounding of a
      // whole number (half-way between two nodes), and those whose h' may lie within
      // rounding of one half (|f| near 1/2).
      const Quad dx = fabs4(xv - __builtin_convertvector(nearest, Quad) - kHalf);
      const IQuad special = outside | (dx >= tie_limit) | (fabs4(f) >= half_limit);
      if (special[0] | special[1] | special[2]) {
        pending[np++] = static_cast<std::uint32_t>(i);
        continue;
      }
      const float* cl = centre + (nv[0] + sy * nv[1] + sz * nv[2]);
      const float* gp = pack + per * (rv[0] + nb0 * (rv[1] + nb1 * rv[2]));
      sum += static_cast<double>(t.f * packed_box_sum(cl, gp, roff, nrow, quads));
    }
    for (int q = 0; q < np; ++q) {
      const BigTerm& t = terms[pending[q]];
      rest += static_cast<double>(t.f * special_term(rotated(t, m0, m1, m2)));
    }
  }
  return static_cast<float>(sum + rest);
}

float FineGridSum::sum(const std::vector<BigTerm>& terms, std::size_t nterms, bool eight) const {
  if (!geometry_across_) return sum_by_term(terms, nterms);
  auto* block_sums = eight ? block_sums_avx2 : block_sums_quad;
  const BoxTables bt{centre_, in_.gpack.data(), roff_, nrow_, pk_.quads};
  const Quad m0 = m0_, m1 = m1_, m2 = m2_;
  TermBlock blocks[2];
  double sum = 0.0, rest = 0.0;
  nterms = std::min(nterms, terms.size());
  auto block_size = [nterms](std::size_t i0) {
    return static_cast<int>(std::min<std::size_t>(kBlock, nterms - std::min(nterms, i0)));
  };
  // The geometry of the first block; then block by block, the box sums of one with the
  // geometry of the next, then its special terms.
  sum = block_sums(geo_, bt, blocks[1], terms.data(), block_size(0), blocks[0], sum);
  for (std::size_t i0 = 0, k = 0; i0 < nterms; i0 += kBlock, ++k) {
    const TermBlock& cur = blocks[k % 2];
    sum = block_sums(geo_, bt, cur, terms.data() + std::min(nterms, i0 + kBlock),
                     block_size(i0 + kBlock), blocks[(k + 1) % 2], sum);
    for (int q = 0; q < cur.specials; ++q) {
      const BigTerm& t = terms[i0 + static_cast<std::size_t>(cur.special[q])];
      rest += static_cast<double>(t.f * special_term(rotated(t, m0, m1, m2)));
    }
  }
  return static_cast<float>(sum + rest);
}

// The box sum of a term near a tie or near the edges of the storable indices.
float FineGridSum::special_term(const Quad& hpv) const {
  // tie_tolerance, (|h'1| + |h'2|) + |h'3| + 1 in every lane (the fourth lane is 0).
  const Quad ah = fabs4(hpv);
  const Quad ah2 = ah + __builtin_shufflevector(ah, ah, 1, 0, 3, 2);
  const Quad tol = (ah2 + __builtin_shufflevector(ah2, ah2, 2, 3, 0, 1) + kOne) * kTieTolerance;
  // The nearest lattice point, a fraction within tol of one half counting as one half:
  // int(h' + (0.5 + tol) with the sign of h').
  const IQuad away = (reinterpret_cast<IQuad>(hpv) & kSign) | reinterpret_cast<IQuad>(kHalf + tol);
  const IQuad nv = __builtin_convertvector(hpv + reinterpret_cast<Quad>(away), IQuad);
  // The node of the offset f = n - h', as in the main loop, and whether f lies half-way
  // between two nodes: u = f/0.1 within 10 tol of a half. u is odd in f to the last bit,
  // so that a term and its mirror image (-h') decide alike.
  const Quad f = __builtin_convertvector(nv, Quad) - hpv;
  const IQuad nearest = __builtin_convertvector((f - gor_) / kTenth + kThreeHalves, IQuad);
  const Quad u = f / kTenth;
  const IQuad ut = __builtin_convertvector(u, IQuad);
  const Quad ur = u - __builtin_convertvector(ut, Quad);
  const IQuad tie = fabs4(fabs4(ur) - kHalf) <= tol * 10.0f;
  // The lower node of a tie: the centre's node plus int(u), less one for u < 0.
  const IQuad basev = (tie & (centre_node_ + ut + (ur < 0.0f))) | (~tie & nearest);
  const IQuad anv = nv < 0 ? -nv : nv;
  const IQuad rv = basev - bmin_;
  const IQuad off_pack = (rv < 0) | (rv - tie >= bcount_);
  const IQuad outside = (reinterpret_cast<UQuad>(anv) > reinterpret_cast<UQuad>(near_)) | off_pack;
  const int n[3] = {nv[0], nv[1], nv[2]};
  const int base[3] = {basev[0], basev[1], basev[2]};
  // The second node of each direction with a tie (0 or 1 further on).
  const int up[3] = {-tie[0], -tie[1], -tie[2]};
  const float count = static_cast<float>((1 + up[0]) * (1 + up[1]) * (1 + up[2]));
  bool legal = true, packed = true;
  if (outside[0] | outside[1] | outside[2]) {
    const int an[3] = {anv[0], anv[1], anv[2]};
    const int b = b_;
    auto storable = [b](int a) {
      return static_cast<unsigned>(a) + static_cast<unsigned>(b) <= 149u;
    };
    legal = storable(an[0]) && storable(an[1]) && storable(an[2]);
    if (legal && (an[0] > dmax_[0] + b || an[1] > dmax_[1] + b || an[2] > dmax_[2] + b))
      return 0.0f;  // a box entirely outside the data meets only empty cells
    packed = !(off_pack[0] | off_pack[1] | off_pack[2]);
  }
  float s = 0.0f;
  if (legal && packed) {
    const float* cl = centre_ + (n[0] + sy_ * n[1] + sz_ * n[2]);
    const float* pack = in_.gpack.data();
    for (int e3 = 0; e3 <= up[2]; ++e3)
      for (int e2 = 0; e2 <= up[1]; ++e2)
        for (int e1 = 0; e1 <= up[0]; ++e1) {
          const long at = packed_index(pk_, rv + IQuad{e1, e2, e3, 0});
          s += packed_box_sum(cl, pack + pk_.per * at, roff_, nrow_, pk_.quads);
        }
    return s / count;
  }
  // Near the edge of the storable indices: point by point. A look-up beyond the storable
  // indices stops the run; an offset outside the grid contributes nothing. In 8-byte
  // integers: an index far beyond the table must not wrap on the way to the look-up that
  // stops the run.
  auto index = [](long long v) { return static_cast<int>(std::clamp(v, -1000000LL, 1000000LL)); };
  const float* lut = x_.lut.data();
  const float* grid = g_.ggrid.data();
  for (int e3 = 0; e3 <= up[2]; ++e3)
    for (int e2 = 0; e2 <= up[1]; ++e2)
      for (int e1 = 0; e1 <= up[0]; ++e1) {
        const long long bl[3] = {static_cast<long long>(base[0]) + e1,
                                 static_cast<long long>(base[1]) + e2,
                                 static_cast<long long>(base[2]) + e3};
        const long long gbase =
            (bl[0] - 1) + kGgridN * ((bl[1] - 1) + static_cast<long long>(kGgridN) * (bl[2] - 1));
        float box_sum = 0.0f;
        for (int q = 0; q < npts_; ++q) {
          bool on_grid = true;
          for (int c = 0; c < 3; ++c) {
            const long long node = bl[c] + 10LL * dd_[q][c];
            if (node < 1 || node > pk_.top[c]) on_grid = false;
          }
          float ia = legal ? lut[x_.lut_index(n[0], n[1], n[2]) + loff_[q]]
                           : lookup(in_, index(static_cast<long long>(n[0]) + dd_[q][0]),
                                    index(static_cast<long long>(n[1]) + dd_[q][1]),
                                    index(static_cast<long long>(n[2]) + dd_[q][2]));
          if (ia == 0.0f || !on_grid) continue;
          box_sum += ia * grid[gbase + goff_[q]];
        }
        s += box_sum;
      }
  return s / count;
}

float fine_grid_sum(const KernelInput& in, const std::vector<BigTerm>& terms, std::size_t nterms,
                    const Mat3& m) {
  if (in.g.ggrid.empty() || in.lh < 0) return 0.0f;
  if (in.region.metric) return metric_fine_sum(in, in.region, terms, nterms, m);
  const FineGridSum kernel(in, m);
  return kernel.sum(terms, nterms);
}

// G at the integer offsets of a call of the box-table kernel over the metric region,
// each computed once, when first needed: the in-plane offsets between two points of the
// region, the layers of the box in l.
class OffsetG {
 public:
  OffsetG(const KernelInput& in, const IntegrationRegion& reg)
      : in_(in),
        reach_(2 * reg.reach + 1),
        lo_(-in.boxsiz[2] / 2),
        side_(2 * reach_ + 1),
        values_(static_cast<std::size_t>(side_ * side_ * (1 - 2 * lo_)), kSkip) {}
  float operator()(int i, int j, int k) {
    float& v = values_[static_cast<std::size_t>((i + reach_) +
                                                side_ * ((j + reach_) + side_ * (k - lo_)))];
    if (v == kSkip) v = g_at_offset(in_.rmetr, in_.radint, i, j, k);
    return v;
  }

 private:
  const KernelInput& in_;
  int reach_, lo_, side_;
  std::vector<float> values_;
};

// The box-table kernel's visitor over the metric region: G at the integer offset of each
// point from the lattice point nearest to h' in A's metric (in l, the nearest layer), the
// point that the operators carry along with h', as the component-wise nearest one is
// not. Where h' lies as near, to rounding, to several points (on an edge of the
// hexagonal cell of its plane, as at the special orientations), the mean over them.
struct NearestPoint {
  static constexpr bool kEmptyCells = false;
  static constexpr int kPlane = 128;
  OffsetG* g_of;
  const IntegrationRegion* reg;
  float f = 0.0f, tol = 0.0f;
  int nl = 0, nplane = 0, npts = 0;
  PlanePoint plane_[kPlane] = {};
  struct Point {
    int p0, p1, p2;
    float ia;
  } pts_[kPlane * kMaxBox] = {};
  void begin(const BigTerm& t, const float*, const int* n, float tie) {
    f = t.f;
    tol = tie;
    nl = n[2];
    nplane = npts = 0;
  }
  void plane(const PlanePoint& pp) {
    if (nplane < kPlane) plane_[nplane++] = pp;
  }
  bool column(const PlanePoint&, const float*, long) { return false; }
  void point(const PlanePoint& pp, int p2, float ia, float) {
    if (npts < kPlane * kMaxBox) pts_[npts++] = Point{pp.p0, pp.p1, p2, ia};
  }
  void end(double& sum) {
    if (nplane == 0 || npts == 0) return;
    float qmin = plane_[0].q;
    for (int q = 1; q < nplane; ++q) qmin = std::min(qmin, plane_[q].q);
    const float band = 4.0f * tol * reg->edge * reg->radius + 1.0e-6f * qmin;
    float s = 0.0f;
    int count = 0;
    for (int c = 0; c < nplane; ++c) {
      if (plane_[c].q > qmin + band) continue;
      ++count;
      float box_sum = 0.0f;
      for (int q = 0; q < npts; ++q)
        box_sum += pts_[q].ia *
                   (*g_of)(pts_[q].p0 - plane_[c].p0, pts_[q].p1 - plane_[c].p1, pts_[q].p2 - nl);
      s += box_sum;
    }
    sum += static_cast<double>(f * (s / static_cast<float>(count)));
  }
};

// The kernels whose G depends on the distance |h' - p| alone (IGEVAL 1 and 4): over the
// metric region of a hexagonal lattice, else over the symmetric box.
template <class GOf>
float distance_sum(const KernelInput& in, const Mat3& m, const GOf& g_of) {
  if (in.region.metric) {
    ByDistance<GOf> term{g_of};
    return static_cast<float>(metric_sum(in, in.region, *in.bigb, in.nbig, m, false, term));
  }
  int lo[3], hi[3];
  symmetric_box(in, lo, hi);
  auto w = point_weight(
      [&](const float hp[3], const int n[3], const int d[3]) { return g_of(dist2(in, hp, n, d)); });
  return kernel_sum(in, *in.bigb, in.nbig, m, lo, hi, false, w);
}

}  // namespace

float rotfu1(const KernelInput& in, const Mat3& m) {
  if (!in.bigb || in.lh < 0) return 0.0f;
  const Geegee& g = in.g;
  auto g_of = [&g](float d2) {
    // Compared as a real first: a huge radius makes d2 / gstep too large for any
    // integer.
    const float q = d2 / g.gstep;
    if (!(q < static_cast<float>(kGtableN))) return kSkip;
    const long j = static_cast<long>(q) + 1;
    if (j > kGtableN) return kSkip;
    return g.gtable[j - 1];
  };
  return distance_sum(in, m, g_of);
}

float rotfu2(const KernelInput& in, const Mat3& m) {
  if (!in.bigb) return 0.0f;
  return fine_grid_sum(in, *in.bigb, in.nbig, m);
}

float rotfu3(const KernelInput& in, const Mat3& m) {
  if (!in.bigb || in.lh < 0) return 0.0f;
  const Geegee& g = in.g;
  if (in.region.metric) {
    OffsetG cache(in, in.region);
    NearestPoint term{&cache, &in.region};
    return static_cast<float>(metric_sum(in, in.region, *in.bigb, in.nbig, m, true, term));
  }
  int lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    lo[c] = -in.boxsiz[c] / 2;
    hi[c] = in.boxsiz[c] - 1 - in.boxsiz[c] / 2;
  }
  auto w = point_weight([&](const float*, const int*, const int d[3]) {
    return g.gbox[d[0] - lo[0]][d[1] - lo[1]][d[2] - lo[2]];
  });
  return kernel_sum(in, *in.bigb, in.nbig, m, lo, hi, true, w);
}

float rotfu4(const KernelInput& in, const Mat3& m) {
  if (!in.bigb || in.lh < 0) return 0.0f;
  const float twopi_r = twopi_single() * in.radint;
  auto g_of = [twopi_r](float d2) {
    float x = twopi_r * std::sqrt(d2);
    return x < 0.01f ? 1.0f : gfun(x);
  };
  return distance_sum(in, m, g_of);
}

float rotfu2_rows(const KernelInput& in, const Mat3& m) {
  if (!in.region.metric || in.g.gdist.empty() || !in.bigb || in.lh < 0) return rotfu2(in, m);
  const int box = in.boxsiz[2];
  FineByDistance visit{in.g.gdist.data(), 1.0f / in.g.gdstep, in.rmetr, -box / 2, box / 2 * 2 + 1};
  return static_cast<float>(metric_sum(in, in.region, *in.bigb, in.nbig, m, false, visit));
}

float rotfu2_geometry(const KernelInput& in, const Mat3& m, FineGeometry how) {
  if (!in.bigb || in.g.ggrid.empty() || in.lh < 0) return 0.0f;
  if (in.region.metric) return metric_fine_sum(in, in.region, *in.bigb, in.nbig, m);
  const FineGridSum kernel(in, m);
  switch (how) {
    case FineGeometry::kByTerm:
      return kernel.sum_by_term(*in.bigb, in.nbig);
    case FineGeometry::kFour:
      return kernel.sum(*in.bigb, in.nbig, false);
    default:
      return kernel.sum(*in.bigb, in.nbig, has_avx2());
  }
}

bool fine_geometry_eight() { return has_avx2(); }

float rotfu6(const KernelInput& in, const Mat3& m) {
  if (!in.bigc) return 0.0f;
  return fine_grid_sum(in, *in.bigc, in.nbigc, m);
}

float rotfun(const KernelInput& in, const Mat3& m) {
  switch (in.g.igeval) {
    case 1:
      return rotfu1(in, m);
    case 3:
      return rotfu3(in, m);
    case 4:
      return rotfu4(in, m);
    default:
      return rotfu2(in, m);
  }
}

float gtcsum(const KernelInput& in, const Mat3& r) {
  float sum = 0.0f;
  for (const KernelInput::Matrix& q : in.btcmat) {
    Mat3 t, u;
    matmpy(q.m, r, t);
    matmpy(in.cdeort, t, u);
    matmpy(u, in.aortho, t);
    clean_matrix(t);
    if (in.g.igeval == 2) sum += rotfu6(in, t);
  }
  return sum;
}

KernelInput kernel_input(const RunContext& run) {
  KernelInput in;
  in.bigb = &run.memory.bigb;
  in.nbig =
      std::min(static_cast<std::size_t>(std::max(run.bcryst.nbig, 0)), run.memory.bigb.size());
  in.bigc = &run.memory.bigc;
  in.nbigc =
      std::min(static_cast<std::size_t>(std::max(run.ccryst.nbigc, 0)), run.memory.bigc.size());
  for (int c = 0; c < 3; ++c) in.boxsiz[c] = run.slimtz.boxsiz[c];
  in.radint = run.slimtz.radint;
  for (int c = 0; c < 6; ++c) in.rmetr[c] = run.celdim.rmetr[0][c];
  in.region = integration_region(run);
  in.g = run.geegee;
  if (in.region.metric && !in.g.ggrid.empty() && in.g.gdist.empty())
    fill_gdist(in.g, in.region, in.rmetr, in.boxsiz[2], in.radint);
  fill_lut(in, run.xxpand);
  if (!in.g.ggrid.empty() && !in.region.metric) packed_g(in, &in.gpack);
  if (in.region.metric) {
    in.candidates = std::make_shared<const DiscCandidates>(disc_candidates(in.rmetr, in.region));
    if (!in.g.gdist.empty()) in.gpairs = distance_pairs(in.g.gdist);
  }
  for (int k = 0; k < run.ccryst.nbtoc; ++k) {
    KernelInput::Matrix q;
    std::memcpy(q.m, run.ccryst.btcmat[k], sizeof q.m);
    in.btcmat.push_back(q);
  }
  std::memcpy(in.cdeort, run.miscel.cdeort, sizeof in.cdeort);
  std::memcpy(in.aortho, run.miscel.aortho, sizeof in.aortho);
  return in;
}

void build_kernel_input(RunContext& run) {
  run.kernels = std::make_shared<const KernelInput>(kernel_input(run));
}

const KernelInput& run_kernels(const RunContext& run) {
  static const KernelInput empty;
  return run.kernels ? *run.kernels : empty;
}

void index_beyond_table(RunContext& run, const IndexBeyondTable& e) {
  fatal(
      run,
      "(' CKBHKL> *Fatal* ',A,' too small',/,' CKBHKL> ','Increase it in zent.cmn and recompile ','program')",
      e.name);
}

float rotfun(RunContext& run, const Mat3& m) {
  try {
    return rotfun(run_kernels(run), m);
  } catch (const IndexBeyondTable& e) {
    index_beyond_table(run, e);
  }
}

float gtcsum(RunContext& run, const Mat3& r) {
  try {
    return gtcsum(run_kernels(run), r);
  } catch (const IndexBeyondTable& e) {
    index_beyond_table(run, e);
  }
}

float rotfn2(RunContext& run, const Mat3& m) {
  const KernelInput& in = run_kernels(run);
  const std::size_t nbig =
      std::min(static_cast<std::size_t>(run.bcryst.nbig), run.memory.bigb.size());
  if (nbig > static_cast<std::size_t>(kMaxRef))
    fatal(
        run,
        "(/,' ROTFN2> *Fatal* ','Number of reflections exceeds ','the maximum [',I6,']',/,' PROGRAM ABORT')",
        kMaxRef);
  struct Contribution {
    float value;
    int packed;
    std::size_t term;
  };
  std::vector<Contribution> list;
  list.reserve(nbig);
  float total = 0.0f;
  std::vector<BigTerm> one(1);
  for (std::size_t i = 0; i < nbig; ++i) {
    const BigTerm& t = run.memory.bigb[i];
    one[0] = t;
    float c;
    try {
      c = fine_grid_sum(in, one, 1, m);
    } catch (const IndexBeyondTable& e) {
      index_beyond_table(run, e);
    }
    total += c;
    list.push_back(Contribution{c, pack_hkl(t.h, t.k, t.l), i});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Contribution& a, const Contribution& b) { return a.value > b.value; });
  const int n = static_cast<int>(list.size());
  const int top = std::min(n, 50);
  put(run.prt(),
      "(/,/,10X,'Listing of the top and the bottom ',I3,' (out of the ',I5,' total) large terms ',/,/)",
      top, n);
  auto rotated = [&](const BigTerm& t, int out[3]) {
    for (int c = 0; c < 3; ++c) {
      float v = static_cast<float>(t.h) * m[0][c] + static_cast<float>(t.k) * m[1][c] +
                static_cast<float>(t.l) * m[2][c];
      out[c] = nint(static_cast<double>(v));
    }
  };
  for (int r = 0; r < top; ++r) {
    const Contribution& a = list[static_cast<std::size_t>(r)];
    const Contribution& z = list[static_cast<std::size_t>(n - r - 1)];
    const BigTerm& ta = run.memory.bigb[a.term];
    const BigTerm& tz = run.memory.bigb[z.term];
    int ra[3], rz[3];
    rotated(ta, ra);
    rotated(tz, rz);
    put(run.prt(), "(10X,3I5,F10.3,2X,3I5,10X,3I5,F10.3,2X,3I5)", ta.h, ta.k, ta.l, a.value, ra[0],
        ra[1], ra[2], tz.h, tz.k, tz.l, z.value, rz[0], rz[1], rz[2]);
  }
  put(run.prt(), "(/,25X,F10.3)", total);
  return total;
}

}  // namespace zent

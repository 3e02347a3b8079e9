/*
 * Works out rotation axes and, for a translation map, takes a slab of values out while peaks are
 * listed. rotation_axis turns a matrix into a unit axis, which common_axis compares across the
 * local operators and hide_self_ridge passes to ridge_distance to pick grid points.
 * hide_self_ridge saves those points and overwrites them in the current map; restore_self_ridge
 * writes them back from the returned record, so both calls must see the same map. The copies
 * functions measure, modulo the lattice of crystal B, how far a translation lies from the local
 * axes.
 */
#include "translation/ridge.h"

#include <algorithm>
#include <cmath>

#include "driver/core/layout.h"
#include "driver/core/threads.h"
#include "rotation/search.h"
#include "rotation/search_map.h"

namespace zent {

// A 90 degree turn about -z has trace 1 and B = diag(0, 0, 2), so l comes out as (0, 0, 1); s is
// (0, 0, -2), dot is -2, and the axis is flipped to (0, 0, -1). On false, axis is left as it was.
bool rotation_axis(const Mat3& r, float axis[3]) {
  // B = R + R^T - (tr R - 1) I = 2 (1 - cos kappa) l l^T: its largest column is along l.
  const double tr = static_cast<double>(r[0][0] + r[1][1] + r[2][2]);
  double b[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      b[i][j] = static_cast<double>(r[i][j] + r[j][i]) - (i == j ? tr - 1.0 : 0.0);
  int best = 0;
  for (int j = 1; j < 3; ++j)
    if (b[j][j] > b[best][best]) best = j;
  const double len =
      std::sqrt(b[0][best] * b[0][best] + b[1][best] * b[1][best] + b[2][best] * b[2][best]);
  // The column shrinks to zero with the angle, so the identity has no axis; the negated test
  // refuses NaN too.
  if (!(len > 1.0e-6)) return false;
  double l[3] = {b[0][best] / len, b[1][best] / len, b[2][best] / len};
  // The sense of the turn from the antisymmetric part; a half turn has none.
  const double s[3] = {static_cast<double>(r[2][1] - r[1][2]),
                       static_cast<double>(r[0][2] - r[2][0]),
                       static_cast<double>(r[1][0] - r[0][1])};
  double dot = s[0] * l[0] + s[1] * l[1] + s[2] * l[2];
  // With no sense to follow, the largest component is made positive, so that l and -l give one
  // answer.
  if (std::fabs(dot) < 1.0e-6) {
    int big = 0;
    for (int c = 1; c < 3; ++c)
      if (std::fabs(l[c]) > std::fabs(l[big])) big = c;
    dot = l[big];
  }
  for (int c = 0; c < 3; ++c) axis[c] = static_cast<float>(dot < 0.0 ? -l[c] : l[c]);
  return true;
}

// The first operator that turns sets the reference for the rest; axis may therefore be written
// even when the result is false.
bool common_axis(const RunContext& run, float axis[3]) {
  const Loksym& l = run.loksym;
  if (l.nlocal < 2) return false;
  bool found = false;
  for (int n = 0; n < l.nlocal; ++n) {
    float a[3];
    if (!rotation_axis(l.rotmat[n], a)) continue;  // the identity
    if (!found) {
      std::copy(a, a + 3, axis);
      found = true;
      continue;
    }
    const float c[3] = {a[1] * axis[2] - a[2] * axis[1], a[2] * axis[0] - a[0] * axis[2],
                        a[0] * axis[1] - a[1] * axis[0]};
    // The cross product of unit vectors has the sine of their angle as its length: 1e-3 allows
    // about 0.06 degrees, and opposite axes pass as parallel.
    if (std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) > 1.0e-3f) return false;
  }
  return found;
}

// axis must have unit length: with axis (0, 0, 1), t = (3, 4, 5) gives the foot (3, 4, 0).
void ridge_foot(const float axis[3], const float t[3], float foot[3]) {
  const float along = axis[0] * t[0] + axis[1] * t[1] + axis[2] * t[2];
  for (int c = 0; c < 3; ++c) foot[c] = t[c] - along * axis[c];
}

void copies_cell(const RunContext& run, Mat3& cell) {
  const Mat3& m = run.miscel.bdeort;  // Cartesian to fractional of crystal B
  // Its inverse, fractional to Cartesian, by cofactors.
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The cyclic indices carry the cofactor signs; rows follow j and columns follow i because
      // the inverse needs the transpose.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      cell[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
}

namespace {

// std::round of a 4-byte real, to the bit: halves away from zero, the sign kept (of a
// zero too), without a library call per value.
inline float round_away(float x) {
  // This test must precede the cast, which is undefined for values an int cannot hold. Below, -2.5
  // gives t = -2 and d = -0.5, hence -3.
  if (!(std::fabs(x) < 8388608.0f)) return x;         // whole already, or not a number
  float t = static_cast<float>(static_cast<int>(x));  // toward zero
  const float d = x - t;                              // exact
  if (d >= 0.5f) t += 1.0f;
  if (d <= -0.5f) t -= 1.0f;
  return std::copysign(t, x);
}

}  // namespace

float copies_distance(const RunContext& run, const float t[3], bool largest) {
  Mat3 cell;
  copies_cell(run, cell);
  return copies_distance(run, cell, t, largest);
}

// R t - t is 2 sin(kappa/2) times as long as the distance of t from the axis through the origin,
// hence the division by the chord. For a half turn about z and t = (3, 4, 0), v is (-6, -8, 0) and
// chord2 is 4, giving 10 / 2 = 5 if no lattice shift applies. minv is the matrix from copies_cell,
// which a caller with many t need compute only once. The result is 0 when no operator turns.
float copies_distance(const RunContext& run, const Mat3& minv, const float t[3], bool largest) {
  const Loksym& l = run.loksym;
  const Mat3& m = run.miscel.bdeort;
  float best = largest ? 0.0f : 1.0e30f;
  bool any = false;
  for (int n = 0; n < l.nlocal; ++n) {
    const auto& o = l.rotmat[n];
    const float chord2 = 3.0f - (o[0][0] + o[1][1] + o[2][2]);  // (2 sin(kappa/2))^2
    if (!(chord2 > 1.0e-6f)) continue;
    float v[3], f[3], w[3];
    for (int i = 0; i < 3; ++i) v[i] = o[i][0] * t[0] + o[i][1] * t[1] + o[i][2] * t[2] - t[i];
    for (int i = 0; i < 3; ++i) f[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    // Leaves each fraction within -0.5 to 0.5, dropping whole cell translations.
    for (float& x : f) x -= round_away(x);
    for (int i = 0; i < 3; ++i) w[i] = minv[i][0] * f[0] + minv[i][1] * f[1] + minv[i][2] * f[2];
    const float r = std::sqrt((w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) / chord2);
    best = largest ? std::max(best, r) : std::min(best, r);
    any = true;
  }
  return any ? best : 0.0f;
}

// u is fractional, axis Cartesian and of unit length. Only the part along axis of the vector from
// the nearest lattice point is returned, so a point far from it but in the plane normal to axis
// still gives 0.
float ridge_distance(const RunContext& run, const float axis[3], const float u[3]) {
  const Mat3& m = run.miscel.aortho;  // fractional to Cartesian of crystal A
  // The nearest lattice point among those around the cell that holds u.
  const int base[3] = {static_cast<int>(std::floor(u[0])), static_cast<int>(std::floor(u[1])),
                       static_cast<int>(std::floor(u[2]))};
  float best = 1.0e30f, along = 0.0f;
  for (int a = -1; a <= 2; ++a)
    for (int b = -1; b <= 2; ++b)
      for (int c = -1; c <= 2; ++c) {
        const float d[3] = {u[0] - static_cast<float>(base[0] + a),
                            u[1] - static_cast<float>(base[1] + b),
                            u[2] - static_cast<float>(base[2] + c)};
        float x[3];
        for (int i = 0; i < 3; ++i) x[i] = m[i][0] * d[0] + m[i][1] * d[1] + m[i][2] * d[2];
        const float r2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
        if (r2 < best) {
          best = r2;
          along = axis[0] * x[0] + axis[1] * x[1] + axis[2] * x[2];
        }
      }
  return std::fabs(along);
}

SelfRidge hide_self_ridge(RunContext& run, float threshold) {
  SelfRidge ridge;
  if (run.tfuncn.ntfun != 1 || run.cntrol.lmapin) return ridge;
  const Tfuncn& tf = run.tfuncn;
  Mat3 c;
  search_rotation(run, "TSERCH", tf.tfang[0], tf.tfang[1], tf.tfang[2], c);
  float axis[3];
  if (!rotation_axis(c, axis)) return ridge;
  ridge.width = run.acryst.reshig;
  const Slimtz& s = run.slimtz;
  const int* n = s.ngrid;
  std::span<float> map = current_map(run);
  auto value = [&](int i, int j, int k) {  // periodic: the map is the whole cell
    // Adding n first keeps the remainder of -1 from being negative: with 48 points, -1 becomes 47.
    i = (i + n[0]) % n[0];
    j = (j + n[1]) % n[1];
    k = (k + n[2]) % n[2];
    return map[grid_offset(s, i + 1, j + 1, k + 1)];
  };
  // Each section k of the map on its own thread; its points and peaks are joined
  // afterwards in the order of the sections, as one thread would find them.
  struct Section {
    std::vector<std::size_t> at;
    int peaks = 0;
  };
  std::vector<Section> sections(static_cast<std::size_t>(std::max(n[2], 0)));
  // The threads only read the map and write their own Section. Marking waits until all are done,
  // since the peak test reads neighbouring sections and would otherwise meet overwritten values.
  parallel_for(job_threads(run), sections.size(), [&](std::size_t ks) {
    const int k = static_cast<int>(ks);
    Section& sec = sections[ks];
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i) {
        const float u[3] = {static_cast<float>(i) / static_cast<float>(n[0]),
                            static_cast<float>(j) / static_cast<float>(n[1]),
                            static_cast<float>(k) / static_cast<float>(n[2])};
        if (!(ridge_distance(run, axis, u) < ridge.width)) continue;
        const std::size_t at = grid_offset(s, i + 1, j + 1, k + 1);
        sec.at.push_back(at);
        const float v = map[at];
        if (!(v > threshold)) continue;
        // A peak has no higher value among its 26 neighbours, on the ridge or off it; equal
        // neighbours do not disqualify each other, so a flat top of two points counts twice.
        bool top = true;
        for (int c3 = -1; c3 <= 1 && top; ++c3)
          for (int c2 = -1; c2 <= 1 && top; ++c2)
            for (int c1 = -1; c1 <= 1 && top; ++c1)
              if (value(i + c1, j + c2, k + c3) > v) top = false;
        if (top) ++sec.peaks;
      }
  });
  for (const Section& sec : sections) {
    ridge.at.insert(ridge.at.end(), sec.at.begin(), sec.at.end());
    ridge.peaks += sec.peaks;
  }
  ridge.value.reserve(ridge.at.size());
  // value and at stay parallel, which the restoring loop relies on.
  for (std::size_t at : ridge.at) {
    ridge.value.push_back(map[at]);
    map[at] = kNoValueMark;
  }
  return ridge;
}

// The saved offsets hold only while the grid layout is unchanged. The count is printed even when
// it is zero.
void restore_self_ridge(RunContext& run, const SelfRidge& ridge) {
  if (ridge.width <= 0.0f) return;
  std::span<float> map = current_map(run);
  for (std::size_t p = 0; p < ridge.at.size(); ++p) map[ridge.at[p]] = ridge.value[p];
  put(run.prt(),
      "(/,10X,'Peaks closer than ',F5.2,' A (one resolution element) to the plane through the ','origin normal to the local axis,',/,10X,'or to its images through the lattice points, lie on ','the self-vector ridge and are not listed: ',I5,' such peaks')",
      ridge.width, ridge.peaks);
}

}  // namespace zent

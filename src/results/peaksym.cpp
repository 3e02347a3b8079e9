#include "results/peaksym.h"

#include <algorithm>
#include <string>

#include "driver/core/layout.h"
#include "geometry/matrix.h"
#include "results/gridforms.h"
#include "results/pksear.h"
#include "results/symrot.h"

namespace zent {

namespace {

// The symmetry rotations S^-1 of one crystal taken into the orthogonal frame by its
// orthogonalization o: o S^-1 o^-1 (the inverses of a group are the group again, so
// the list is the crystal's rotations in another order). Without operators, or with a
// matrix that cannot be inverted, the identity alone.
std::vector<Rotation> frame_rotations(RunContext& run, const Spgcym& sg, int crystal,
                                      const Mat3& o) {
  std::vector<Rotation> out;
  if (sg.nsym(crystal) >= 1 && invertible(o)) {
    Mat3 oinv;
    matinv(run, o, oinv);
    for (int n = 1; n <= sg.nsym(crystal); ++n) {
      Mat3 sinv, t;
      integer_inverse(sg.symr[crystal - 1][n - 1], sinv);
      Rotation x;
      matmpy(o, sinv, t);
      matmpy(t, oinv, x.m);
      out.push_back(x);
    }
  }
  if (out.empty()) {
    Rotation one;
    matidt(one.m);
    out.push_back(one);
  }
  return out;
}

std::vector<Rotation> identity_only() {
  Rotation one;
  matidt(one.m);
  return {one};
}

bool same_rotation(const Mat3& a, const Mat3& b) {
  // The trace of a b^T is 3 for one rotation and at most 1 + 2 cos(angle between them):
  // a cheap test first, the program's element by element test after it.
  float tr = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) tr += a[i][j] * b[i][j];
  if (tr < 2.8f) return false;
  int flag = -1;
  smmatx(a, b, flag);
  return flag == 1;
}

}  // namespace

std::string_view PeakClass::name() const {
  if (identity) return "identity";
  if (crystallographic) return "crystallographic";
  if (equivalent_of > 0) return "equivalent";
  return "unique";
}

PeakSymmetry::PeakSymmetry(RunContext& run) {
  const bool cross = run.cntrol.lcros != 0;
  const bool locked = run.loksym.nlocal > 1;
  const bool crystal_c = run.ccryst.nbtoc > 0;
  // Crystal B's side of R: its symmetry, which in a self-rotation search is crystal A's
  // (B is a copy of A; a map read from a file may not say B's operators at all).
  const bool keep_left = !crystal_c && (!locked || !cross);
  // Crystal A's side.
  const bool keep_right = !locked || cross;
  self_ = !cross && !locked && !crystal_c;
  inverse_ = self_;
  const Spgcym& sg = run.spgcym;
  const Miscel& mc = run.miscel;
  if (keep_right)
    right_ = frame_rotations(run, sg, 1, mc.aortho);
  else
    right_ = identity_only();
  if (keep_left && !cross) {
    left_ = frame_rotations(run, sg, 1, mc.aortho);
  } else if (keep_left) {
    // B_b = M1^-1 S_B(b) M1, M1 being B's de-orthogonalization: the orthogonalization
    // M1^-1 conjugating S_B(b)^-1 gives the same list.
    Mat3 m1inv;
    if (invertible(mc.bdeort)) {
      matinv(run, mc.bdeort, m1inv);
      left_ = frame_rotations(run, sg, 2, m1inv);
    } else {
      left_ = identity_only();
    }
  } else {
    left_ = identity_only();
  }
  grid_ = &run.slimtz;
  type_ = run.angtyp.santyp[0];
  convention_ = search_convention(run.angtyp).view();
  prerotated_ = run.cntrol.lprer != 0;
  if (prerotated_) {
    matcpy(run.proret.prmat, p_);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) pinv_[i][j] = p_[j][i];
  }
  if (self_)
    forms_ = "S R S' and S R^-1 S', S and S' rotations of the crystal's symmetry";
  else if (keep_left && keep_right)
    forms_ = "S_B R S_A, S_B and S_A rotations of the symmetry of crystals B and A";
  else if (keep_left)
    forms_ = "S R, S a rotation of the crystal's symmetry (the local operators act on the right)";
  else if (keep_right)
    forms_ = "R S_A, S_A a rotation of crystal A's symmetry";
  else
    forms_ = "the same rotation only";
}

std::string_view PeakSymmetry::forms_text() const { return forms_; }

void PeakSymmetry::effective(const Rotation& r, Rotation& e) const {
  // With a pre-rotation the function is evaluated at R P.
  if (prerotated_)
    matmpy(r.m, p_, e.m);
  else
    matcpy(r.m, e.m);
}

bool PeakSymmetry::same_solution(const Rotation& e1, const Rotation& e2) const {
  Mat3 t, f, inv;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inv[i][j] = e1.m[j][i];
  for (const Rotation& l : left_)
    for (const Rotation& r : right_) {
      matmpy(l.m, e1.m, t);
      matmpy(t, r.m, f);
      if (same_rotation(f, e2.m)) return true;
      if (!inverse_) continue;
      matmpy(l.m, inv, t);
      matmpy(t, r.m, f);
      if (same_rotation(f, e2.m)) return true;
    }
  return false;
}

bool PeakSymmetry::crystallographic(const Rotation& r, Rotation* exact) const {
  if (!self_) return false;
  Rotation e;
  effective(r, e);
  for (const Rotation& l : left_)
    for (const Rotation& s : right_) {
      Rotation g;
      matmpy(l.m, s.m, g.m);
      if (!same_rotation(g.m, e.m)) continue;
      if (exact) {
        if (prerotated_)
          matmpy(g.m, pinv_, exact->m);
        else
          matcpy(g.m, exact->m);
      }
      return true;
    }
  return false;
}

std::vector<std::size_t> PeakSymmetry::near_forms(const Rotation& e) const {
  std::vector<std::size_t> at;
  GridMatcher matcher(*grid_, true);
  auto add = [&](const Mat3& f) {
    // The search rotation whose function value is that of form f.
    Mat3 s;
    if (prerotated_)
      matmpy(f, pinv_, s);
    else
      matcpy(f, s);
    float ang[3];
    angles_of(type_, convention_, s, ang);
    if (ang[0] == -9999.0f) return;
    matcher.each_point(type_, ang,
                       [&](int i, int j, int k) { at.push_back(grid_offset(*grid_, i, j, k)); });
  };
  Mat3 t, f, inv;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inv[i][j] = e.m[j][i];
  for (const Rotation& l : left_)
    for (const Rotation& r : right_) {
      matmpy(l.m, e.m, t);
      matmpy(t, r.m, f);
      add(f);
      if (!inverse_) continue;
      matmpy(l.m, inv, t);
      matmpy(t, r.m, f);
      add(f);
    }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

std::vector<PeakClass> PeakSymmetry::classify(const std::vector<Rotation>& rotations,
                                              const std::vector<std::array<int, 3>>* grid) const {
  std::vector<PeakClass> out(rotations.size());
  std::vector<Rotation> e(rotations.size());
  std::vector<std::vector<std::size_t>> near(grid ? rotations.size() : 0);
  Mat3 one;
  matidt(one);
  for (std::size_t q = 0; q < rotations.size(); ++q) {
    effective(rotations[q], e[q]);
    PeakClass& c = out[q];
    c.identity = same_rotation(e[q].m, one);
    c.crystallographic = !c.identity && crystallographic(rotations[q], nullptr);
    if (grid) near[q] = near_forms(e[q]);
    for (std::size_t p = 0; p < q; ++p) {
      bool same = false;
      if (grid) {
        const auto& g = (*grid)[q];
        same = std::binary_search(near[p].begin(), near[p].end(),
                                  grid_offset(*grid_, g[0], g[1], g[2]));
      }
      if (!same && !same_solution(e[p], e[q])) continue;
      c.equivalent_of = out[p].equivalent_of > 0 ? out[p].equivalent_of : static_cast<int>(p) + 1;
      break;
    }
  }
  return out;
}

void mark_peaks(RunContext& run, std::span<PeakRow> rows, bool on_grid) {
  if (rows.empty()) return;
  const PeakSymmetry sym(run);
  std::vector<Rotation> r(rows.size());
  std::vector<std::array<int, 3>> g;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    search_matrix(run, rows[n].search.data(), r[n].m);
    if (on_grid && rows[n].grid) g.push_back(*rows[n].grid);
  }
  if (g.size() != rows.size()) on_grid = false;
  const std::vector<PeakClass> cls = sym.classify(r, on_grid ? &g : nullptr);
  int distinct = 0;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    PeakRow& row = rows[n];
    const PeakClass& c = cls[n];
    row.flags.clear();
    if (c.identity) row.flags.emplace_back("identity");
    if (c.crystallographic) row.flags.emplace_back("crystallographic");
    if (c.equivalent_of > 0) row.flags.emplace_back("equivalent");
    row.symmetry_class = c.name();
    row.equivalent_of.reset();
    if (c.equivalent_of > 0)
      row.equivalent_of = rows[static_cast<std::size_t>(c.equivalent_of) - 1].number;
    else
      ++distinct;
  }
  put(run.prt(),
      "(/,5X,'Unique peaks --',/,/,10X,'Peaks of one solution: ',A,/,10X,'Peaks listed: ',I4,', distinct solutions among them: ',I4,/,/,10X,'No.',3X,'Equivalent of',3X,'Class')",
      sym.forms_text(), static_cast<int>(rows.size()), distinct);
  for (const PeakRow& row : rows)
    put(run.prt(), "(10X,I3,3X,A13,3X,A)", row.number,
        row.equivalent_of ? std::to_string(*row.equivalent_of) : std::string(), row.symmetry_class);
}

}  // namespace zent

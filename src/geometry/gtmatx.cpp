#include "geometry/gtmatx.h"

#include <cmath>

#include "driver/core/layout.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"

namespace zent {

namespace {

// The angle set or axis named by a mode: its three values, type letter, angle-type code
// (none for an axis), matrix, and what dropping it means.
struct Entry {
  float* val = nullptr;
  char letter = ' ';
  Text<4>* code = nullptr;
  Mat3* mat = nullptr;
  int* count = nullptr;  // decremented to drop the entry
  int* flag = nullptr;   // cleared to drop the entry
};

Entry entry_of(RunContext& run, int mode) {
  Entry s;
  auto list = [&s](AngleList& l) {
    const int i = l.n - 1;
    s.val = l.ang[i];
    s.code = &l.code[i];
    s.letter = l.code[i][0];
    s.mat = &l.mat[i];
    s.count = &l.n;
  };
  switch (mode) {
    case kGtLocs: {
      Locaxs& a = run.locaxs;
      const int i = a.nlax - 1;
      s.val = a.axspec[i];
      s.letter = a.axtyp[i][0];
      s.mat = &run.loksym.rotmat[i];
      s.count = &a.nlax;
      break;
    }
    case kGtLocr:
      list(run.shouit.locrls);
      break;
    case kGtMatr:
      list(run.shouit.matrls);
      break;
    case kGtAngl:
      list(run.shouit.anglls);
      break;
    case kGtSyms:
      list(run.shosym.symsls);
      break;
    case kGtLocu:
      s.val = run.updati.updang;
      s.code = &run.updati.updtyp;
      s.letter = run.updati.updtyp[0];
      s.mat = &run.updati.updmat;
      s.flag = &run.cntrol.llocu;
      break;
    case kGtLoco:
      s.val = run.updati.orang;
      s.code = &run.updati.ortyp;
      s.letter = run.updati.ortyp[0];
      s.mat = &run.updati.ormat;
      break;
    case kGtBtoc: {
      Ccryst& c = run.ccryst;
      const int i = c.nbtoc - 1;
      s.val = c.btcang[i];
      s.code = &c.btctyp[i];
      s.letter = c.btctyp[i][0];
      s.mat = &c.btcmat[i];
      s.count = &c.nbtoc;
      break;
    }
    default:
      break;
  }
  return s;
}

void drop(const Entry& s) {
  if (s.count) --*s.count;
  if (s.flag) *s.flag = 0;
}

constexpr const char* kUnknownType =
    "(' GTMATX> *Warning* ','Unknown ',A,' Angle Type <',A,'> -- Axis IGNORED')";

// A local-symmetry axis given as a vector (V, any length) or by its direction
// cosines (D): a rotation by 360/fold about it, in the XZK polar convention. An axis
// without a fold is taken as a twofold. Cosines typed to two or three figures
// (0.577 0.577 0.577) are not exactly of unit length, so both forms are normalized;
// only a vector that gives no direction (zero, or not finite) is refused.
bool axis_matrix(RunContext& run, char letter, const float v[3], int fold, Mat3& m) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const std::string_view name = letter == 'V' ? "V" : "D";
  if (!(len >= 1.0e-6f) || !std::isfinite(len)) {
    put(run.log(), "(' GTMATX> *Warning* ','Axis <',A,'> of zero length -- IGNORED')", name);
    return false;
  }
  const float x = v[0] / len, y = v[1] / len, z = v[2] / len;
  const float r2d = 180.0f / std::acos(-1.0f);
  float phi = (std::fabs(x) > 0.01f || std::fabs(y) > 0.01f) ? std::atan2(y, x) * r2d : 0.0f;
  float psi = std::acos(std::fmax(-1.0f, std::fmin(1.0f, z))) * r2d;
  float kappa = 360.0f / static_cast<float>(fold > 0 ? fold : 2);
  polar1(Rot::kBuild, phi, psi, kappa, m);
  return true;
}

}  // namespace

void gtmatx(RunContext& run, int mode) {
  const Entry s = entry_of(run, mode);
  if (!s.val) return;
  const char letter = s.letter;
  const std::string_view let(&letter, 1);
  if (mode != kGtLocs && letter != 'E' && letter != 'P') {
    // The layout has room for the type and the convention; only the letter is given.
    put(run.log(), kUnknownType, let);
    drop(s);
    return;
  }
  Mat3 m;
  Text<3> used;
  float a1 = s.val[0], a2 = s.val[1], a3 = s.val[2];
  if (letter == 'E' || letter == 'P') {
    used = letter == 'E' ? run.angtyp.eulcnv : run.angtyp.polcnv;
    if (!build_rotation(letter, used.view(), a1, a2, a3, m)) {
      put(run.log(), kUnknownType, letter == 'E' ? "Euler" : "Polar", used);
      drop(s);
      return;
    }
  } else if (letter == 'V' || letter == 'D') {
    const int fold = run.locaxs.nfold[run.locaxs.nlax - 1];
    if (!axis_matrix(run, letter, s.val, fold, m)) {
      drop(s);
      return;
    }
  } else {
    put(run.log(),
        "(' GTMATX> *Warning* ','Unknown Axis Specifi','cation <',A,'>, Only E, P, V, or D supported -- IGNORED')",
        let);
    drop(s);
    return;
  }
  if (s.code) {
    for (int i = 0; i < 3; ++i)
      (*s.code)[static_cast<std::size_t>(i + 1)] = used[static_cast<std::size_t>(i)];
  }
  matcpy(m, *s.mat);
}

}  // namespace zent

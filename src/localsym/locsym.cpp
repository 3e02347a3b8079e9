#include "localsym/locsym.h"

#include <cmath>
#include <span>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"

namespace zent {

namespace {

constexpr const char* kOperatorRow = "(7X,I3,3F8.2,4X,3(3X,3F8.4))";

std::span<const float> elements(const Mat3& m) { return {&m[0][0], 9}; }

// The polar angles of a matrix by the current polar convention; false when the
// convention is not one of the two known.
bool extract_polar(RunContext& run, const Mat3& m, float& phi, float& psi, float& kappa,
                   bool check) {
  phi = -1000.0f;
  float a[3] = {phi, psi, kappa};
  if (!extract_angles('P', run.angtyp.polcnv.view(), m, a, check ? &run : nullptr)) return false;
  phi = a[0], psi = a[1], kappa = a[2];
  return true;
}

// Appends a matrix as the next operator; the list holds at most MAXLOC.
void append(RunContext& run, const Mat3& m) {
  Loksym& l = run.loksym;
  if (l.nlocal >= kMaxLoc) {
    fatal(
        run,
        "(/,' LOCSYM> *Fatal* ','Number of operators exceeds ','the maximum [',I3,']',/,' PROGRAM ABORT')",
        kMaxLoc);
  }
  matcpy(m, l.rotmat[l.nlocal]);
  ++l.nlocal;
}

// True when the rotation is one of the operators present (within 0.1, as smmatx).
bool known(const RunContext& run, const Mat3& m) {
  const Loksym& l = run.loksym;
  for (int k = 0; k < l.nlocal; ++k) {
    int flag = 0;
    smmatx(m, l.rotmat[k], flag);
    if (flag == 1) return true;
  }
  return false;
}

// Closes the operators into a group: the powers of each input axis up to its fold,
// then passes over all ordered pairs of distinct operators until a pass adds nothing.
// A group that is still growing after five passes is taken to be no finite group.
void expand(RunContext& run) {
  Loksym& l = run.loksym;
  const Locaxs& ax = run.locaxs;
  for (int p = 0; p < ax.nlax; ++p) {
    Mat3 a, power;
    matcpy(l.rotmat[p], a);
    matcpy(a, power);
    for (int e = 2; e <= ax.nfold[p]; ++e) {
      matmpy(power, a, power);
      if (!known(run, power)) append(run, power);
    }
  }
  for (int passes = 0;; ++passes) {
    const int n = l.nlocal;
    bool added = false;
    for (int s = 0; s < n; ++s) {
      for (int t = 0; t < n; ++t) {
        if (s == t) continue;
        Mat3 prod;
        matmpy(l.rotmat[s], l.rotmat[t], prod);
        if (!known(run, prod)) {
          append(run, prod);
          added = true;
        }
      }
    }
    if (!added) return;
    if (passes >= 5) {
      fatal(
          run,
          "(/,' LOCSYM> *Fatal* ','Too many iterations to ','generate the local symmetry elements',/,' PROGRAM ABORT')");
    }
  }
}

bool near_identity(const Mat3& m) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (std::fabs(m[i][j] - (i == j ? 1.0f : 0.0f)) > 0.001f) return false;
    }
  }
  return true;
}

// Makes operator 1 the exact identity: an operator found to be the identity gives its
// place to the old operator 1; without one, the old operator 1 moves to the end.
void identity_first(RunContext& run) {
  Loksym& l = run.loksym;
  int found = 0;
  for (int k = 1; k <= l.nlocal && found == 0; ++k) {
    if (near_identity(l.rotmat[k - 1])) found = k;
  }
  if (found > 0) {
    if (found != 1) matcpy(l.rotmat[0], l.rotmat[found - 1]);
  } else {
    put(run.log(),
        "(' LOCSYM> *Warning* ','No identity operation found in ','the local symmetry',/,' LOCSYM> ','One will be inserted as the first ','operation')");
    Mat3 first;
    matcpy(l.rotmat[0], first);
    append(run, first);
  }
  matidt(l.rotmat[0]);
}

// Operator s stays before t when it has the smaller kappa, then psi, then phi, each
// compared with a tolerance of one degree; operators that agree in all three keep
// their places.
bool out_of_order(const float a[3], const float b[3]) {
  constexpr float tol = 1.0f;
  if (a[2] < b[2] - tol) return false;
  if (std::fabs(a[2] - b[2]) <= tol) {
    if (a[1] < b[1] - tol) return false;
    if (std::fabs(a[1] - b[1]) <= tol) {
      if (a[0] < b[0] - tol) return false;
      if (std::fabs(a[0] - b[0]) <= tol) return false;
    }
  }
  return true;
}

void order(RunContext& run) {
  Loksym& l = run.loksym;
  for (int s = 1; s <= l.nlocal; ++s) {
    for (int t = s + 1; t <= l.nlocal; ++t) {
      if (!out_of_order(l.angles[s], l.angles[t])) continue;
      for (int i = 0; i < 3; ++i) std::swap(l.angles[s][i], l.angles[t][i]);
      Mat3 keep;
      matcpy(l.rotmat[s - 1], keep);
      matcpy(l.rotmat[t - 1], l.rotmat[s - 1]);
      matcpy(keep, l.rotmat[t - 1]);
    }
  }
}

}  // namespace

void ckaxis(RunContext& run, int p, float& phi, float& psi, float& kappa) {
  if (!extract_polar(run, run.loksym.rotmat[p - 1], phi, psi, kappa, true)) {
    fatal(run, "(/,' CKAXIS> *Fatal* ','Unknown ',A,' Angle Type <',A,'>',/,' PROGRAM ABORT')",
          "Polar", run.angtyp.polcnv);
  }
  Locaxs& ax = run.locaxs;
  const bool input = p <= ax.nlax;
  if (kappa < 0.5f) {
    if (input) ax.nfold[p - 1] = 0;
    return;
  }
  if (!input) return;
  const int f = static_cast<int>(360.0f / kappa + 0.5f);
  int& fold = ax.nfold[p - 1];
  if (run.cntrol.lloce == 0) {
    fold = f;
    return;
  }
  if (std::fabs(360.0f - static_cast<float>(f) * kappa) > 0.5f) {
    fatal(
        run,
        "(/,' CKAXIS> *Fatal* ','Input axis has rotation of',F6.1,' degrees -- Not divisible to 360.0',/,' PROGRAM ABORT')",
        kappa);
  }
  // The group must close exactly: a rotation given as 119.9 degrees would leave its
  // third power 0.3 degrees short of the identity, an operator of its own.
  kappa = 360.0f / static_cast<float>(f);
  Mat3& m = run.loksym.rotmat[p - 1];
  // Any convention but XZK builds as XYK, as it always has here.
  build_rotation('P', run.angtyp.polcnv.view() == "XZK" ? "XZK" : "XYK", phi, psi, kappa, m);
  if (fold != 0 && fold != f) {
    put(run.log(),
        "(' CKAXIS> *Warning* ','Input rotation has ',I2,' fold symmetry, rather than that of ',I2,' as input.',/,' CKAXIS> ',I2,' fold symmetry will be used')",
        f, fold, f);
  }
  fold = f;
}

void locsym(RunContext& run) {
  Locaxs& ax = run.locaxs;
  Loksym& l = run.loksym;
  if (ax.nlax == 0) return;

  nupage(run);
  put(run.prt(), "(5X,'Listing of the Input Rotation Axes --',/,/)");
  put(run.prt(),
      "(7X,'No.',3X,'Phi',5X,'Psi',4X,'Kappa',1X,'Fold',5X,'R o t a t i o n   M a t r i x',/)");
  for (int p = 1; p <= ax.nlax; ++p) {
    float phi = 0.0f, psi = 0.0f, kappa = 0.0f;
    ckaxis(run, p, phi, psi, kappa);
    put(run.prt(), "(7X,I3,3F8.2,I4,3(3X,3F8.4))", p, phi, psi, kappa, ax.nfold[p - 1],
        elements(l.rotmat[p - 1]));
  }

  l.nlocal = ax.nlax;
  if (run.cntrol.lloce != 0) expand(run);
  identity_first(run);
  for (int p = 1; p <= l.nlocal; ++p) {
    ckaxis(run, p, l.angles[p][0], l.angles[p][1], l.angles[p][2]);
  }
  order(run);

  nupage(run);
  put(run.prt(),
      "(/,/,5X,'Listing of the ',I3,' Local Symmetry ','Operators (Polar Angle Convention : ',A,')  --',/,/)",
      l.nlocal, run.angtyp.polcnv);
  put(run.log(), "(' LOCSYM> ','Number of local symmetry operators ',I3)", l.nlocal);
  put(run.prt(),
      "(7X,'No.','   Phi  ','   Psi  ','  Kappa ',10X,'R o t a t i o n   M a t r i x',/)");
  for (int p = 1; p <= l.nlocal; ++p) {
    put(run.prt(), kOperatorRow, p, std::span<const float>(l.angles[p], 3),
        elements(l.rotmat[p - 1]));
  }
}

void locupd(RunContext& run) {
  Loksym& l = run.loksym;
  const Updati& u = run.updati;
  nupage(run);
  put(run.prt(),
      "(/,5X,'Updating the Local Symmetry Matrices Based on ','Input Angles',/,/,10X,'Input Angle Type : ',A,', Convention : ',A,', Angle Values : ',3F10.3,/,/,/,10X,'Updated matrices follow (Polar Angle Convention : ',A,')  -- ',/,/)",
      u.updtyp.view().substr(0, 1), u.updtyp.view().substr(1, 3),
      std::span<const float>(u.updang, 3), run.angtyp.polcnv);
  Mat3 ut;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) ut[i][j] = u.updmat[j][i];
  }
  for (int s = 1; s <= l.nlocal; ++s) {
    Mat3& m = l.rotmat[s - 1];
    matmpy(u.updmat, m, m);
    matmpy(m, ut, m);
    float* a = l.angles[s];
    if (!extract_polar(run, m, a[0], a[1], a[2], false)) {
      fatal(run, "(/,' LOCUPD> *Fatal* ','Unknown ',A,' Angle Type <',A,'>',/,' PROGRAM ABORT')",
            "Polar", run.angtyp.polcnv);
    }
    put(run.prt(), kOperatorRow, s, std::span<const float>(a, 3), elements(m));
  }
}

}  // namespace zent

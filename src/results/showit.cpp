#include "results/showit.h"

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "geometry/matrix.h"
#include "results/symrot.h"
#include "rotation/kernels.h"

namespace zent {

namespace {

constexpr std::string_view kMatrixLine = "(13X,A,3(1X,3F8.4))";
constexpr std::string_view kInputLine =
    "(/,/,10X,'Input angle #',I2,'. Angle type ',A,'. Convention ',A,'. Angle values ',3F10.3)";

bool data_present(const RunContext& run) { return run.cntrol.laobs || run.fitfit.afitfg; }

void input_line(RunContext& run, const AngleList& list, int n) {
  put(run.prt(), kInputLine, n + 1, list.code[n].view().substr(0, 1),
      list.code[n].view().substr(1, 3), list.ang[n]);
}

void cell_matrices(RunContext& run) {
  put(run.prt(), kMatrixLine, "A Crystal Orthogonalization   Matrix : ", rows(run.miscel.aortho));
  put(run.prt(), kMatrixLine, "B Crystal Deorthogonalization Matrix : ", rows(run.miscel.bdeort));
}

// M1 g M2 without cleaning, or with it (the kernels' element cleaning).
void kernel_of(const Mat3& left, const Mat3& g, const Mat3& right, Mat3& k) {
  Mat3 t;
  matmpy(left, g, t);
  matmpy(t, right, k);
}

// The rows of crystal B and of each B-C relationship at the rotation r.
void btoc_rows(RunContext& run, const Mat3& r) {
  const Ccryst& cc = run.ccryst;
  const char type = run.angtyp.santyp[0];
  const std::string_view conv = convention_of(run, type);
  put(run.prt(),
      "(/,13X,'Listing of the B crystal rho matrix and the ',I2,' C crystal matrices (Angle type : ',A,', Convention : ',A,')',/)",
      cc.nbtoc, run.angtyp.santyp, conv);
  const bool cdata = run.cntrol.lcobs != 0;
  float b = 0.0f;
  float c = 0.0f;
  for (int q = 1; q <= cc.nbtoc + 1; ++q) {
    Mat3 t;
    if (q == 1)
      matcpy(r, t);
    else
      matmpy(cc.btcmat[q - 2], r, t);
    float ang[3];
    angles_of(type, conv, t, ang);
    const char* letter = q == 1 ? "B" : "C";
    if (!cdata) {
      put(run.prt(), "(15X,A,' crystal : ',3F8.2,2X,3(1X,3F7.3),1X,E11.4)", letter, ang, rows(t));
      continue;
    }
    Mat3 k;
    float v;
    if (q == 1) {
      kernel_of(run.miscel.bdeort, t, run.miscel.aortho, k);
      v = kernel_call(run, [&] { return rotfu2(run_kernels(run), k); });
      b = v;
    } else {
      kernel_of(run.miscel.cdeort, t, run.miscel.aortho, k);
      v = kernel_call(run, [&] { return rotfu6(run_kernels(run), k); });
      c += v;
    }
    put(run.prt(), "(15X,A,' crystal : ',3F8.2,2X,3(1X,3F7.3),1X,E11.4)", letter, ang, rows(t), v);
  }
  // Two negative values make a negative product, as in the search.
  if (cdata) put(run.prt(), "(120X,E11.4)", (b < 0.0f && c < 0.0f) ? -(b * c) : b * c);
}

void matr_half(RunContext& run) {
  const AngleList& list = run.shouit.matrls;
  const Miscel& mc = run.miscel;
  nupage(run);
  put(run.prt(), "(/,5X,'Calculating Rotation Matrix from Input ','Rotation Angles --',/)");
  for (int n = 0; n < list.n; ++n) {
    if (n > 0) nupage(run);
    input_line(run, list, n);
    put(run.prt(), kMatrixLine, "Rotation (rho)                Matrix : ", rows(list.mat[n]));
    cell_matrices(run);
    if (run.ccryst.nbtoc > 0)
      put(run.prt(), kMatrixLine, "C Crystal Deorthogonalization Matrix : ", rows(mc.cdeort));
    Mat3 r;
    matcpy(list.mat[n], r);
    if (run.cntrol.lprer) {
      matmpy(list.mat[n], run.proret.prmat, r);
      put(run.prt(), "(/,13X,A,3(1X,3F8.4))",
          "Pre-Rotation (prerot)         Matrix : ", rows(run.proret.prmat));
      put(run.prt(), kMatrixLine, "New rotation (rho x prerot)   Matrix : ", rows(r));
      const char type = run.angtyp.santyp[0];
      float ang[3];
      angles_of(type, convention_of(run, type), r, ang);
      put(run.prt(), "(13X,A,1X,3F8.3,'. (Convention : ',A,').')",
          type == 'P' ? "Corresponding Polar           Angles : "
                      : "Corresponding Eulerian        Angles : ",
          ang, convention_of(run, type));
    }
    if (run.ccryst.nbtoc > 0) {
      btoc_rows(run, r);
      continue;
    }
    Mat3 k;
    kernel_of(mc.bdeort, r, mc.aortho, k);
    put(run.prt(), "(/,13X,A,3(1X,3F8.4))", "Rotation (C)                  Matrix : ", rows(k));
    if (data_present(run)) rotfn2(run, k);
  }
}

void locr_half(RunContext& run) {
  const AngleList& list = run.shouit.locrls;
  const Loksym& l = run.loksym;
  const Updati& u = run.updati;
  const bool self = run.cntrol.lself != 0;
  const bool data = data_present(run);
  nupage(run);
  if (self) {
    put(run.prt(),
        "(/,5X,'Updating local symmetry rotation matrix ','from input rotation angles (self search) --',/)");
  } else {
    put(run.prt(),
        "(/,5X,'Calculating locked cross rotation matrix ','from input rotation angles (cross search) --',/)");
    const char ot = u.ortyp[0];
    if (ot == 'E' || ot == 'P')
      put(run.prt(),
          "(10X,'Rotation to be applied to the standard ','orientation : ',3F8.2,' (',A,' angles, ','Convention : ',A,')',/)",
          u.orang, ot == 'E' ? "Euler" : "Polar", u.ortyp.view().substr(1, 3));
    put(run.prt(), "(10X,'The corresponding rotation matrix',/,15X,3(3F8.4,4X),/)", rows(u.ormat));
  }
  // Angles: polar in a self search and in a cross search of polar type.
  const bool euler = !self && run.angtyp.santyp[0] == 'E';
  const char type = euler ? 'E' : 'P';
  const std::string_view conv = convention_of(run, type);
  for (int n = 0; n < list.n; ++n) {
    if (l.nlocal > 30 && n > 0) nupage(run);
    input_line(run, list, n);
    const Mat3& rho = list.mat[n];
    put(run.prt(), kMatrixLine, "Rotation  (rho)               Matrix : ", rows(rho));
    if (data) cell_matrices(run);
    put(run.prt(),
        "(/,13X,'New matrix for the ',I3,' local ','symmetry operations follow (',A,' angle, Convention : ',A,')  --',/)",
        l.nlocal, euler ? "Eulerian" : "Polar", conv);
    Mat3 rt;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) rt[a][b] = rho[b][a];
    double sum = 0.0;
    for (int k = 1; k <= l.nlocal; ++k) {
      Mat3 g, t;
      if (self) {
        matmpy(rho, l.rotmat[k - 1], t);
        matmpy(t, rt, g);
      } else {
        matmpy(u.ormat, l.rotmat[k - 1], t);
        matmpy(t, rho, g);
      }
      float ang[3];
      angles_of(type, conv, g, ang);
      if (!data) {
        put(run.prt(), "(7X,I3,3F8.2,4X,3(3X,3F8.4),2X,F9.3)", k, ang, rows(g));
        continue;
      }
      Mat3 m;
      kernel_matrix(run, g, m);
      const float v = rotfun(run, m);
      put(run.prt(), "(7X,I3,3F8.2,4X,3(3X,3F8.4),2X,F9.3)", k, ang, rows(g), v);
      // The identity compares the molecule with itself in a self search: left out.
      if (!self || k >= 2) sum += static_cast<double>(v);
    }
    if (data) {
      const int count = self ? l.nlocal - 1 : l.nlocal;
      put(run.prt(), "(121X,F9.3)", static_cast<float>(sum / count));
    }
  }
}

}  // namespace

void showit(RunContext& run) {
  const Shouit& s = run.shouit;
  if (s.locrls.n == 0 && s.matrls.n == 0) return;
  if (s.matrls.n > 0) matr_half(run);
  if (s.locrls.n > 0) {
    // The locked function averages over the local operators; with none beyond the
    // identity there is nothing to average, and the run must not pass for one that did.
    if (run.loksym.nlocal > 1)
      locr_half(run);
    else
      put(run.log(),
          "(' SHOWIT> *Warning* ','LOCR needs local symmetry operators (LOCS): ','no locked rotation function values are computed')");
  }
  run.cntrol.lself = 0;
  run.cntrol.lcros = 0;
}

}  // namespace zent

#include "results/showit.h"

#include <algorithm>
#include <vector>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "geometry/matrix.h"
#include "results/symrot.h"
#include "rotation/kernels.h"

namespace zent {

namespace {

constexpr std::string_view kMatrixLine = "(13X,A,3(1X,3F8.4))";
constexpr std::string_view kInputLine =
    "(/,/,10X,'Input angle #',I2,'. Angle type ',A,'. Convention ',A,'. Angle values ',3F10.3)";

// Either flag is enough for kernel values to be computed; with both clear the listings hold
// matrices and angles only. The rows with crystal C test lcobs instead.
bool data_present(const RunContext& run) { return run.cntrol.laobs || run.fitfit.afitfg; }

// The index n is 0-based and printed from 1. The code string holds the type letter first and the
// three convention letters after it, as in PXZK.
void input_line(RunContext& run, const AngleList& list, int n) {
  put(run.prt(), kInputLine, n + 1, list.code[n].view().substr(0, 1),
      list.code[n].view().substr(1, 3), list.ang[n]);
}

void cell_matrices(RunContext& run) {
  put(run.prt(), kMatrixLine, "A Crystal Orthogonalization   Matrix : ", rows(run.miscel.aortho));
  put(run.prt(), kMatrixLine, "B Crystal Deorthogonalization Matrix : ", rows(run.miscel.bdeort));
}

// A matrix that a list can hold.
struct Mat3Value {
  Mat3 m;
};

// M1 g M2 without cleaning, or with it (the kernels' element cleaning).
void kernel_of(const Mat3& left, const Mat3& g, const Mat3& right, Mat3& k) {
  Mat3 t;
  matmpy(left, g, t);
  matmpy(t, right, k);
}

// One value the listing needs: a kernel matrix and the kernel that sums it.
struct Evaluation {
  enum Kernel { kRun, kCrystalB, kCrystalC };
  Mat3 k;
  Kernel kernel = kRun;  // the kernel of IGEVAL, rotfu2, or rotfu6 over C's large terms
};

float evaluate(const KernelInput& in, const Evaluation& e) {
  switch (e.kernel) {
    case Evaluation::kCrystalB:
      return rotfu2(in, e.k);
    case Evaluation::kCrystalC:
      return rotfu6(in, e.k);
    default:
      return rotfun(in, e.k);
  }
}

// Kernel values at a list of matrices, shared out over the run's threads: the given
// rotations are independent of one another. A look-up beyond the storable indices is
// kept in its place and stops the run when the listing reaches it, after the rows
// before it, as when the values are taken in order.
class SharedValues {
 public:
  SharedValues(RunContext& run, const std::vector<Evaluation>& list)
      : value_(list.size()), beyond_(list.size(), nullptr) {
    if (list.empty()) return;
    const KernelInput& in = run_kernels(run);
    parallel_for(job_threads(run), list.size(), [&](std::size_t q) {
      try {
        value_[q] = evaluate(in, list[q]);
      } catch (const IndexBeyondTable& e) {
        beyond_[q] = e.name;
      }
    });
  }
  float at(RunContext& run, std::size_t q) const {
    if (beyond_[q]) index_beyond_table(run, IndexBeyondTable{beyond_[q]});
    return value_[q];
  }

 private:
  std::vector<float> value_;
  std::vector<const char*> beyond_;
};

// The rotation of crystal B and of each B-C relationship at r, in the order of the rows.
void btoc_rotation(const RunContext& run, const Mat3& r, int q, Mat3& t) {
  if (q == 1)
    matcpy(r, t);
  else
    matmpy(run.ccryst.btcmat[q - 2], r, t);
}

// The rows of crystal B and of each B-C relationship at the rotation r, with the values
// from `first` on (crystal C's data present).
void btoc_rows(RunContext& run, const Mat3& r, const SharedValues& values, std::size_t first) {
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
    btoc_rotation(run, r, q, t);
    float ang[3];
    angles_of(type, conv, t, ang);
    const char* letter = q == 1 ? "B" : "C";
    if (!cdata) {
      put(run.prt(), "(15X,A,' crystal : ',3F8.2,2X,3(1X,3F7.3),1X,E11.4)", letter, ang, rows(t));
      continue;
    }
    const float v = values.at(run, first + static_cast<std::size_t>(q - 1));
    if (q == 1)
      b = v;
    else
      c += v;
    put(run.prt(), "(15X,A,' crystal : ',3F8.2,2X,3(1X,3F7.3),1X,E11.4)", letter, ang, rows(t), v);
  }
  // Two negative values make a negative product, as in the search.
  if (cdata) put(run.prt(), "(120X,E11.4)", (b < 0.0f && c < 0.0f) ? -(b * c) : b * c);
}

void matr_half(RunContext& run) {
  const AngleList& list = run.shouit.matrls;
  const Miscel& mc = run.miscel;
  // Each given rotation, after the pre-rotation; with crystal C's data the kernels of
  // crystal B (uncleaned) and of every B-C relationship, evaluated before the listing.
  std::vector<Mat3Value> rot(static_cast<std::size_t>(std::max(list.n, 0)));
  for (int n = 0; n < list.n; ++n) {
    Mat3& r = rot[static_cast<std::size_t>(n)].m;
    if (run.cntrol.lprer)
      matmpy(list.mat[n], run.proret.prmat, r);
    else
      matcpy(list.mat[n], r);
  }
  const int nbtoc = run.ccryst.nbtoc;
  const auto per_rotation = static_cast<std::size_t>(nbtoc + 1);
  std::vector<Evaluation> evaluations;
  if (nbtoc > 0 && run.cntrol.lcobs != 0)
    for (const Mat3Value& r : rot)
      for (int q = 1; q <= nbtoc + 1; ++q) {
        Mat3 t;
        btoc_rotation(run, r.m, q, t);
        Evaluation& e = evaluations.emplace_back();
        e.kernel = q == 1 ? Evaluation::kCrystalB : Evaluation::kCrystalC;
        kernel_of(q == 1 ? mc.bdeort : mc.cdeort, t, mc.aortho, e.k);
      }
  const SharedValues values(run, evaluations);

  nupage(run);
  put(run.prt(), "(/,5X,'Calculating Rotation Matrix from Input ','Rotation Angles --',/)");
  for (int n = 0; n < list.n; ++n) {
    if (n > 0) nupage(run);
    input_line(run, list, n);
    put(run.prt(), kMatrixLine, "Rotation (rho)                Matrix : ", rows(list.mat[n]));
    cell_matrices(run);
    if (nbtoc > 0)
      put(run.prt(), kMatrixLine, "C Crystal Deorthogonalization Matrix : ", rows(mc.cdeort));
    const Mat3& r = rot[static_cast<std::size_t>(n)].m;
    if (run.cntrol.lprer) {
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
    if (nbtoc > 0) {
      btoc_rows(run, r, values, static_cast<std::size_t>(n) * per_rotation);
      continue;
    }
    // The term listing of the kernel goes out as it is summed: one rotation at a time.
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
  // The operators at every given rotation: rho L_k rho^T in a self search, O L_k rho in
  // a cross search; with data, their values before the listing.
  std::vector<Mat3Value> locked;
  for (int n = 0; n < list.n; ++n) {
    const Mat3& rho = list.mat[n];
    Mat3 rt;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) rt[a][b] = rho[b][a];
    for (int k = 1; k <= l.nlocal; ++k) {
      Mat3 t;
      Mat3& g = locked.emplace_back().m;
      if (self) {
        matmpy(rho, l.rotmat[k - 1], t);
        matmpy(t, rt, g);
      } else {
        matmpy(u.ormat, l.rotmat[k - 1], t);
        matmpy(t, rho, g);
      }
    }
  }
  std::vector<Evaluation> evaluations;
  if (data)
    for (const Mat3Value& g : locked) kernel_matrix(run, g.m, evaluations.emplace_back().k);
  const SharedValues values(run, evaluations);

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
    double sum = 0.0;
    for (int k = 1; k <= l.nlocal; ++k) {
      const Mat3& g = locked[static_cast<std::size_t>(n * l.nlocal + k - 1)].m;
      float ang[3];
      angles_of(type, conv, g, ang);
      if (!data) {
        put(run.prt(), "(7X,I3,3F8.2,4X,3(3X,3F8.4),2X,F9.3)", k, ang, rows(g));
        continue;
      }
      const float v = values.at(run, static_cast<std::size_t>(n * l.nlocal + k - 1));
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
  // With both lists empty the flags stay as they are, since the return comes before they are
  // cleared.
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

// Spherical Bessel functions of the fast rotation function: their zeros, the choice of
// the largest order from the radius of integration and the resolution, their table, and
// the rotational symmetry of each crystal about z, which decides the orders m kept.
#include <cmath>
#include <span>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "rotation/frf.h"

namespace zent {

namespace {

constexpr double kTableStep = 0.2;  // argument step of the Bessel table

}  // namespace

void gtbess(int l, double x, double& result) {
  if (l == 0) {
    if (std::fabs(x) > 1.0e-8) result = std::sin(x) / x;
    return;
  }
  const double s = std::sin(x), c = std::cos(x);
  const double j1 = s / (x * x) - c / x;
  if (l == 1) {
    result = j1;
    return;
  }
  const double j2 = s * (3.0 / (x * x) - 1.0) / x - 3.0 * c / (x * x);
  double prev = j1, cur = j2;
  for (int k = 3; k <= l; ++k) {
    const double next = static_cast<double>(2 * k - 1) / x * cur - prev;
    prev = cur;
    cur = next;
  }
  result = cur;
}

void sphbes(RunContext& run, double xmax) {
  Frfdat& f = run.frfdat;
  const int npts = static_cast<int>(xmax / kTableStep) + 3;
  if (npts > kBesTbl)
    fatal(
        run,
        "(' SPHBES> *Fatal* ','Need to increase the dimension ','of the BESTBL array',/,' Program Abort')");
  f.bestbl.assign(static_cast<std::size_t>(kFrfOrders) * kBesTbl, 0.0f);
  for (int i = 1; i <= f.lmax / 2; ++i) {
    float* row = &f.bestbl[static_cast<std::size_t>(i - 1) * kBesTbl];
    const int l = 2 * i;
    auto value = [l](int j) {
      double v = 0.0;
      gtbess(l, static_cast<double>(j - 1) * kTableStep, v);
      return v;
    };
    row[0] = 0.0f;
    const int j0 = static_cast<int>(static_cast<double>(l) / kTableStep + 1.5);
    for (int j = j0; j <= npts; ++j) row[j - 1] = static_cast<float>(value(j));
    // Below x = l the upward recurrence loses its accuracy, and j_l is negligible.
    for (int j = j0 - 1; j >= 2; --j) {
      const double v = value(j);
      if (std::fabs(v) <= 1.0e-7) {
        for (int q = 1; q <= j; ++q) row[q - 1] = 0.0f;
        break;
      }
      row[j - 1] = static_cast<float>(v);
    }
  }
}

void gtnzsy(RunContext& run) {
  // The crystal's fold about c is a fold about Z only when c lies along Z; the
  // orthogonalizations that put c along X, or no crystal axis along Z, keep fold 1.
  const std::string_view ort = run.angtyp.ortcod.view();
  const bool c_along_z = !(ort == "CXCAZ" || ort == "Y3XYC");
  const int crystals = run.cntrol.lcros ? 2 : 1;
  for (int p = 1; p <= crystals; ++p) {
    const int n = run.spgcym.nsym(p);
    auto r33 = [&](int s) { return run.spgcym.isymr(3, 3, s, p); };
    int sum = 0, abs_sum = 0;
    for (int s = 2; s <= n; ++s) {
      sum += r33(s);
      abs_sum += std::abs(r33(s));
    }
    int fold = 1;
    switch (n) {
      case 2:
        fold = r33(2) == 1 ? 2 : 1;
        break;
      case 3:
        fold = r33(2) == 1 ? 3 : 1;
        break;
      case 4:
        fold = sum == 3 ? 4 : 2;
        break;
      case 6:
        fold = sum == 5 ? 6 : (abs_sum == 5 ? 3 : 1);
        break;
      case 8:
      case 24:
        fold = 4;
        break;
      case 12:
        fold = abs_sum == 11 ? 6 : 2;
        break;
      default:
        fold = 1;
    }
    run.frfdat.nzfold[p - 1] = c_along_z ? fold : 1;
  }
  if (!run.cntrol.lcros) run.frfdat.nzfold[1] = run.frfdat.nzfold[0];
}

void chkfrf(RunContext& run) {
  Frfdat& f = run.frfdat;
  put(run.log(), "(' CHKFRF> ','Fast rotation function calculation')");
  f.lordmx = 60;
  f.frfstp = 2.8125f;
  gtzero(run);

  // The largest order is bounded by the product of the radius and the resolution: only
  // orders whose first zero lies below 2 pi r / dmin carry information.
  const float twopi = 2.0f * std::acos(-1.0f);
  const float dmin = run.acryst.reshig;
  float& r = run.slimtz.radint;
  float x = twopi * r / dmin;
  const float last_zero = f.bzero[kFrfOrders - 1][0];
  if (x > last_zero) {
    r = std::trunc(last_zero * dmin / twopi);
    put(run.log(),
        "(' CHKFRF> *Warning* ','The input radius is too ','large for the data resolution',/,' CHKFRF> ','The radius has been reduced to ',F5.1)",
        r);
    x = twopi * r / dmin;
  }
  f.lmax = 0;
  for (int i = 1; i <= kFrfOrders; ++i) {
    f.nmaxl[i - 1] = 0;
    if (f.bzero[i - 1][0] > x) continue;
    f.lmax = 2 * i;
    int n = 0;
    while (n < kFrfZeros && f.bzero[i - 1][n] <= x) ++n;
    f.nmaxl[i - 1] = n;
  }
  if (f.lmax == 0)
    fatal(run, "(' CHKFRF> *Fatal* ','Bessel function order is 0',/,' PROGRAM ABORT')");

  nupage(run);
  const int orders = f.lmax / 2;
  put(run.prt(), "(5X,'The fast rotation function will be used in ','the calculation -- ',/,/,/)");
  put(run.prt(), "(10X,'The integration radius ',F5.1)", r);
  put(run.prt(), "(/,13X,'The maximum Bessel function order ',I2)", f.lmax);
  put(run.log(), "(' CHKFRF> ','Maximum Bessel function order ',I2)", f.lmax);
  put(run.prt(), "(/,13X,'Maximum N for even L',/,15X,30I3)",
      std::span<const int>(f.nmaxl, static_cast<std::size_t>(orders)));
  put(run.prt(),
      "(/,/,10X,'The first zeros of the even-order Bessel ','functions (L = 2 - ',I2,')')", f.lmax);
  std::vector<float> first(static_cast<std::size_t>(orders));
  for (int i = 0; i < orders; ++i) first[static_cast<std::size_t>(i)] = f.bzero[i][0];
  put(run.prt(), "(/,13X,10F9.3)", std::span<const float>(first));

  // From here on the zeros are the radial wave numbers k_ln = zero / r.
  for (int i = 0; i < orders; ++i)
    for (int n = 0; n < f.nmaxl[i]; ++n) f.bzero[i][n] /= r;

  sphbes(run, static_cast<double>(x) + 1.0);
  gtnzsy(run);
  put(run.prt(),
      "(/,10X,'Rotational symmetry around Z for crystal A is',I2,'-fold, for crystal B is',I2,'-fold')",
      f.nzfold[0], f.nzfold[1]);
}

}  // namespace zent

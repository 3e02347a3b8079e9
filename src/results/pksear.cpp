#include "results/pksear.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "geometry/matrix.h"
#include "reflections/packing.h"
#include "results/fitpks.h"
#include "results/peak_table.h"
#include "results/peaksym.h"
#include "results/symrot.h"
#include "rotation/limits.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

// Any type other than "E" is named Polar, as elsewhere in these functions.
std::string_view type_name(const Text<1>& type) { return type.view() == "E" ? "Euler" : "Polar"; }

// Declared noreturn because fatal() ends the run; its callers have no valid matrix or angles to go
// on with.
[[noreturn]] void unknown_type(RunContext& run, const Text<1>& type, const Text<3>& conv) {
  fatal(run, "(/,' PKSEAR> *Fatal* ','Unknown ',A,' Angle Type : ',A,/,' PROGRAM ABORT')",
        type_name(type), conv);
}

// The first symmetry rotation of crystal c; a crystal without operators (crystal B of
// a self-rotation map read from a file) takes the identity.
void first_rotation(const Spgcym& sg, int c, Mat3& s) {
  // Only operator 1 of the crystal is read. Its indices count from 1, those of the matrix from 0.
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k)
      s[i - 1][k - 1] =
          sg.nsym(c) >= 1 ? static_cast<float>(sg.isymr(i, k, 1, c)) : (i == k ? 1.0f : 0.0f);
}

}  // namespace

// Returns a reference into a, so it is valid only as long as a is.
const Text<3>& search_convention(const Angtyp& a) {
  return a.santyp.view() == "E" ? a.eulcnv : a.polcnv;
}

void grid_angles(const Slimtz& s, int i, int j, int k, float a[3]) {
  a[0] = grid_angle(s, 0, i);
  a[1] = grid_angle(s, 1, j);
  a[2] = grid_angle(s, 2, k);
}

// packed is the map offset plus 1, as pksear stores it.
void peak_indices(RunContext& run, int packed, int& i, int& j, int& k) {
  int p = packed;
  pakind(run, i, j, k, p);
}

// The views point at string literals and stay valid after the return. The trailing blanks pad the
// polar labels to the width of the Euler ones, so both fit the same heading layout.
void angle_labels(const Text<1>& type, std::string_view out[3]) {
  if (type.view() == "E") {
    out[0] = "th_1";
    out[1] = "th_2";
    out[2] = "th_3";
  } else {
    out[0] = "phi ";
    out[1] = "psi ";
    out[2] = "kap ";
  }
}

// build_rotation reports an unknown type or convention by returning false, which ends the run
// here; a caller that gets control back has a usable r.
void search_matrix(RunContext& run, const float s[3], Mat3& r) {
  const Angtyp& a = run.angtyp;
  if (!build_rotation(a.santyp[0], search_convention(a).view(), s[0], s[1], s[2], r))
    unknown_type(run, a.santyp, search_convention(a));
}

void output_angles(RunContext& run, Mat3& r, float o[3]) {
  const Angtyp& a = run.angtyp;
  if (!extract_angles(a.oantyp[0], a.oancnv.view(), r, o, &run))
    unknown_type(run, a.oantyp, a.oancnv);
}

int smpeak(RunContext& run, int i, int j, int k) {
  const Svpeak& pk = run.svpeak;
  // Locked and real-space searches and searches with a crystal C do not merge.
  if (pk.npeak == 0 || run.loksym.nlocal > 1 || run.miscel.nrsrf > 0 || run.ccryst.nbtoc > 0)
    return 0;
  const Slimtz& s = run.slimtz;
  float a[3];
  grid_angles(s, i, j, k, a);
  Mat3 r;
  search_matrix(run, a, r);
  // The rotation of a listed peak, taken into the fractional frames of the two crystals
  // (W' = M1 W M2, M1 B's de-orthogonalization and M2 A's orthogonalization), combined
  // with the first symmetry rotations there and taken back to the Cartesian frame.
  const Mat3& m1 = run.miscel.bdeort;
  const Mat3& m2 = run.miscel.aortho;
  Mat3 m1inv, m2inv, sa, sb;
  matinv(run, m1, m1inv);
  matinv(run, m2, m2inv);
  first_rotation(run.spgcym, 1, sa);
  first_rotation(run.spgcym, 2, sb);
  // A map reduced by symmetry holds each orbit once: there a candidate is the same as a
  // listed peak when it is one of the peak's symmetry forms, which the reduction may
  // have taken to the other side of the kept region.
  const bool reduced = run.memory.symkept.size() == static_cast<std::size_t>(grid_points(run));
  const OrthoSymmetry sym = reduced ? ortho_symmetry(run) : OrthoSymmetry{};
  for (int p = 1; p <= pk.npeak; ++p) {
    int pi, pj, pk3;
    peak_indices(run, pk.ipeak(p), pi, pj, pk3);
    float w_ang[3];
    grid_angles(s, pi, pj, pk3, w_ang);
    Mat3 w, t1, wf, t2, t3, t4, d;
    search_matrix(run, w_ang, w);
    if (reduced) {
      for (std::size_t ia = 1; ia <= sym.a_inverse.size(); ++ia)
        for (std::size_t ib = 1; ib <= sym.b.size(); ++ib) {
          sym.related(static_cast<int>(ia), static_cast<int>(ib), w, d);
          int flag = -1;
          smmatx(d, r, flag);
          if (flag == 1) return p;
        }
      continue;
    }
    matmpy(m1, w, t1);
    matmpy(t1, m2, wf);
    matmpy(m1inv, sb, t2);
    matmpy(t2, wf, t3);
    matmpy(t3, sa, t4);
    matmpy(t4, m2inv, d);
    int flag = -1;
    smmatx(d, r, flag);
    if (flag == 1) return p;
  }
  return 0;
}

bool is_local_max(std::span<const float> map, const Neighbourhood& nb, int i, int j, int k) {
  const float v = map[grid_offset(nb.n, i, j, k)];
  // The neighbour indices along each angle: one step either way, across the wrap where
  // the grid covers the angle's period, cut at the edge of the grid elsewhere.
  const int at[3] = {i, j, k};
  int near[3][3];
  int count[3];
  for (int a = 0; a < 3; ++a) {
    count[a] = 0;
    for (int d = -1; d <= 1; ++d) {
      int g = at[a] + d;
      if ((g < 1 || g > nb.n[a]) && nb.period[a] > 0) g += g < 1 ? nb.period[a] : -nb.period[a];
      if (g >= 1 && g <= nb.n[a]) near[a][count[a]++] = g;
    }
  }
  for (int c = 0; c < count[2]; ++c)
    for (int b = 0; b < count[1]; ++b)
      for (int a = 0; a < count[0]; ++a) {
        const std::size_t o = grid_offset(nb.n, near[0][a], near[1][b], near[2][c]);
        const float w = nb.kept.empty() ? map[o] : map[static_cast<std::size_t>(nb.kept[o])];
        if (w > v) return false;
      }
  return true;
}

bool is_local_max(std::span<const float> map, const int n[3], int i, int j, int k) {
  Neighbourhood nb;
  for (int a = 0; a < 3; ++a) nb.n[a] = n[a];
  return is_local_max(map, nb, i, j, k);
}

// type_layout must take four texts and label_layout six, the search angles before the output
// angles in both.
void put_angle_heading(RunContext& run, std::string_view type_layout,
                       std::string_view label_layout) {
  const Angtyp& a = run.angtyp;
  put(run.prt(), type_layout, a.santyp.view() == "E" ? "Euler" : "polar", search_convention(a),
      a.oantyp.view() == "E" ? "Euler" : "polar", a.oancnv);
  std::string_view sl[3], ol[3];
  angle_labels(a.santyp, sl);
  angle_labels(a.oantyp, ol);
  put(run.prt(), label_layout, sl[0], sl[1], sl[2], ol[0], ol[1], ol[2]);
}

void pksear(RunContext& run, float avg, float sd) {
  Svpeak& pk = run.svpeak;
  const Slimtz& s = run.slimtz;
  pk.npeak = 0;
  const float threshold = avg + s.pkcut * sd;
  const bool tfmap = map_kind(run) == MapKind::kTranslation;
  const bool rsrf = map_kind(run) == MapKind::kRealSpace;
  std::span<float> map = current_map(run);
  const int n1 = s.ngrid[0], n2 = s.ngrid[1], n3 = s.ngrid[2];
  auto at = [&](int i, int j, int k) { return map[grid_offset(s, i, j, k)]; };
  Neighbourhood nb;
  for (int a = 0; a < 3; ++a) nb.n[a] = s.ngrid[a];
  grid_periods(run, nb.period);
  if (run.memory.symkept.size() == map.size()) nb.kept = run.memory.symkept;

  // Local maxima above the threshold, angle 3 outermost. A neighbour of equal height
  // does not reject a point, so a flat top gives a peak at each of its points unless
  // they are the same rotation.
  bool full = map.empty();
  for (int k = 1; k <= n3 && !full; ++k) {
    for (int j = 1; j <= n2 && !full; ++j) {
      for (int i = 1; i <= n1; ++i) {
        const float v = at(i, j, k);
        if (!(v > threshold)) continue;
        if (!is_local_max(map, nb, i, j, k)) continue;
        const int packed = static_cast<int>(grid_offset(s, i, j, k)) + 1;
        if (!tfmap) {
          const int same = smpeak(run, i, j, k);
          if (same > 0) {
            if (v > map[static_cast<std::size_t>(pk.ipeak(same) - 1)]) pk.ipeak(same) = packed;
            continue;
          }
        }
        if (pk.npeak == kMaxPks) {
          put(run.log(),
              "(' PKSEAR> *Warning* ','More than ',I5,' peaks found ','already, skipping to output',/,' PKSEAR> ','The ','PKCUT parameter of command PEAK should be increased')",
              kMaxPks);
          full = true;
          break;
        }
        pk.ipeak(++pk.npeak) = packed;
      }
    }
  }

  // Highest first, by exchange.
  auto height = [&](int p) { return map[static_cast<std::size_t>(pk.ipeak(p) - 1)]; };
  for (int h = 1; h <= pk.npeak; ++h)
    for (int l = h + 1; l <= pk.npeak; ++l)
      if (height(l) > height(h)) std::swap(pk.ipeak(h), pk.ipeak(l));

  put(run.prt(),
      "(/,/,5X,'Search Function Map Peak Search --',/,/,10X,'Peaks are selected above ',F5.2,' sigma level, ','or on absolute scale ',F7.2)",
      s.pkcut, threshold);
  if (pk.npeak == 0) {
    put(run.prt(), "(/,10X,'No peaks found in the search function map')");
    return;
  }
  put(run.prt(), "(/,10X,'Total number of peaks located ',I5)", pk.npeak);
  put(run.log(), "(' PKSEAR> ','Number of peaks found ',I3)", pk.npeak);
  nupage(run);

  const int ntop = std::min(s.npeaks, pk.npeak);
  if (tfmap) {
    put(run.prt(),
        "(5X,'Listing of the Top ',I4,' Peaks --',/,/,10X,'No.',4X,'  I','  J','  K',12X,'x',5X,'y',5X,'z',13X,'Height',2X,'Ht/Sigma',/)",
        ntop);
  } else if (rsrf) {
    put(run.prt(),
        "(5X,'Listing of the Top ',I4,' Peaks --',/,/,10X,'No.',4X,'  I','  J','  K',12X,'O F F S E T',19X,' V A L U E ',13X,'Height',2X,'Ht/Sigma',/)",
        ntop);
  } else {
    put(run.prt(),
        "(5X,'Listing of the Top ',I4,' Peaks --',/,/,10X,'No.',4X,'   I','   J','   K',10X,'S A N G L E',19X,'O A N G L E',11X,'Height',5X,'Ht/Sigma')",
        ntop);
    put_angle_heading(run, "(39X,'(',A,', ',A,')',18X,'(',A,', ',A,')')",
                      "(35X,A,5X,A,5X,A,8X,A,5X,A,5X,A,/)");
  }

  std::vector<PeakRow> table;
  for (int n = 1; n <= ntop; ++n) {
    int i, j, k;
    peak_indices(run, pk.ipeak(n), i, j, k);
    float g[3];
    grid_angles(s, i, j, k, g);
    const float h = height(n);
    float o[3];
    PeakRow row{"search", n, std::array<int, 3>{i, j, k}, {g[0], g[1], g[2]}, {}, h, {}, {}};
    if (sd != 0.0f) row.ratio = (h - avg) / sd;
    if (tfmap) {
      table.push_back(row);
      // x, y, z, then the height and its ratio in the next two fields.
      if (sd != 0.0f)
        put(run.prt(), "(10X,I3,4X,3I4,3X,3F9.3,3X,3F9.3,3X,F7.2,3X,F6.2)", n, i, j, k, g, h,
            (h - avg) / sd);
      else
        put(run.prt(), "(10X,I3,4X,3I4,3X,3F9.3,3X,F9.3,A)", n, i, j, k, g, h, "*********");
      continue;
    }
    if (rsrf) {
      const float* base = run.miscel.rsrfpr[run.miscel.nrsrf - 1];
      for (int m = 0; m < 3; ++m) o[m] = base[m] + g[m];
    } else {
      Mat3 r;
      search_matrix(run, g, r);
      o[0] = -1000.0f;
      output_angles(run, r, o);
    }
    row.output = std::array<float, 3>{o[0], o[1], o[2]};
    table.push_back(row);
    // With a flat background the height has no ratio to a standard deviation.
    if (sd != 0.0f)
      put(run.prt(), "(10X,I3,4X,3I4,3X,3F9.3,3X,3F9.3,3X,F7.2,3X,F6.2)", n, i, j, k, g, o, h,
          (h - avg) / sd);
    else
      put(run.prt(), "(10X,I3,4X,3I4,3X,3F9.3,3X,3F9.3,3X,F7.2,3X,A)", n, i, j, k, g, o, h,
          "******");
  }
  // Which listed rotations are one solution up to the symmetry of the crystals.
  if (!tfmap && !rsrf) mark_peaks(run, table, true);
  write_peak_table(run, table);
  if (run.cntrol.lpkfit) fitpks(run);
}

}  // namespace zent

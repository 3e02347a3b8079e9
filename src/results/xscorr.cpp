/*
 * Compares cross-rotation solutions in pairs: if two of them place crystal A on two copies in
 * crystal B, the rotation between them, R_j R_i^-1, should be a peak of B's self-rotation
 * function. The solutions and the symmetry are first taken from the run, then B's reflections,
 * when given, are loaded and scaled in a borrowed context. The closing loops list that rotation
 * for each symmetry form of the second solution, with the self-rotation value beside it.
 */
#include "results/xscorr.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "geometry/matrix.h"
#include "reflections/expand.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "results/pksear.h"
#include "results/symrot.h"
#include "rotation/gfunc.h"
#include "rotation/kernels.h"
#include "rotation/search.h"

namespace zent {

namespace {

// Crystal B's reflections as the data of its own self-rotation function, on the scale
// on which the identity scores 1000.
KernelInput load_b_self(RunContext& run) {
  fobsin(run, 2);
  gtnbig(run, 2, 1.5f);
  rmorgn(run, 2);
  expand(run, 2);
  expanb(run);
  gtggrd(run);
  // Crystal B's own kernel input, over its own expanded table and large terms.
  const KernelInput in = kernel_input(run);
  const int* box = run.slimtz.boxsiz;
  // First factor of the scale, one over half the number of box points: a 5 x 5 x 5 box gives
  // 1/62.5 = 0.016. It is applied to the terms before the identity is evaluated, so v below
  // already contains it.
  float scale = 1.0f / (0.5f * static_cast<float>(box[0] * box[1] * box[2]));
  for (BigTerm& t : run.memory.bigb) t.f *= scale;
  Mat3 one = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  const float v = kernel_call(run, [&] { return rotfu2(in, one); });
  // Written as a negated test so that a NaN ends the run too, which v <= 0 would let through; the
  // division by v below relies on it.
  if (!(v > 0.0f))
    fatal(
        run,
        "(/,' XSCORR> *Fatal* ','The self rotation function of crystal B at the identity is not ','positive ',E12.4,/,' PROGRAM ABORT')",
        v);
  // The second factor brings the identity to 1000: v = 250 gives f = 4. The terms and the printed
  // scale must both take it, or the listing would quote a scale that the values do not have.
  const float f = 1000.0f / v;
  scale *= f;
  for (BigTerm& t : run.memory.bigb) t.f *= f;
  run.acryst.fitscl = scale;
  return in;
}

// Type and convention are held per solution because supplied sets may differ in them from one
// another and from the search.
struct Solution {
  char type;
  std::string conv;
  float ang[3];
  Mat3 mat;
};

// Returns solutions 1 to k, from the ANGL sets with their stored matrices or from the peak list
// with matrices built from the angles. The caller keeps k within the list that is used.
std::vector<Solution> solutions(RunContext& run, int k, bool supplied) {
  std::vector<Solution> out(static_cast<std::size_t>(k));
  const Svpeak& pk = run.svpeak;
  for (int n = 1; n <= k; ++n) {
    Solution& s = out[static_cast<std::size_t>(n - 1)];
    if (supplied) {
      const AngleList& list = run.shouit.anglls;
      // The first letter of the code is the angle type and the next three the convention: EZYZ
      // splits into E and ZYZ.
      s.type = list.code[n - 1][0];
      s.conv = std::string(list.code[n - 1].view().substr(1, 3));
      for (int a = 0; a < 3; ++a) s.ang[a] = list.ang[n - 1][a];
      matcpy(list.mat[n - 1], s.mat);
      continue;
    }
    s.type = run.angtyp.santyp[0];
    s.conv = std::string(search_convention(run.angtyp).view());
    // Only the first nfitted peaks have fitted angles; with three fitted and k = 5, peaks 4 and 5
    // fall back on the angles of their grid points.
    if (run.cntrol.lpkfit && n <= pk.nfitted) {
      for (int a = 0; a < 3; ++a) s.ang[a] = pk.fitang[n - 1][a];
    } else {
      int idx[3];
      peak_indices(run, pk.ipeak(n), idx[0], idx[1], idx[2]);
      grid_angles(run.slimtz, idx[0], idx[1], idx[2], s.ang);
    }
    search_rotation(run, "XSCORR", s.ang[0], s.ang[1], s.ang[2], s.mat);
  }
  return out;
}

const char* type_name(char type) { return type == 'E' ? "Euler" : "Polar"; }

}  // namespace

void xscorr(RunContext& run) {
  const Cntrol& c = run.cntrol;
  // Every way of not correlating is said on the log, so that a run asked for XCOR never
  // ends as if it had correlated.
  if (c.lself) {
    put(run.log(),
        "(' XSCORR> *Warning* ','XCOR compares the solutions of a cross-rotation search ','(CROS); it is not done')");
    return;
  }
  if (run.ccryst.nbtoc > 0 || map_kind(run) != MapKind::kRotation || run.loksym.nlocal > 0) {
    put(run.log(),
        "(' XSCORR> *Warning* ','XCOR is not done with crystal C, a real-space or ','translation search, or local symmetry')");
    return;
  }
  const bool supplied = run.shouit.anglls.n > 0;
  // Supplied sets take precedence over the peaks and are not limited by nxcor; twelve peaks with
  // nxcor = 5 give k = 5.
  const int k = supplied ? run.shouit.anglls.n : std::min(run.svpeak.npeak, run.shouit.nxcor);
  if (k <= 1) {
    put(run.log(),
        "(' XSCORR> *Warning* ','XCOR needs at least two solutions (peaks or ANGL ','sets); it is not done')");
    return;
  }
  put(run.log(), "(' XSCORR> ','Correlating XRF and SRF for ',I2,' angles')", k);
  // The solutions are taken before B's data replace the run's own.
  const std::vector<Solution> sol = solutions(run, k, supplied);
  const OrthoSymmetry sym = ortho_symmetry(run);

  // Crystal B's data are read and expanded on a context of their own, borrowed from the
  // run: the run's own data stay as they are for the jobs that follow (P1PC, GLTF), and
  // a fatal end there ends the run as it would here.
  const std::unique_ptr<RunContext> borrowed = borrow_run(run);
  RunContext& brun = *borrowed;
  brun.cntrol.lfast = 0;
  brun.cntrol.lorig = 1;
  // The tables and kernels belonging to the run's own reflections are emptied, so that B's terms
  // are not mixed with them.
  brun.geegee = Geegee{};
  brun.geegee.igeval = 2;
  brun.xxpand = Xxpand{};
  brun.kernels.reset();
  brun.memory.ipak.clear();
  brun.memory.fa.clear();
  brun.memory.pha.clear();
  brun.memory.bigb.clear();
  const bool bdata = run.cntrol.lbobs != 0;
  KernelInput b_self;
  if (bdata) {
    // The files it reads are the run's, for the results file.
    brun.results.stage = run.results.stage;
    // Called on the failing path as well, so that files read before the failure are still recorded
    // with the run.
    auto keep_reads = [&] {
      for (auto& r : brun.results.reads) run.results.reads.push_back(std::move(r));
      brun.results.reads.clear();
    };
    try {
      b_self = load_b_self(brun);
    } catch (const RunEnd& e) {
      keep_reads();
      endgam(run, e.status);
    }
    keep_reads();
  }

  nupage(run);
  if (supplied)
    put(run.prt(),
        "(/,5X,'Checking the relationships among the ',I2,' supplied cross RF angles -- ',/)", k);
  else
    put(run.prt(),
        "(/,5X,'Checking the relationships among the ',I2,' cross RF peaks (possibly after fitting) -- ',/)",
        k);
  const std::string_view polar = run.angtyp.polcnv.view();
  put(run.prt(),
      "(10X,'The symmetry-related angles will be given ','in the same convention as the original',/,/,10X,'The self rotation will be given in polar ','angles in convention ',A,/)",
      polar);
  if (bdata)
    put(run.prt(),
        "(10X,'Reflection data have been supplied',/,10X,'Scale factor for rotation function values ',E15.6)",
        brun.acryst.fitscl);

  Mat3 m1inv;
  // The inverse is the same for every pair, so it is formed once, ahead of the loops.
  matinv(run, run.miscel.bdeort, m1inv);
  // Each unordered pair is taken once, i < j: four solutions give six pairs.
  for (int i = 1; i < k; ++i) {
    const Solution& si = sol[static_cast<std::size_t>(i - 1)];
    put(run.prt(),
        "(/,/,10X,'For angle #',I2,'. Angle type ',A,'. Convention ',A,'. Angle values ',3F10.3)",
        i, type_name(si.type), si.conv, si.ang);
    // For a rotation the transpose is the inverse, so this is R_i^-1.
    Mat3 rit;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) rit[a][b] = si.mat[b][a];
    for (int j = i + 1; j <= k; ++j) {
      const Solution& sj = sol[static_cast<std::size_t>(j - 1)];
      if (j == i + 1)
        put(run.prt(),
            "(15X,' Asym',' Bsym',5X,' C R O S S   R O T A ','T I O N',5X,'  S E L F    R O T A T I O N',6X,'SRF')");
      put(run.prt(),
          "(/,15X,'Relating to angle #',I2,'. Angle type ',A,'. Convention ',A,'. Angle values ',3F10.3)",
          j, type_name(sj.type), sj.conv, sj.ang);
      // Only solution j is run through the symmetry operators; solution i stays as given.
      for (int a = 1; a <= static_cast<int>(sym.a_inverse.size()); ++a) {
        for (int b = 1; b <= static_cast<int>(sym.b.size()); ++b) {
          Mat3 rj, q;
          sym.related(a, b, sj.mat, rj);
          float cross[3], self[3];
          angles_of(sj.type, sj.conv, rj, cross);
          // q turns the placement of solution i into this form of solution j. Where the two
          // coincide, q is the identity and the self-rotation value is 1000.
          matmpy(rj, rit, q);
          angles_of('P', polar, q, self);
          // Without B's data this zero is what the SRF column shows.
          float v = 0.0f;
          if (bdata) {
            // q is in the orthogonal frame; M1 q M1^-1 takes it into B's fractional frame, the
            // reverse of the way the B_b were formed. The identity is unchanged by this, which is
            // why the scaling could use it directly.
            Mat3 t, m;
            matmpy(run.miscel.bdeort, q, t);
            matmpy(t, m1inv, m);
            clean_matrix(m);
            v = kernel_call(run, [&] { return rotfu2(b_self, m); });
          }
          put(run.prt(), "(15X,2I5,3X,3F10.3,3X,3F10.3,3X,F8.2)", a, b, cross, self, v);
        }
      }
    }
  }
}

}  // namespace zent

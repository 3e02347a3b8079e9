/*
 * Turns the run's state into page text through the Canvas drawing calls. The two page functions
 * map data coordinates to inches, and putinf uses the vertical one to hang the section label below
 * the data and the run title above it. Below these, putinf fills two columns from the search,
 * crystal and contour settings, leaving out rows that don't apply. It doesn't end the page, so the
 * caller can go on drawing and must call page() itself.
 */
#include "plot/annotate.h"

#include <algorithm>
#include <string>

namespace zent {

// The offset from the data centre is scaled to inches and added to the page centre: with dxcen 90,
// pgscal 0.02 and pgxcen 4.25, x = 140 lands at 50 * 0.02 + 4.25 = 5.25 inch.
float page_x(const Plotss& p, float x) { return (x - p.dxcen) * p.pgscal + p.pgxcen; }
float page_y(const Plotss& p, float y) { return (y - p.dycen) * p.pgscal + p.pgycen; }

void psinit(RunContext& run, PsCanvas& ps, int mode) {
  const std::string_view version = run.lunits.versn.view().substr(0, 19);
  const std::string_view date = run.lunits.header.view().substr(0, 19);
  // With mode 1 the symbol procedures stay undefined in the file, so nothing drawn on it may call
  // symbol().
  ps.prolog(version, date, mode != 1);
}

void putinf(RunContext& run, Canvas& c, float value, int isect, float ymin, float ymax) {
  const Plotss& p = run.plotss;
  const Cntrol& f = run.cntrol;
  const Slimtz& s = run.slimtz;
  const Miscel& m = run.miscel;
  const bool tfmap = map_kind(run) == MapKind::kTranslation;
  const bool euler = run.angtyp.santyp.view() == "E";

  // The section label, no lower than 2.2 inch.
  c.move(1.2f, std::max(page_y(p, ymin) - 0.6f, 2.2f));
  // An isect out of range takes the nearest label (0 becomes 1, 7 becomes 3), which keeps the
  // substr positions below inside their three letters.
  const int a = std::clamp(isect, 1, 3);
  // The translation test comes first, so such a map gets its a, b or c label whatever the angle
  // type is.
  if (tfmap) {
    c.font(Font::kText, 12);
    c.text(form("(A,' =',F7.3)", std::string_view("abc").substr(a - 1, 1), value), Anchor::kLeft);
  } else if (euler) {
    // The letter q prints as theta in the Symbol font.
    c.font(Font::kSymbol, 10);
    c.text(form("('q',I1,' =',F7.2)", a, value), Anchor::kLeft);
  } else {
    c.font(Font::kSymbol, 10);  // phi, psi, kappa in the Symbol font
    c.text(form("(A,' =',F7.2)", std::string_view("jyk").substr(a - 1, 1), value), Anchor::kLeft);
  }
  c.font(Font::kText, 10);

  // The run title above the data, no higher than 10.5 inch.
  c.move(p.pgxcen, std::min(page_y(p, ymax) + 0.8f, 10.5f));
  c.text(run.lunits.header.view().substr(0, 100), Anchor::kCentre);

  // Left column: the search.
  float x = 1.2f;
  float y = 2.0f;
  // Moves to the current row, then lowers y, so y holds the row still to be written. It captures y
  // by reference, which lets the right column restart by setting y again. Full left column: 13
  // rows, from 2.0 down to 2.0 - 12 * 0.13 = 0.44 inch.
  auto next = [&](float at) {
    c.move(at, y);
    y -= 0.13f;
  };
  next(x);
  c.text("Search Information :", Anchor::kLeft);
  c.font(Font::kText, 8);
  next(x);
  c.text(form("('Search Angle : ',A,', Convention : ',A)", euler ? "Euler" : "Polar",
              euler ? run.angtyp.eulcnv.view() : run.angtyp.polcnv.view()),
         Anchor::kLeft);
  next(x);
  c.text("Search Limits :", Anchor::kLeft);
  c.font(Font::kFixed, 8);
  for (int i = 0; i < 3; ++i) {
    next(1.3f);
    c.text(form("('Angle ',I1,' : ',3F7.2,I3)", i + 1, s.angbeg[i], s.angend[i], s.anginc[i],
                s.ngrid[i]),
           Anchor::kLeft);
  }
  next(x);
  c.text(form("('Avg., Sd  : ',2F8.2)", m.mapavg, m.mapsd), Anchor::kLeft);
  next(x);
  c.text(form("('Min., Max : ',2F8.2)", m.mapmin, m.mapmax), Anchor::kLeft);
  c.font(Font::kText, 8);
  next(x);
  c.text(form("('Radius : ',F6.1,'A, IGEVAL : ',I1)", s.radint, run.geegee.igeval), Anchor::kLeft);
  next(x);
  c.text(form("('Resolution : ',F6.2,' - ',F6.2,'A')", run.acryst.reslow, run.acryst.reshig),
         Anchor::kLeft);
  next(x);
  c.text(form("('Orthogonalization : ',A)", run.angtyp.ortcod), Anchor::kLeft);
  next(x);
  c.text(f.lorig ? "Origin is removed" : "Origin is not removed", Anchor::kLeft);
  // A FIT file takes precedence over an OBS file; with neither, no row is used up.
  if (run.fitfit.afitfg) {
    next(x);
    c.text(form("(A,' : ',A)", "A FIT File", run.fitfit.afitfl), Anchor::kLeft);
  } else if (f.laobs) {
    next(x);
    c.text(form("(A,' : ',A)", "A OBS File", run.acryst.obsfil.trimmed()), Anchor::kLeft);
  }

  // Right column: the data.
  const bool orba = run.fitfit.lorba != 0;
  x = 4.8f;
  // Starts one row down, at 1.87 inch, level with the Search Angle row on the left.
  y = 2.0f - 0.13f;
  const Celdim& cd = run.celdim;
  next(x);
  c.text(form("(A,' : ',6F7.2)", "A Cell", cd.cell[0]), Anchor::kLeft);
  // Skipped rows never call next, so the rows after them close up without a gap.
  if (!orba) {
    next(x);
    c.text(form("(A,' : ',3F8.2)", "A Cutoff", run.acryst.sigcut, run.acryst.fmincu,
                run.acryst.fmaxcu),
           Anchor::kLeft);
  }
  next(x);
  c.text(form("('No. of Refl. : ',I9)", run.acryst.nrefa), Anchor::kLeft);
  if (f.lcros) {
    next(x);
    c.text(form("(A,' : ',6F7.2)", "B Cell", cd.cell[1]), Anchor::kLeft);
    if (!orba) {
      next(x);
      c.text(form("(A,' : ',3F8.2)", "B Cutoff", run.bcryst.sigcut, run.bcryst.fmincu,
                  run.bcryst.fmaxcu),
             Anchor::kLeft);
    }
  } else {
    next(x);
    c.text("Self-Rotation Search", Anchor::kLeft);
  }
  next(x);
  c.text(form("('Cutoff : ',F5.2)", s.bigcut), Anchor::kLeft);
  next(x);
  c.text(form("('No. of large terms : ',I9)", run.bcryst.nbig), Anchor::kLeft);
  if (!orba) {
    next(x);
    c.text(form("('Rcutoff : ',2F8.1)", s.rcutlo, s.rcuthi), Anchor::kLeft);
  }
  next(x);
  c.text("Contour Levels: ", Anchor::kLeft);
  c.font(Font::kFixed, 8);
  const Contor& t = run.contor;
  // Each level takes one row, so the B file row below sinks by 0.13 inch per level.
  for (int i = 0; i < t.ncl; ++i) {
    next(4.9f);
    c.text(form("('Contour # ',I1,' : ',3F7.1,I3)", i + 1, t.cllow[i], t.clhigh[i], t.clstep[i],
                t.ltype[i]),
           Anchor::kLeft);
  }
  next(x);
  c.font(Font::kText, 8);
  if (f.lcros) {
    if (run.fitfit.bfitfg)
      c.text(form("(A,' : ',A)", "B FIT File", run.fitfit.bfitfl), Anchor::kLeft);
    else if (f.lbobs)
      c.text(form("(A,' : ',A)", "B OBS File", run.bcryst.obsfil.trimmed()), Anchor::kLeft);
  }
}

}  // namespace zent

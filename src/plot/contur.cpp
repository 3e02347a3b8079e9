/*
 * Draws the rotation map into a PostScript file: contoured sections, or a curve of value against
 * angle when only one angle varies. The contour path first settles the levels and the sections in
 * run.contor, then copies one section at a time into run.mapval, where the tracer finds the curves
 * of each level and hands them back to be placed on the page. Both kinds of plot share the page
 * scale in run.plotss, which must be set before anything is placed through it. They also open and
 * finish their file through the same two helpers, so the name checks and write errors are handled
 * alike.
 */
#include "plot/contur.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "driver/core/messages.h"
#include "plot/annotate.h"
#include "plot/contour.h"
#include "reflections/packing.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

// Levels per contour group at most: an absolute range with a step in standard
// deviations on a nearly flat map could otherwise ask for millions.
constexpr int kMaxLevels = 200;

// Angle numbers and grid indices both count from 1: with a start of 10 and a step of 5, index 4 is
// 10 + 3 * 5 = 25.
float grid_value(const Slimtz& s, int angle, int index) {
  return s.angbeg[angle - 1] + static_cast<float>(index - 1) * s.anginc[angle - 1];
}

// The plot file, opened only after everything that can stop the plot has been checked.
// A name that is also a file this run reads or writes is refused.
std::ofstream open_plot(RunContext& run, std::string_view who) {
  const std::string name(run.contor.pltfil.trimmed());
  const Cntrol& f = run.cntrol;
  struct Other {
    bool used;
    std::string_view name;
    std::string_view what;
  };
  // The flag keeps a name left in an unused slot from blocking the plot; the listing is in use on
  // every run.
  const Other others[] = {
      {true, run.lunits.prtfil.trimmed(), "the listing file"},
      {!run.lunits.mapfil.blank(), run.lunits.mapfil.trimmed(), "the map file"},
      {f.laobs != 0, run.acryst.obsfil.trimmed(), "a reflection file"},
      {f.lbobs != 0, run.bcryst.obsfil.trimmed(), "a reflection file"},
      {f.lcobs != 0, run.ccryst.obsfil.trimmed(), "a reflection file"},
      {run.fitfit.lorba != 0, run.fitfit.orbfil.trimmed(), "the ORBA map file"},
  };
  std::string prefix(who);
  prefix.resize(6, ' ');
  for (const Other& o : others)
    if (o.used && o.name == name)
      fatal(
          run,
          "(/,' ',A,'> *Fatal* ','The PostScript file ',A,' is ',A,' of this run',/,' PROGRAM ABORT')",
          prefix, name, o.what);
  // Opening truncates an existing file, so the name checks above have to come first.
  std::ofstream out(run_file(run, name));
  if (!out)
    fatal(run, "(/,' ',A,'> *Fatal* ','Error ',A,' PostScript file ',A,/,' PROGRAM ABORT')", prefix,
          "Opening", name);
  return out;
}

// Ends and closes the plot file, then writes the SVG files beside it; an SVG file that
// cannot be written costs only a warning, the PostScript file being complete.
void close_plot(RunContext& run, std::ofstream& out, PsCanvas& ps, std::string_view who) {
  ps.trailer();
  // Closing flushes the last buffer, so a full disk may show only here; the state of the stream is
  // tested after this, not before.
  out.close();
  // When the PostScript file itself failed, the SVG step is skipped and counted as done, so that
  // only the fatal message below is given.
  const bool svg = !out || ps.finish_svg();
  // The plot and its pages for the results file and the report.
  if (out) run.results.plots.push_back({std::string(run.contor.pltfil.trimmed()), ps.svg_files()});
  if (!svg) {
    std::string prefix(who);
    prefix.resize(6, ' ');
    put(run.log(), "(' ',A,'> *Warning* ','Error writing the SVG file ',A)", prefix, ps.svg_file());
  }
  if (!out) {
    std::string prefix(who);
    prefix.resize(6, ' ');
    fatal(run, "(/,' ',A,'> *Fatal* ','Error ',A,' PostScript file ',A,/,' PROGRAM ABORT')", prefix,
          "Writing", run.contor.pltfil.trimmed());
  }
}

// The peaks of the listing (the top PEAK count of the peak list, highest first), each as
// its number and grid indices.
struct ListedPeak {
  int number;
  // Indexed by angle number less one; the indices themselves count from 1.
  int g[3];
};

std::vector<ListedPeak> listed_peaks(RunContext& run) {
  const Svpeak& pk = run.svpeak;
  std::vector<ListedPeak> out;
  // The count asked for may exceed the number of peaks found; with no peaks the list is empty.
  const int ntop = std::min(run.slimtz.npeaks, pk.npeak);
  for (int n = 1; n <= ntop; ++n) {
    ListedPeak p{n, {0, 0, 0}};
    int packed = pk.ipeak(n);
    pakind(run, p.g[0], p.g[1], p.g[2], packed);
    out.push_back(p);
  }
  return out;
}

}  // namespace

// Marks the listed peaks that lie on this section. Each keeps its number from the whole list, so a
// section may show 1 and 4 without 2 and 3, and the marks can be looked up in the listing.
void peak_marks(RunContext& run, Canvas& c, const SectionFrame& f, int sect, int section) {
  const Slimtz& s = run.slimtz;
  for (const ListedPeak& p : listed_peaks(run)) {
    if (p.g[sect - 1] != section) continue;
    float x, y;
    place(run, f, grid_value(s, f.across, p.g[f.across - 1]),
          grid_value(s, f.down, p.g[f.down - 1]), x, y);
    c.peak(page_x(run.plotss, x), page_y(run.plotss, y), p.number);
  }
}

// Turns each contour group from the user's numbers into map units, in place. Limits within 10 of
// zero and steps up to 2 are read as standard deviations, larger ones as map values. With mean 100
// and deviation 50 the default group gives low 200, step 50 and high 1000, hence 17 levels. Call
// it once per setup: a second call could scale small converted values again.
void contour_levels(RunContext& run) {
  Contor& t = run.contor;
  const Miscel& m = run.miscel;
  if (t.ncl == 0) {
    t.ncl = 1;
    t.cllow[0] = 2.0f;
    t.clhigh[0] = 1000.0f;
    t.clstep[0] = 1.0f;
    t.ltype[0] = 1;
  }
  for (int i = 0; i < t.ncl; ++i) {
    float lo = t.cllow[i], hi = t.clhigh[i];
    float step = std::fabs(t.clstep[i]);
    // A step this small asks for a single level, the first limit given; hi is set before the swap
    // so that the second limit cannot take its place.
    if (step < 0.01f) {
      step = 0.0f;
      hi = lo;
    }
    if (lo > hi) std::swap(lo, hi);
    if (step > 0.0f && step <= 2.0f) step *= m.mapsd;
    if (std::fabs(lo) <= 10.0f) lo = lo * m.mapsd + m.mapavg;
    if (std::fabs(hi) <= 10.0f) hi = hi * m.mapsd + m.mapavg;
    int n = 1;
    if (step != 0.0f) {
      // Adding 1.5 rounds the number of steps to the nearest whole one and counts the first level
      // too. The size is tested as a double, before the cast, because a huge value would not fit
      // an int.
      const double want = static_cast<double>((hi - lo) / step) + 1.5;
      if (want > kMaxLevels + 1.0) {
        put(run.log(),
            "(' CKCONT> *Warning* ','Contour group ',I1,' asks for more than ',I3,' levels; ','only the lowest ',I3,' are drawn')",
            i + 1, kMaxLevels, kMaxLevels);
        n = kMaxLevels;
      } else {
        // Scaling can reverse limits that were in order: with mean 100 and deviation 50, limits 8
        // and 200 become 500 and 200. The count would then be negative, and the group keeps its
        // low level alone.
        n = std::max(1, static_cast<int>(want));
      }
    }
    t.nlev[i] = n;
    t.cllow[i] = lo;
    t.clstep[i] = step;
    // The high limit becomes the last level really drawn, which is what the listing prints.
    t.clhigh[i] = lo + static_cast<float>(n - 1) * step;
  }
}

// Settles which sections are drawn and returns how many peaks were looked at to choose them, 0
// when peaks played no part. A first section of -1 tells the caller to draw only the sections
// listed in pksect; otherwise the whole range from isfirst to islast is drawn.
int contour_sections(RunContext& run, int sect) {
  Contor& t = run.contor;
  const int nsect = run.slimtz.ngrid[sect - 1];
  int examined = 0;
  t.npksec = 0;
  if (t.isfirst <= 0 || t.islast <= 0) {
    const Svpeak& pk = run.svpeak;
    if (nsect <= 5) {
      t.isfirst = 1;
      t.islast = nsect;
    } else if (pk.npeak > 0) {
      t.isfirst = -1;
      t.islast = nsect;
      // Walks down the peak list until five different sections are found. Peaks on sections 4, 4,
      // 9, 2, 9, 7, 1 give the list 4, 9, 2, 7, 1 and a return value of 7.
      while (examined < pk.npeak && t.npksec < 5) {
        int g[3] = {0, 0, 0};
        int packed = pk.ipeak(examined + 1);
        pakind(run, g[0], g[1], g[2], packed);
        ++examined;
        const int s = g[sect - 1];
        if (std::find(t.pksect, t.pksect + t.npksec, s) == t.pksect + t.npksec)
          t.pksect[t.npksec++] = s;
      }
    } else {
      t.isfirst = 1;
      t.islast = 5;
    }
  }
  // Only the upper end is cut to the map, so a range wholly beyond it ends with isfirst above
  // islast, which the caller tests for.
  t.islast = std::min(t.islast, nsect);
  return examined;
}

// Copies one section of the map into run.mapval, columns along the across angle and rows along the
// down angle. The caller must have set ncol and nrow; the values of the section before are
// overwritten.
void filary(RunContext& run, int section, int across, int down) {
  Mapval& v = run.mapval;
  v.reserve();
  const std::span<const float> map = current_map(run);
  // The three angle numbers add up to 6, so across 1 and down 3 leave 2 for the section.
  const int sect = 6 - across - down;
  for (int b = 1; b <= v.nrow; ++b) {
    for (int a = 1; a <= v.ncol; ++a) {
      int g[3];
      g[across - 1] = a;
      g[down - 1] = b;
      g[sect - 1] = section;
      v(a, b) = map[grid_offset(run.slimtz, g[0], g[1], g[2])];
    }
  }
}

void xyplot(RunContext& run, Canvas& c, const SectionFrame& f, const Curves& cv) {
  const Slimtz& s = run.slimtz;
  for (int n = 1; n <= cv.npts; ++n) {
    // Curve points are in grid units that start at 1 and may fall between grid points: x = 2.5
    // with start 0 and step 10 is angle 15.
    const float u = s.angbeg[f.across - 1] + (cv.x[n - 1] - 1.0f) * s.anginc[f.across - 1];
    const float v = s.angbeg[f.down - 1] + (cv.y[n - 1] - 1.0f) * s.anginc[f.down - 1];
    float x, y;
    place(run, f, u, v, x, y);
    const float px = page_x(run.plotss, x), py = page_y(run.plotss, y);
    if (n > 1 && n % 100 == 1) {  // long paths in strokes of 100 points
      // In PostScript a stroke also discards the current point. Keeping the place across it lets
      // the line to point 101 start from point 100, without a gap.
      c.mark();
      c.stroke();
      c.back();
    }
    if (n == 1)
      c.move(px, py, 5);
    else
      c.line(px, py, 5);
  }
  c.stroke();
}

void contur(RunContext& run) {
  SectionOrder o = section_order(run);
  if (section_frame(run, 1, 2).polar) o = {1, 2, 3};  // kappa sections
  const Slimtz& s = run.slimtz;
  Mapval& mv = run.mapval;
  mv.ncol = s.ngrid[o.across - 1];
  mv.nrow = s.ngrid[o.down - 1];
  // Tested before filary writes a value, since the section has to fit the fixed limits of the map
  // store.
  if (mv.ncol > kMaxCol || mv.nrow > kMaxRow)
    fatal(
        run,
        "(/,' CKCONT> *Fatal* ','Number of rows or columns in ','the data [',2I4,'] exceeds maximum ',2I5,/,' PROGRAM ABORT')",
        mv.ncol, mv.nrow, kMaxCol, kMaxRow);
  if (mv.ncol <= 1 || mv.nrow <= 1) {
    // A section of one row or column has no contour to draw: no plot file is written.
    put(run.log(),
        "(' CONTUR> *Warning* ','NROW and/or NCOL is 1. Contouring ','will not be carried out')");
    return;
  }
  contour_levels(run);
  Contor& t = run.contor;
  // Kept because contour_sections overwrites both bounds, while the warning has to quote what was
  // asked.
  const int asked_first = t.isfirst, asked_last = t.islast;
  const int examined = contour_sections(run, o.sect);
  if (t.isfirst > t.islast) {
    // Sections beyond the map (CNTS 7 9 on a map of one section) would give a plot
    // file without a page.
    put(run.log(),
        "(' CKCONT> *Warning* ','CNTS asks for sections ',I4,' to ',I4,' of a map of ',I4,' -- no contour plot is written')",
        asked_first, asked_last, s.ngrid[o.sect - 1]);
    return;
  }

  // ckcont: the plot file and its report.
  std::ofstream out = open_plot(run, "CKCONT");
  PsCanvas ps(out, t.pltfil.trimmed(), run.folder);
  psinit(run, ps, 1);
  nupage(run);
  put(run.prt(), "(5X,'The contour plot is written to file ',A,/)", t.pltfil.trimmed());
  if (t.isfirst < 0)
    put(run.prt(), "(5X,I1,' sections containing the top ',I2,' peaks will be plotted',/)",
        t.npksec, examined);
  else
    put(run.prt(), "(5X,'Section numbers to be plotted ',I3,' to ',I3,/)", t.isfirst, t.islast);
  put(run.prt(), "(5X,'There will be ',I2,' contour line types -- ',/)", t.ncl);
  for (int i = 0; i < t.ncl; ++i)
    put(run.prt(), "(10X,I2,3F12.2,I3,I2,2X,A)", i + 1, t.cllow[i], t.clhigh[i], t.clstep[i],
        t.nlev[i], t.ltype[i], kLineTypes[t.ltype[i] - 1]);
  Plotss& p = run.plotss;
  p.pgwid = 6.4f;
  p.pghgt = 7.0f;
  p.pgxcen = 4.25f;
  p.pgycen = 6.2f;

  // The extent of the data on the page.
  const SectionFrame f = section_frame(run, o.across, o.down);
  // Every grid point is placed, not just the corners, because a polar frame need not have its
  // extremes there.
  float xmin = 9999.0f, xmax = -999.0f, ymin = 9999.0f, ymax = -999.0f;
  for (int b = 1; b <= mv.nrow; ++b) {
    for (int a = 1; a <= mv.ncol; ++a) {
      float x, y;
      place(run, f, grid_value(s, o.across, a), grid_value(s, o.down, b), x, y);
      xmin = std::min(xmin, x);
      xmax = std::max(xmax, x);
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
    }
  }
  // A least extent keeps the scale below from dividing by zero when all points fall on one line.
  xmax = std::max(xmax, xmin + 0.05f);
  ymax = std::max(ymax, ymin + 0.05f);
  p.dxcen = 0.5f * (xmin + xmax);
  p.dycen = 0.5f * (ymin + ymax);
  // One scale serves both directions, so shapes keep their proportions. An extent of 180 by 90
  // gives 6.4 / 180 = 0.036 and 7 / 90 = 0.078, and the smaller one fits both.
  p.pgscal = std::min(p.pgwid / (xmax - xmin), p.pghgt / (ymax - ymin));
  const int interval = (mv.ncol > 100 || mv.nrow > 100) ? 10
                       : (mv.ncol > 50 || mv.nrow > 50) ? 5
                                                        : 3;

  // The tracer refers to run.mapval itself, so refilling that is enough to move on to the next
  // section.
  Tracer tracer{mv, run.curves, run.interp, [&](const Curves& cv) { xyplot(run, ps, f, cv); },
                run.log()};
  // The absolute value turns the marker -1 into section 1; the test below then passes over
  // sections without a chosen peak.
  for (int sec = std::abs(t.isfirst); sec <= t.islast; ++sec) {
    if (t.isfirst < 0 && std::find(t.pksect, t.pksect + t.npksec, sec) == t.pksect + t.npksec)
      continue;
    put(run.log(), "(' CONTUR> ','Contouring section number ',I3)", sec);
    const float value = grid_value(s, o.sect, sec);
    border(run, ps, f, interval);
    stnett(run, ps, f, interval);
    filary(run, sec, o.across, o.down);
    for (int g = 0; g < t.ncl; ++g) {
      // Save and restore confine the line type to its group, so it does not carry over to the next
      // group or to the peak marks.
      ps.save();
      ps.line_type(t.ltype[g]);
      // Each level is worked out from its number, not by repeated adding, so rounding errors do
      // not build up.
      for (int k = 1; k <= t.nlev[g]; ++k)
        xyscan(tracer, t.cllow[g] + static_cast<float>(k - 1) * t.clstep[g]);
      ps.restore();
    }
    peak_marks(run, ps, f, o.sect, sec);
    putinf(run, ps, value, o.sect, ymin, ymax);
    ps.page();
  }
  close_plot(run, out, ps, "CONTUR");
}

// Draws a one-dimensional search as a line chart in a fixed box. The box, ticks and curve are
// placed directly in page inches, without the data scale that the contour plot uses.
void plot2d(RunContext& run) {
  const Slimtz& s = run.slimtz;
  const Miscel& m = run.miscel;
  // The varying angle runs across; of the fixed two the first is the section angle.
  int vary = 1;
  for (int a = 1; a <= 3; ++a)
    if (s.ngrid[a - 1] > 1) vary = a;
  // Varying angle 1 gives section 2 and down 3; angle 2 gives 1 and 3; angle 3 gives 1 and 2.
  const int sect = vary == 1 ? 2 : 1;
  const int down = vary == 3 ? 2 : 3;
  const int npts = s.ngrid[vary - 1];

  std::ofstream out = open_plot(run, "PLOT2D");
  PsCanvas c(out, run.contor.pltfil.trimmed(), run.folder);
  psinit(run, c, 1);
  nupage(run);
  put(run.log(), "(' PLOT2D> ','One-dimensional search. ','A 2D plot will be created.')");
  put(run.prt(), "(5X,'The contour plot is written to file ',A,/)", run.contor.pltfil.trimmed());
  const float w = 6.5f, h = 5.0f, xc = 4.5f, yc = 6.5f;
  Plotss& p = run.plotss;
  p.pgwid = w;
  p.pghgt = h;
  p.pgxcen = xc;
  p.pgycen = yc;
  const float left = xc - w / 2.0f, bottom = yc - h / 2.0f;
  // Each point has a slot of this width and sits in its middle, so the curve stops half a slot
  // short of both sides.
  const float dx = w / static_cast<float>(npts);

  // The value axis: a round step giving 5 to 15 intervals.
  if (m.mapmin < -1000.0f)
    put(run.log(), "(' PLOT2D> *Warning* ','The map minimum will be ','truncated at -1000')");
  const float vmin = std::max(m.mapmin, -1000.0f);
  float step = 100.0f;
  int top = 0, bot = 0, n = 0;
  // For a maximum of 120 and a minimum of 0, step 100 gives 3 intervals and step 50 gives 4, both
  // too few; step 25 gives top 6 and bottom -1, so 7 intervals from -25 to 150. Halving ends once
  // the step is 30 or less, so a flat map may keep fewer than 5.
  for (int tries = 0; tries < 64; ++tries) {
    top = static_cast<int>(m.mapmax / step + 1.5f);
    // The cast cuts toward zero, so a minimum at or below zero needs the larger offset to land
    // below it: -50 at step 100 gives -2.
    bot = vmin > 0.0f ? static_cast<int>(vmin / step - 0.5f) : static_cast<int>(vmin / step - 1.5f);
    n = top - bot;
    if (n <= 4 && step > 30.0f)
      step *= 0.5f;
    else if (n >= 16)
      step *= 2.0f;
    else
      break;
  }
  const float base = static_cast<float>(bot) * step;
  const float yscale = h / (static_cast<float>(n) * step);

  c.move(left, bottom);
  // Relative moves are in points, 72 to the inch, while move and line take inches.
  c.rline(w * 72.0f, 0.0f);
  c.rline(0.0f, h * 72.0f);
  c.rline(-w * 72.0f, 0.0f);
  c.close();
  if (base < 0.0f) {  // the zero line
    const float y0 = -base * yscale + bottom;
    c.move(left, y0);
    c.line(left + w, y0);
  }
  c.pen(0.3f);
  c.stroke();
  c.font(Font::kText, 10);

  // Angle ticks along the lower edge, labelled every tenth point.
  for (int i = 1; i <= npts; ++i) {
    c.move(left + (static_cast<float>(i) - 0.5f) * dx, bottom);
    float len = 3.0f;
    // Ticks are 3 points long, 5 at points 6, 16, 26 and 9 at the labelled points 1, 11, 21, which
    // get both additions.
    if (i % 5 == 1) len += 2.0f;
    const bool labelled = i % 10 == 1;
    if (labelled) len += 4.0f;
    c.rline(0.0f, -len);
    if (labelled) {
      const float v = grid_value(s, vary, i);
      c.rmove(0.0f, -10.0f);
      const std::string text = s.anginc[vary - 1] > 0.95f
                                   ? form("(I4)", static_cast<int>(std::lround(v)))
                                   : form("(F7.2)", v);
      // The formatted number is padded on the left; without the cut the blanks would push the
      // label off centre.
      c.text(text.substr(text.find_first_not_of(' ')), Anchor::kCentre);
    }
    c.stroke();
  }
  const bool euler = run.angtyp.santyp.view() == "E";
  auto angle_name = [&](int a) {
    // These letters are meant for the Symbol font, where q prints as theta and j, y and k as phi,
    // psi and kappa, so that font must be set before the text is drawn.
    return euler ? form("('q',I1)", a) : std::string(1, "jyk"[a - 1]);
  };
  c.move(xc, bottom - 0.4f);
  c.font(Font::kSymbol, 12);
  c.text(angle_name(vary), Anchor::kCentre);
  c.font(Font::kText, 10);

  // Value ticks every half step along the left edge, labelled every step.
  for (int i = 1; i <= 2 * n - 1; ++i) {
    // i counts half steps and leaves out both corners of the box. Even values are labelled: with
    // base -25 and step 25, i = 2 is labelled 0.
    c.move(left, bottom + static_cast<float>(i) * 0.5f * step * yscale);
    const bool labelled = i % 2 == 0;
    c.rline(labelled ? -7.0f : -4.0f, 0.0f);
    if (labelled) {
      const float v = static_cast<float>(i / 2) * step + base;
      c.rmove(-2.0f, -3.0f);
      const std::string text = form("(I4)", static_cast<int>(std::lround(v)));
      c.text(text.substr(text.find_first_not_of(' ')), Anchor::kRight);
    }
    c.stroke();
  }
  c.move(left - 0.45f, yc);
  c.save();
  c.rotate(90.0f);
  c.text("Rotation Function Value", Anchor::kCentre);
  c.stroke();
  c.restore();
  c.stroke();
  c.pen(1.0f);

  // The curve; points without value are left out.
  const std::span<const float> map = current_map(run);
  bool drawn = false;
  for (int i = 1; i <= npts; ++i) {
    int g[3] = {1, 1, 1};
    g[vary - 1] = i;
    const float v = map[grid_offset(s, g[0], g[1], g[2])];
    // The next point with a value is joined straight to the last one, so the line bridges the gap.
    if (v < kLowMark) continue;
    const float x = left + (static_cast<float>(i) - 0.5f) * dx;
    const float y = (v - base) * yscale + bottom;
    if (!drawn)
      c.move(x, y);
    else
      c.line(x, y);
    drawn = true;
    if (i % 100 == 0) {
      c.stroke();
      // The stroke ends the path, so the next piece has to start again from this same point.
      c.move(x, y);
    }
  }
  c.stroke();
  // The listed peaks on the curve.
  for (const ListedPeak& pk : listed_peaks(run)) {
    const int i = pk.g[vary - 1];
    const float v = map[grid_offset(s, pk.g[0], pk.g[1], pk.g[2])];
    c.peak(left + (static_cast<float>(i) - 0.5f) * dx, (v - base) * yscale + bottom, pk.number);
  }

  c.move(1.9f, bottom - 0.8f);
  c.font(Font::kSymbol, 10);
  // Of the two fixed angles this one is printed here; the value of the other goes to putinf below.
  c.text(form("(A,' =',F7.2)", angle_name(down), grid_value(s, down, 1)), Anchor::kLeft);
  c.stroke();

  // The annotations take page inches.
  p.dycen = yc;
  p.pgscal = 1.0f;
  putinf(run, c, grid_value(s, sect, 1), sect, bottom - 0.2f, yc + h / 2.0f);
  c.page();
  close_plot(run, out, c, "PLOT2D");
}

}  // namespace zent

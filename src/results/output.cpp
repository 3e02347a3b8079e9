#include "results/output.h"

#include <algorithm>
#include <cmath>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "results/symred.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

// Running sums of a set of map values; double so that nine million values of up to
// 1000 keep their sum of squares exact enough for the variance.
struct Sums {
  double n = 0.0;
  double s = 0.0;
  double ss = 0.0;
  void add(float v) {
    const auto d = static_cast<double>(v);
    n += 1.0;
    s += d;
    ss += d * d;
  }
};

// The extremes of the valued points (every point of a translation-function map).
struct Extremes {
  float vmax = -1.0e20f;
  float vmin = 1.0e20f;
  long long count = 0;
};

Extremes map_extremes(std::span<const float> map, bool tfmap) {
  Extremes e;
  for (float v : map) {
    if (!tfmap && v <= kNoValueLimit) continue;
    e.vmax = std::max(e.vmax, v);
    e.vmin = std::min(e.vmin, v);
    ++e.count;
  }
  return e;
}

// The factor that brings the map to its scale, reported on the listing; the extremes
// are scaled with it. Every map but a self-rotation map of the direct search (or of the
// fast search with local symmetry) is brought to a maximum of 1000. A self-rotation map
// is on the scale of its identity rotation, 1000; a maximum clearly above that is
// brought back to 1000, so that every value of the map file fits its four columns.
float map_scale(RunContext& run, Extremes& e, bool tfmap, bool rsrf) {
  const Cntrol& f = run.cntrol;
  float scale = 1.0f;
  const bool general = !f.lself || (f.lfast && run.loksym.nlocal <= 1) || rsrf || tfmap;
  if (general) {
    if (e.vmax == 0.0f) {
      put(run.log(),
          "(' OUTPUT> *Warning* ','Maximum value of the search ','function is zero, the map is not scaled')");
    } else {
      if (e.vmax < 0.0f)
        put(run.log(),
            "(' OUTPUT> *Warning* ','Maximum value of the search ','function is less than zero')");
      const float s = 1000.0f / std::fabs(e.vmax);
      put(run.prt(),
          "(10X,'The maximum of the search function is ',E12.5,/,10X,'A constant of ',E12.5,' will be multiplied ','to all grid points to make the maximum ',F6.1,/)",
          e.vmax, s, 1000.0f);
      scale = s;
      e.vmax *= s;
      e.vmin *= s;
    }
  }
  if (f.lself && e.vmax > 1010.0f) {
    put(run.log(),
        "(' OUTPUT> *Warning* ','Maximum value of the self ','rotation function is > 1000 ',F10.2)",
        e.vmax);
    put(run.prt(),
        "(10X,'The maximum of the self rotation function is ',F10.2,/,10X,'It will be re-scaled to ',F6.1,/)",
        e.vmax, 1000.0f);
    const float s = 1000.0f / e.vmax;
    scale *= s;
    e.vmax *= s;
    e.vmin *= s;
  }
  return scale;
}

// Scales the map and marks its points without value; returns the average and standard
// deviation of the background, the points that are not part of a peak (of the whole
// map when the background has five points or fewer). Low background values are raised
// to the low mark.
void scale_and_background(RunContext& run, std::span<float> map, float scale, bool tfmap, bool rsrf,
                          double& avg, double& sd) {
  const Cntrol& f = run.cntrol;
  Sums all;
  Sums background;
  for (float& v : map) {
    if (!tfmap && v <= kNoValueLimit) {
      v = kNoValueMark;
      continue;
    }
    v *= scale;
    all.add(v);
    bool is_background;
    if (tfmap) {
      is_background = v <= 800.0f;
    } else if (rsrf) {
      is_background = v <= 900.0f;
    } else {
      is_background = !(f.lself && v > 300.0f) && !(f.lcros && v > 600.0f);
    }
    if (!is_background) continue;
    background.add(v);
    if (v < kLowMark) v = kLowMark;
  }
  const Sums& used = background.n > 5.0 ? background : all;
  avg = used.s / used.n;
  double var = used.ss / used.n - avg * avg;
  if (var < 0.0) var = 0.0;
  sd = std::sqrt(var);
}

}  // namespace

void map_statistics(RunContext& run) {
  nupage(run);
  const Cntrol& f = run.cntrol;
  if (f.lsymr) symred(run);

  const bool tfmap = map_kind(run) == MapKind::kTranslation;
  const bool rsrf = map_kind(run) == MapKind::kRealSpace;
  const long long npoints = grid_points(run);
  std::span<float> map = current_map(run);

  Extremes e = map_extremes(map, tfmap);
  if (e.count < 1)
    fatal(
        run,
        "(' OUTPUT> *Fatal* ','No map points available for ','calculation.',/,' OUTPUT> ','Your RCUTLO value ','may be too high.',/,' PROGRAM ABORT')");

  if (f.lmapin)
    put(run.prt(), "(5X,'Search function map values are read from file ',A,/,/)",
        run.lunits.mapfil.trimmed());
  put(run.prt(), "(5X,'Statistics of the ',A,' Map -- ',/,/)",
      tfmap ? "Specialized Translation Function" : "Rotation Function");
  if (e.count != npoints)
    put(run.prt(),
        "(10X,'Out of the ',I10,' search grid points,',I10,' or ',F5.1,'%, contributed to the calculation',/)",
        npoints, e.count,
        static_cast<float>(100.0 * static_cast<double>(e.count) / static_cast<double>(npoints)));

  const float raw_maximum = e.vmax;
  const float scale = map_scale(run, e, tfmap, rsrf);
  double avg = 0.0, sd = 0.0;
  scale_and_background(run, map, scale, tfmap, rsrf, avg, sd);

  Miscel& m = run.miscel;
  m.mapmax = e.vmax;
  m.mapmin = e.vmin;
  m.mapavg = static_cast<float>(avg);
  m.mapsd = static_cast<float>(sd);
  run.plotss.scalef = scale;
  put(run.prt(),
      "(10X,'The maximum of the map is ',F10.2,/,10X,'The minimum of the map is ',F10.2,/,10X,'The average of the map is ',F10.2,/,10X,'The s. d.   of the Map is ',F10.2)",
      m.mapmax, m.mapmin, m.mapavg, m.mapsd);

  // The map's grid and statistics for the results file.
  MapRecord& rec = run.results.map.emplace();
  const Slimtz& sl = run.slimtz;
  for (int a = 0; a < 3; ++a)
    rec.grid[static_cast<std::size_t>(a)] =
        GridAxis{sl.angbeg[a], sl.angend[a], sl.anginc[a], sl.ngrid[a]};
  rec.points = npoints;
  rec.computed = e.count;
  rec.raw_maximum = raw_maximum;
  rec.scale = scale;
  rec.maximum = m.mapmax;
  rec.minimum = m.mapmin;
  rec.mean = m.mapavg;
  rec.sd = m.mapsd;
  rec.peak_cut = sl.pkcut;
  rec.threshold = m.mapavg + sl.pkcut * m.mapsd;
}

}  // namespace zent

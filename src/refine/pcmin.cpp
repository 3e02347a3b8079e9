#include "refine/pcmin.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "driver/core/messages.h"

namespace zent {

namespace {

float largest_step(const Pcrefi& p, int n, float lambda) {
  float s = 0.0f;
  for (int i = 1; i <= n; ++i) s = std::max(s, std::fabs(lambda * p.pcgrd[i]));
  return s;
}

// The scale of parameter i (1-based); 1 without scales.
float unit(std::span<const float> scale, int i) {
  return scale.empty() ? 1.0f : scale[static_cast<std::size_t>(i - 1)];
}

}  // namespace

// The target reads its parameters from the record, so they are displaced there and put back
// afterwards. pcpar[0] is not put back: it keeps f of the trial point.
float p1pc1d(RunContext& run, const PcTarget& target, int step, bool deriv, int n, float lambda,
             float* slope) {
  Pcrefi& p = run.pcrefi;
  float saved[kMaxPcPar + 1];
  float dir[kMaxPcPar + 1];
  for (int i = 1; i <= n; ++i) {
    saved[i] = p.pcpar[i];
    dir[i] = p.pcgrd[i];
    p.pcpar[i] += lambda * p.pcgrd[i];
  }
  target(run, step, deriv, n);
  // The target has overwritten pcgrd with its gradient; the direction must return there or the
  // next trial would follow another line.
  if (deriv) {
    float d = 0.0f;
    for (int i = 1; i <= n; ++i) d += p.pcgrd[i] * dir[i];
    if (slope) *slope = d;
    for (int i = 1; i <= n; ++i) p.pcgrd[i] = dir[i];
  }
  for (int i = 1; i <= n; ++i) p.pcpar[i] = saved[i];
  return p.pcpar[0];
}

bool mnbrak(RunContext& run, const PcTarget& target, int step, int n, float& a, float& b,
            float& c) {
  constexpr float kGold = 1.618034f;
  constexpr float kLimit = 100.0f;  // largest parabolic step, in current intervals
  constexpr float kTiny = 1.0e-6f;
  constexpr int kMaxExtrapolations = 50;
  constexpr float kFarthest = 1.0e4f;
  auto f = [&](float x) { return p1pc1d(run, target, step, false, n, x); };
  float fa = f(a);
  float fb = f(b);
  // Makes a to b the downhill way, so c is sought beyond b. From a = 0, b = 2 with f(2) > f(0),
  // the points become 2, 0 and c = -3.236: lambda may be negative.
  if (fb > fa) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  c = b + kGold * (b - a);
  float fc = f(c);
  // On a line where the target does not change, f(b) >= f(c) would hold for ever.
  for (int extrapolations = 0; fb >= fc; ++extrapolations) {
    if (extrapolations >= kMaxExtrapolations || std::fabs(c) > kFarthest || (fa == fb && fb == fc))
      return false;
    // The minimum of the parabola through a, b, c.
    const float r = (b - a) * (fb - fc);
    const float q = (b - c) * (fb - fa);
    float den = q - r;
    // Three points on a straight line give a zero denominator; the floor keeps its sign and avoids
    // the division by zero.
    if (std::fabs(den) < kTiny) den = den < 0.0f ? -kTiny : kTiny;
    float u = b - ((b - c) * q - (b - a) * r) / (2.0f * den);
    const float ulim = c + kLimit * (c - b);
    float fu;
    // The product is positive only for u strictly between b and c, whichever way the search runs.
    if ((b - u) * (u - c) > 0.0f) {
      // Parabolic point between b and c.
      fu = f(u);
      if (fu < fc) {
        a = b;
        b = u;
        return true;
      }
      if (fu > fb) {
        c = u;
        return true;
      }
      u = c + kGold * (c - b);
      fu = f(u);
    } else if ((c - u) * (u - ulim) > 0.0f) {
      // Beyond c, within the limit.
      fu = f(u);
      if (fu < fc) {
        b = c;
        c = u;
        u = c + kGold * (c - b);
        fb = fc;
        fc = fu;
        fu = f(u);
      }
    } else if ((u - ulim) * (ulim - c) >= 0.0f) {
      u = ulim;
      fu = f(u);
    } else {
      u = c + kGold * (c - b);
      fu = f(u);
    }
    // Drops the oldest point, keeping the three in order along the descent.
    a = b;
    b = c;
    c = u;
    fa = fb;
    fb = fc;
    fc = fu;
  }
  return true;
}

float dbrent(RunContext& run, const PcTarget& target, int step, int n, float ax, float bx,
             float cx) {
  constexpr int kMaxIter = 50;
  constexpr float kTol = 0.0005f;
  constexpr float kZeps = 1.0e-6f;
  auto eval = [&](float x, float& dx) { return p1pc1d(run, target, step, true, n, x, &dx); };
  auto sign = [](float a, float b) { return b >= 0.0f ? std::fabs(a) : -std::fabs(a); };

  // mnbrak may return its points in descending order, while the tests below need a < b. From here
  // x is the best point so far, w and v earlier ones, d the last step and e the one before.
  float a = std::min(ax, cx);
  float b = std::max(ax, cx);
  float x = bx, w = bx, v = bx;
  float dx;
  float fx = eval(x, dx);
  float fw = fx, fv = fx, dw = dx, dv = dx;
  float d = 0.0f, e = 0.0f;
  for (int iter = 1; iter <= kMaxIter; ++iter) {
    const float xm = 0.5f * (a + b);
    const float tol1 = kTol * std::fabs(x) + kZeps;
    const float tol2 = 2.0f * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5f * (b - a)) return x;
    bool bisect = true;
    if (std::fabs(e) > tol1) {
      // Secant steps from the derivatives at w and v; take the smaller acceptable one.
      float d1 = 2.0f * (b - a);
      // A step of twice the interval lands outside it, so a secant left undefined by equal slopes
      // is rejected below.
      float d2 = d1;
      // Only ratios and signs of the slopes are used, so a constant factor in the gradient does
      // not matter.
      if (dw != dx) d1 = (w - x) * dx / (dx - dw);
      if (dv != dx) d2 = (v - x) * dx / (dx - dv);
      const float u1 = x + d1;
      const float u2 = x + d2;
      const bool ok1 = (a - u1) * (u1 - b) > 0.0f && dx * d1 <= 0.0f;
      const bool ok2 = (a - u2) * (u2 - b) > 0.0f && dx * d2 <= 0.0f;
      const float olde = e;
      e = d;
      if (ok1 || ok2) {
        if (ok1 && ok2)
          d = std::fabs(d1) < std::fabs(d2) ? d1 : d2;
        else
          d = ok1 ? d1 : d2;
        // A secant step must be at most half the step before last; otherwise the interval is
        // bisected, which keeps slow secants from stalling the search.
        if (std::fabs(d) <= std::fabs(0.5f * olde)) {
          bisect = false;
          const float u = x + d;
          if (u - a < tol2 || b - u < tol2) d = sign(tol1, xm - x);
        }
      }
    }
    if (bisect) {
      // Bisect the side that the derivative points into.
      e = dx >= 0.0f ? a - x : b - x;
      d = 0.5f * e;
    }
    float u, fu, du;
    if (std::fabs(d) >= tol1) {
      u = x + d;
      fu = eval(u, du);
    } else {
      u = x + sign(tol1, d);
      fu = eval(u, du);
      // Even the smallest step downhill raises f, so x is the minimum within the tolerance.
      if (fu > fx) return x;
    }
    if (fu <= fx) {
      if (u >= x)
        a = x;
      else
        b = x;
      v = w, fv = fw, dv = dw;
      w = x, fw = fx, dw = dx;
      x = u, fx = fu, dx = du;
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      if (fu < fw || w == x) {
        v = w, fv = fw, dv = dw;
        w = u, fw = fu, dw = du;
      } else if (fu < fv || v == x || v == w) {
        v = u, fv = fu, dv = du;
      }
    }
  }
  fatal(run, "(' DBRENT> *Fatal* ','Too many iterations',/,' Program Abort')");
}

bool pclmin(RunContext& run, const PcTarget& target, int step, int n,
            std::span<const float> scale) {
  Pcrefi& p = run.pcrefi;
  const float f0 = p.pcpar[0];  // f at the current point
  float a = 0.0f, b = 2.0f, c = 0.0f;
  float lambda = 0.0f;
  if (mnbrak(run, target, step, n, a, b, c)) lambda = dbrent(run, target, step, n, a, b, c);
  // No parameter moves by more than 3 degrees or 3 Angstrom in one line search.
  const float s = largest_step(p, n, lambda);
  if (s > 3.0f) lambda = 3.0f * lambda / s;

  float start[kMaxPcPar + 1];
  float move[kMaxPcPar + 1];
  for (int i = 1; i <= n; ++i) {
    start[i] = p.pcpar[i];
    move[i] = lambda * p.pcgrd[i];
  }
  auto go = [&] {
    for (int i = 1; i <= n; ++i) p.pcpar[i] = start[i] + move[i];
    target(run, step, true, n);
  };
  go();
  // The cap may have put the point off the minimum onto higher ground: halve the step
  // until the target is no higher than where the line started, or give the step up.
  constexpr int kMaxHalvings = 20;
  for (int k = 0; k < kMaxHalvings && p.pcpar[0] > f0; ++k) {
    for (int i = 1; i <= n; ++i) move[i] *= 0.5f;
    go();
  }
  if (p.pcpar[0] > f0) {
    for (int i = 1; i <= n; ++i) move[i] = 0.0f;
    go();
  }
  float moved = 0.0f;
  for (int i = 1; i <= n; ++i) moved = std::max(moved, std::fabs(move[i]) * unit(scale, i));
  return moved <= 0.1f;
}

PcValues pccgls(RunContext& run, const PcTarget& target, int peak, int step, int n,
                std::span<const float> scale) {
  Pcrefi& p = run.pcrefi;
  target(run, peak == 1 && step == 1 ? -1 : step, true, n);
  PcValues out;
  out.before = p.pcpar[0];
  // In the scaled parameters q = s p the gradient is g/s; a direction d in q is d/s in
  // the parameters themselves.
  float h[kMaxPcPar + 1];   // minus the scaled gradient at the last point
  float xi[kMaxPcPar + 1];  // the conjugate direction, scaled
  for (int i = 1; i <= n; ++i) {
    const float s = unit(scale, i);
    h[i] = -p.pcgrd[i] / s;
    xi[i] = h[i];
    p.pcgrd[i] = xi[i] / s;
  }
  for (int cycle = 1; cycle <= p.ncycle; ++cycle) {
    if (pclmin(run, target, step, n, scale)) break;
    // Fletcher-Reeves: gamma = |g_new|^2 / |g_old|^2.
    float gg = 0.0f, dgg = 0.0f;
    for (int i = 1; i <= n; ++i) {
      const float g = p.pcgrd[i] / unit(scale, i);
      gg += h[i] * h[i];
      dgg += g * g;
    }
    const float gamma = gg > 0.0f ? dgg / gg : 0.0f;
    for (int i = 1; i <= n; ++i) {
      const float s = unit(scale, i);
      h[i] = -p.pcgrd[i] / s;
      xi[i] = h[i] + gamma * xi[i];
      p.pcgrd[i] = xi[i] / s;
    }
  }
  out.after = p.pcpar[0];
  return out;
}

}  // namespace zent

// Conjugate-gradient minimization of the Patterson-correlation target: Fletcher-Reeves
// directions, a bracketing line search and Brent's method with derivatives (after
// Numerical Recipes, sections 10.2, 10.3 and 10.6).
//
// The state lives in the refinement record: run.pcrefi.pcpar[0] is the target f and
// pcpar[1..n] the parameters (degrees, Angstrom); pcgrd[1..n] holds the gradient, the
// search direction or the step, as each routine states.
#pragma once

#include <functional>
#include <span>

#include "driver/core/run_context.h"

namespace zent {

// An evaluation of the target at pcpar[1..n]: sets pcpar[0] and, when `deriv` is set,
// the gradient in pcgrd[1..n]. `step` is 1 (overall), 2 (groups) or -1 (the first
// evaluation of the job, which fixes the scale of the target).
using PcTarget = std::function<void(RunContext& run, int step, bool deriv, int n)>;

struct PcValues {
  float before = 0.0f;  // f at the starting parameters
  float after = 0.0f;   // f at the refined parameters
};

// Up to run.pcrefi.ncycle line minimizations along conjugate directions, from the
// parameters in pcpar[1..n]. The first evaluation of peak 1 in step 1 is made with
// step -1. The refined parameters are left in pcpar[1..n].
//
// `scale` (n values, all 1 when empty) puts parameters of different units on one: the
// directions are conjugate for the parameters times their scales, and a line search
// has converged when no parameter times its scale moved by more than 0.1. Angles (in
// degrees) and translations (in A) mixed unscaled make the steepest descent a move of
// the translations alone, after which the angles hardly move and the search stops.
PcValues pccgls(RunContext& run, const PcTarget& target, int peak, int step, int n,
                std::span<const float> scale = {});

// One line minimization along the direction in pcgrd[1..n]; no parameter moves by more
// than 3 (degrees or Angstrom) and the target never rises. On return the parameters
// have moved, pcpar[0] and pcgrd[1..n] are f and the gradient at the new point. True
// (converged) when no parameter moved by more than 0.1 (times its scale, when given).
bool pclmin(RunContext& run, const PcTarget& target, int step, int n,
            std::span<const float> scale = {});

// f at pcpar + lambda * pcgrd, the parameters left unchanged. With `deriv`, `slope`
// receives the derivative along the direction, and pcgrd keeps the direction.
float p1pc1d(RunContext& run, const PcTarget& target, int step, bool deriv, int n, float lambda,
             float* slope = nullptr);

// Brackets a minimum along the direction, starting from the points a and b: on return
// a, b, c with f(b) < f(a) and f(b) < f(c). False when no bracket was found after 50
// extrapolations, a point beyond lambda = 1e4 or three equal values: the target does
// not decrease along this direction.
bool mnbrak(RunContext& run, const PcTarget& target, int step, int n, float& a, float& b, float& c);

// Brent's method with derivatives inside the bracket (a, b, c); returns the lambda of
// the minimum. More than 50 iterations are fatal.
float dbrent(RunContext& run, const PcTarget& target, int step, int n, float a, float b, float c);

}  // namespace zent

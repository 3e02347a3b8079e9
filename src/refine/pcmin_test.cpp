#include "refine/pcmin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/test_support.h"

namespace zent {
namespace {

// A target given as f(p) and its gradient over the parameters p[0..n-1], counting the
// evaluations and the steps (-1, 1, 2) it was asked for.
struct Function {
  std::function<float(const float*)> f;
  std::function<void(const float*, float*)> grad;
  int calls = 0;
  std::vector<int> steps;
  PcTarget target() {
    return [this](RunContext& run, int step, bool deriv, int n) {
      ++calls;
      steps.push_back(step);
      Pcrefi& p = run.pcrefi;
      p.pcpar[0] = f(p.pcpar + 1);
      if (deriv) grad(p.pcpar + 1, p.pcgrd + 1);
      (void)n;
    };
  }
};

// sum c_i (p_i - t_i)^2, a long narrow valley for conjugate gradients.
Function quadratic(std::vector<float> c, std::vector<float> t) {
  Function q;
  q.f = [c, t](const float* p) {
    float s = 0.0f;
    for (std::size_t i = 0; i < c.size(); ++i) s += c[i] * (p[i] - t[i]) * (p[i] - t[i]);
    return s;
  };
  q.grad = [c, t](const float* p, float* g) {
    for (std::size_t i = 0; i < c.size(); ++i) g[i] = 2.0f * c[i] * (p[i] - t[i]);
  };
  return q;
}

void set_parameters(RunContext& run, std::initializer_list<float> v) {
  int i = 1;
  for (float x : v) run.pcrefi.pcpar[i++] = x;
}

TEST(Pccgls, ConjugateGradientsReachTheMinimumOfAValley) {
  testing::TestRun t;
  Function q = quadratic({1.0f, 4.0f, 0.25f}, {1.0f, -1.5f, 2.0f});
  set_parameters(t.run, {0.0f, 0.0f, 0.0f});
  const PcValues v = pccgls(t.run, q.target(), 1, 1, 3);
  EXPECT_FLOAT_EQ(v.before, 1.0f + 9.0f + 1.0f);
  EXPECT_NEAR(v.after, 0.0f, 1.0e-4f);
  EXPECT_NEAR(t.run.pcrefi.pcpar[1], 1.0f, 1.0e-2f);
  EXPECT_NEAR(t.run.pcrefi.pcpar[2], -1.5f, 1.0e-2f);
  EXPECT_NEAR(t.run.pcrefi.pcpar[3], 2.0f, 1.0e-2f);
  // Only the very first evaluation of the job fixes the scale of the target.
  EXPECT_EQ(q.steps.front(), -1);
  for (std::size_t i = 1; i < q.steps.size(); ++i) EXPECT_EQ(q.steps[i], 1);

  Function again = quadratic({1.0f, 4.0f, 0.25f}, {1.0f, -1.5f, 2.0f});
  set_parameters(t.run, {0.0f, 0.0f, 0.0f});
  pccgls(t.run, again.target(), 2, 1, 3);
  EXPECT_EQ(again.steps.front(), 1) << "a later peak";
}

TEST(Pccgls, OneCycleMakesOneLineMinimization) {
  testing::TestRun t;
  t.run.pcrefi.ncycle = 1;
  Function q = quadratic({1.0f, 4.0f}, {1.0f, -1.0f});
  set_parameters(t.run, {0.0f, 0.0f});
  const PcValues v = pccgls(t.run, q.target(), 2, 2, 2);
  // Steepest descent from the origin stops at the line minimum, short of (1, -1).
  EXPECT_GT(v.after, 0.01f);
  EXPECT_LT(v.after, v.before);
}

// The direction of the line search comes straight from the gradient: a point 10 units
// away is reached 3 units at a time, every parameter scaled alike.
TEST(Pclmin, NoParameterMovesMoreThanThree) {
  testing::TestRun t;
  Function q = quadratic({1.0f, 1.0f}, {10.0f, 5.0f});
  set_parameters(t.run, {0.0f, 0.0f});
  PcTarget target = q.target();
  target(t.run, 1, true, 2);
  for (int i = 1; i <= 2; ++i) t.run.pcrefi.pcgrd[i] = -t.run.pcrefi.pcgrd[i];
  EXPECT_FALSE(pclmin(t.run, target, 1, 2));
  EXPECT_NEAR(t.run.pcrefi.pcpar[1], 3.0f, 1.0e-4f);
  EXPECT_NEAR(t.run.pcrefi.pcpar[2], 1.5f, 1.0e-4f);
  // The gradient at the new point is left for the next direction.
  EXPECT_NEAR(t.run.pcrefi.pcgrd[1], -14.0f, 1.0e-3f);
}

// Along this line the minimum lies 8 units out, behind a ridge 3 units out: cutting the
// step to 3 would climb the ridge, so the step is halved until the target has not risen.
TEST(Pclmin, ACappedStepThatWouldRaiseTheTargetIsHalved) {
  testing::TestRun t;
  Function q;
  q.f = [](const float* p) {
    const float x = p[0];
    return (x - 8.0f) * (x - 8.0f) / 8.0f - 8.0f +
           10.0f * std::exp(-4.0f * (x - 3.0f) * (x - 3.0f));
  };
  q.grad = [](const float* p, float* g) {
    const float x = p[0];
    g[0] = (x - 8.0f) / 4.0f - 80.0f * (x - 3.0f) * std::exp(-4.0f * (x - 3.0f) * (x - 3.0f));
  };
  set_parameters(t.run, {0.0f});
  PcTarget target = q.target();
  target(t.run, 1, true, 1);
  const float f0 = t.run.pcrefi.pcpar[0];
  t.run.pcrefi.pcgrd[1] = -t.run.pcrefi.pcgrd[1];
  pclmin(t.run, target, 1, 1);
  EXPECT_FLOAT_EQ(t.run.pcrefi.pcpar[1], 1.5f);
  EXPECT_LE(t.run.pcrefi.pcpar[0], f0);
}

// A target that does not change along the direction (here one whose gradient does not
// match it) ends the bracketing: no step is taken and the refinement stops.
TEST(Pclmin, AFlatLineEndsWithoutAStep) {
  struct Case {
    const char* name;
    float grad;
  };
  const Case kCases[] = {{"flat with a spurious gradient", 1.0f}, {"zero direction", 0.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::TestRun t;
    Function q;
    q.f = [](const float*) { return 5.0f; };
    q.grad = [&c](const float*, float* g) { g[0] = c.grad, g[1] = 0.0f; };
    set_parameters(t.run, {2.0f, 3.0f});
    const PcValues v = pccgls(t.run, q.target(), 2, 1, 2);
    EXPECT_EQ(v.after, v.before);
    EXPECT_EQ(t.run.pcrefi.pcpar[1], 2.0f);
    EXPECT_EQ(t.run.pcrefi.pcpar[2], 3.0f);
    EXPECT_LT(q.calls, 10);
  }
}

// A line that only ever goes down: the bracketing gives up after its extrapolations
// instead of walking out for ever, and reports that it found no bracket.
TEST(Mnbrak, GivesUpOnALineThatNeverTurnsUp) {
  testing::TestRun t;
  Function q;
  q.f = [](const float* p) { return -p[0]; };
  q.grad = [](const float*, float* g) { g[0] = -1.0f; };
  set_parameters(t.run, {0.0f});
  t.run.pcrefi.pcgrd[1] = 1.0f;
  float a = 0.0f, b = 2.0f, c = 0.0f;
  EXPECT_FALSE(mnbrak(t.run, q.target(), 1, 1, a, b, c));
  EXPECT_LE(q.calls, 60);
}

TEST(MnbrakDbrent, BracketAndLocateTheMinimumOfALine) {
  struct Case {
    const char* name;
    float target;  // minimum along the line, parameter units
  };
  // A minimum ahead, one behind the starting point (b = 2 is then uphill), one far out.
  const Case kCases[] = {{"ahead", 0.7f}, {"behind", -1.3f}, {"far", 40.0f}};
  for (const Case& cs : kCases) {
    SCOPED_TRACE(cs.name);
    testing::TestRun t;
    Function q = quadratic({1.0f}, {cs.target});
    set_parameters(t.run, {0.0f});
    t.run.pcrefi.pcgrd[1] = 0.5f;  // lambda = 2 p
    PcTarget target = q.target();
    float a = 0.0f, b = 2.0f, c = 0.0f;
    ASSERT_TRUE(mnbrak(t.run, target, 1, 1, a, b, c));
    const float fb = p1pc1d(t.run, target, 1, false, 1, b);
    EXPECT_LT(fb, p1pc1d(t.run, target, 1, false, 1, a));
    EXPECT_LT(fb, p1pc1d(t.run, target, 1, false, 1, c));
    const float lambda = dbrent(t.run, target, 1, 1, a, b, c);
    EXPECT_NEAR(lambda, 2.0f * cs.target, 2.0e-3f * std::fabs(cs.target) + 1.0e-3f);
    EXPECT_EQ(t.run.pcrefi.pcpar[1], 0.0f) << "the line search leaves the parameters alone";
    EXPECT_EQ(t.run.pcrefi.pcgrd[1], 0.5f) << "and the direction";
  }
}

}  // namespace
}  // namespace zent

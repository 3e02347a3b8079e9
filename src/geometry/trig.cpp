#include "geometry/trig.h"

#include <cmath>
#include <utility>

namespace zent {

void sincosd(float deg, float& s, float& c) {
  constexpr float kRoot2 = 0.70710678118654752f;  // sqrt(2)/2, rounded once
  constexpr float kRoot3 = 0.86602540378443865f;  // sqrt(3)/2, rounded once
  // Each step is exact in 4-byte reals: fmod is, and a - 180 for a in [180, 360),
  // 180 - a for a in (90, 180) and 90 - a for a in (45, 90] are differences of two
  // numbers within a factor of two of each other.
  float a = std::fmod(deg, 360.0f);
  float ss = 1.0f, cs = 1.0f;  // the signs of the sine and the cosine
  if (a < 0.0f) a = -a, ss = -ss;
  if (a >= 180.0f) a -= 180.0f, ss = -ss, cs = -cs;
  if (a > 90.0f) a = 180.0f - a, cs = -cs;
  bool swap = false;
  if (a > 45.0f) a = 90.0f - a, swap = true;
  float s0, c0;
  if (a == 0.0f) {
    s0 = 0.0f, c0 = 1.0f;
  } else if (a == 30.0f) {
    s0 = 0.5f, c0 = kRoot3;
  } else if (a == 45.0f) {
    s0 = kRoot2, c0 = kRoot2;
  } else {
    const float f = std::acos(-1.0f) / 180.0f;
    s0 = std::sin(a * f);
    c0 = std::cos(a * f);
  }
  if (swap) std::swap(s0, c0);
  s = ss * s0;
  c = cs * c0;
}

}  // namespace zent

#include "geometry/matrix.h"

#include <cmath>

#include "driver/core/messages.h"

namespace zent {

namespace {

// The largest |a(i,j)|, the cofactors of a scaled by it (cof[i][j] that of s(i, j)) and
// the scaled determinant.
struct Scaled {
  float m = 0.0f;
  Mat3 cof;
  float d = 0.0f;
};

Scaled scaled_cofactors(const Mat3& a) {
  Scaled r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m = std::fmax(r.m, std::fabs(a[i][j]));
  if (r.m <= 0.0f) return r;
  // Scaling by the largest element makes the singularity test relative.
  Mat3 s;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s[i][j] = a[i][j] / r.m;
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      r.cof[i][j] = s[i1][j1] * s[i2][j2] - s[i1][j2] * s[i2][j1];
    }
  }
  r.d = s[0][0] * r.cof[0][0] + s[0][1] * r.cof[0][1] + s[0][2] * r.cof[0][2];
  return r;
}

}  // namespace

bool invertible(const Mat3& a) {
  const Scaled sc = scaled_cofactors(a);
  return sc.m > 0.0f && !(std::fabs(sc.d) < 0.001f);
}

void matinv(RunContext& run, const Mat3& a, Mat3& b) {
  const Scaled sc = scaled_cofactors(a);
  if (sc.m <= 0.0f)
    fatal(run,
          "(/,' MATINV> *Fatal* ','Maximum element of the matrix ','is 0 ',/,' PROGRAM ABORT')");
  if (std::fabs(sc.d) < 0.001f)
    fatal(run, "(/,' MATINV> *Fatal* ','Determinant of the matrix is 0 ',/,' PROGRAM ABORT')");
  // The inverse is the transposed cofactor matrix over the determinant.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) b[i][j] = sc.cof[j][i] / sc.d / sc.m;
}

void matmpy(const Mat3& a, const Mat3& b, Mat3& c) {
  Mat3 r = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  matcpy(r, c);
}

void matvec(const Mat3& a, const float v[3], float w[3]) {
  float r[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i] += a[i][j] * v[j];
  for (int i = 0; i < 3; ++i) w[i] = r[i];
}

void veccrs(const float a[3], const float b[3], float c[3]) {
  const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                      a[0] * b[1] - a[1] * b[0]};
  for (int i = 0; i < 3; ++i) c[i] = r[i];
}

void smmatx(const Mat3& a, const Mat3& b, int& flag) {
  const float tol = flag < 0 ? 0.05f : 0.1f;
  // P = a b^T is the identity when a and b are the same rotation.
  Mat3 p = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) p[i][j] += a[i][k] * b[j][k];
  flag = 0;
  for (int i = 0; i < 3; ++i)
    if (p[i][i] < 1.0f - tol) return;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j && std::fabs(p[i][j]) > tol) return;
  flag = 1;
}

void matcpy(const Mat3& a, Mat3& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) b[i][j] = a[i][j];
}

void matidt(Mat3& a) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = i == j ? 1.0f : 0.0f;
}

}  // namespace zent

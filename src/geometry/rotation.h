// Angle conventions and rotation matrices: Eulerian ZYZ and ZXZ, polar XZK and XYK.
//
// A rotation matrix acts on column vectors of orthogonal Cartesian coordinates,
// x' = R x. In the code element r[i][j] is R(i+1, j+1): row i+1, column j+1.
#pragma once

#include <string_view>

#include "driver/core/run_context.h"

namespace zent {

using Mat3 = float[3][3];

// Which way an angle routine works: build the matrix from the three angles, or
// extract the three angles from the matrix (the matrix is then left unchanged).
enum class Rot { kBuild, kExtract };

// Eulerian angles, degrees: R = Rz(t1) Ry(t2) Rz(t3). Extracted angles: t2 in
// [0, 180], t1 and t3 in [0, 360); t3 = 0 when t2 is 0 or 180.
void euler1(Rot dir, float& t1, float& t2, float& t3, Mat3& r);
// Eulerian angles, degrees: R = Rz(t1) Rx(t2) Rz(t3).
void euler2(Rot dir, float& t1, float& t2, float& t3, Mat3& r);
// Polar angles, degrees: rotation by kappa about l = (sin psi cos phi,
// sin psi sin phi, cos psi). Extracted: phi in [0, 360), psi and kappa in [0, 180].
void polar1(Rot dir, float& phi, float& psi, float& kappa, Mat3& r);
// Polar angles, degrees: rotation by kappa about l = (sin psi cos phi, cos psi,
// -sin psi sin phi).
void polar2(Rot dir, float& phi, float& psi, float& kappa, Mat3& r);

// Rebuild the matrix from extracted angles and warn on the log when it does not
// reproduce the matrix the angles came from.
void ckeul1(RunContext& run, float t1, float t2, float t3, const Mat3& r);
void ckeul2(RunContext& run, float t1, float t2, float t3, const Mat3& r);
void ckpol1(RunContext& run, float phi, float psi, float kappa, const Mat3& r);
void ckpol2(RunContext& run, float phi, float psi, float kappa, const Mat3& r);

// The one place where an angle type ('E' Eulerian, 'P' polar) and its convention
// (ZYZ or ZXZ; XZK or XYK) choose the angle routine. Every caller goes through these
// two, so that a convention means the same rotation everywhere in the program.
enum class AngleRoutine { kNone, kEuler1, kEuler2, kPolar1, kPolar2 };
AngleRoutine angle_routine(char type, std::string_view convention);

// R from three angles. False, with r untouched, for a type or convention that is not
// one of the four; the caller writes its own message.
bool build_rotation(char type, std::string_view convention, float a1, float a2, float a3, Mat3& r);

// The three angles of R. With a run given, the angles are checked by rebuilding R and
// a warning goes to its log when they do not reproduce it. False, with the angles
// untouched, for a type or convention that is not one of the four.
bool extract_angles(char type, std::string_view convention, const Mat3& r, float a[3],
                    RunContext* check = nullptr);

}  // namespace zent

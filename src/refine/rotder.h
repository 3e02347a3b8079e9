// Derivatives of the rotation matrix with respect to its three angles, for the rigid-body
// gradients of the Patterson-correlation refinement.
#pragma once

#include <string_view>

#include "geometry/rotation.h"

namespace zent {

// d[j] = dR/d(theta_j+1), per radian, of the matrix that euler1 (ZYZ), euler2 (ZXZ),
// polar1 (XZK) and polar2 (XYK) build from the same three angles in degrees.
void euled1(const float a[3], Mat3 d[3]);
void euled2(const float a[3], Mat3 d[3]);
void polad1(const float a[3], Mat3 d[3]);
void polad2(const float a[3], Mat3 d[3]);

// The derivatives for an angle type and convention, chosen as build_rotation chooses
// its routine. False, with d untouched, for a type or convention that is not one of
// the four.
bool rotation_derivatives(char type, std::string_view convention, const float a[3], Mat3 d[3]);

}  // namespace zent

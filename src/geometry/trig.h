// Sine and cosine of an angle in degrees, with the symmetries of the circle kept exact.
#pragma once

namespace zent {

// s = sin(deg), c = cos(deg). The angle is first reduced, exactly, to the range 0 to 45
// degrees by the symmetries of the circle (whole turns, sign, half turns, quarter turns
// and the reflection about 45 degrees), so that every equivalent angle gives the same
// two values up to sign and order: sin 186 = -sin 6 and cos 150 = -cos 30 to the last
// bit, and at the multiples of 30 and 45 degrees the two are the exactly rounded values
// 0, +-1, +-1/2, +-sqrt(3)/2 and +-sqrt(2)/2 (sin 180 = 0, cos 90 = 0). A rotation about
// a crystal axis by such an angle is then an exact signed permutation of the axes, and
// the matrices of the symmetry mates of a grid rotation agree element by element up to
// sign. A reduced angle other than 0, 30 and 45 takes the single-precision sine and
// cosine of its value in radians.
void sincosd(float deg, float& s, float& c);

}  // namespace zent

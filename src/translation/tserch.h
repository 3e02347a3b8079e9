// Translation searches along a local-symmetry axis. Once the rotation C relating two
// copies of a molecule is known, pairs of reflections H of crystal B and P of crystal
// A near the rotated point -H W (W = U_B C U_A), weighted by the interference function
// of a sphere, give Fourier coefficients whose map locates the local element in space:
//   type 1, the translation element along the axis (K = P - H, I_B(H) I_A(P) G);
//   type 2, the position of the axis for a known translation element t along it
//           (K = H + P, phase phi_A(P) + phi_B(H) - 360 H.t);
//   type 3, the position of the axis for a known position x1 of the first molecule
//           (K = H, phase phi_A(P) + phi_B(H) - 360 P.x1).
// The coefficients are written to a file for a Fourier program, and their map, made
// here by FFT, becomes the search map.
#pragma once

#include <string>

#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// Set-up and report, then the search of the TFUN type. True when a map was made; the
// caller then hands it to the result dispatch.
bool tserch(RunContext& run);

// The coefficient file of a type: "tfun1.dat", "tfun2.dat" or "tfun3.dat".
std::string tfun_file(int type);

}  // namespace zent

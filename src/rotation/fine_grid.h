// internal: the ways of the fine-grid kernel (rotfu2 over the box) to find the geometry
// of its terms, for its tests.
#pragma once

#include "rotation/kernels.h"

namespace zent {

// Term by term (each term's rotated index, nearest point and node, then its box sum:
// the reference); across a block of terms four to a vector; and eight to a vector
// where the machine has AVX2 (else four), as rotfu2 does.
enum class FineGeometry { kByTerm, kFour, kEight };

// rotfu2 with the geometry found as given.
float rotfu2_geometry(const KernelInput& in, const Mat3& m, FineGeometry how);

// Whether this machine finds it eight terms to a vector.
bool fine_geometry_eight();

}  // namespace zent

// Local (non-crystallographic) symmetry: the operator list built from the input axes,
// and its re-expression in a rotated frame.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Polar angles (current polar convention) of local-symmetry operator p. For an input
// axis (p <= nlax) it also settles the fold: 0 for the identity, otherwise 360/kappa
// rounded; with LOCE the rotation must divide 360 within half a degree (fatal
// otherwise), and kappa is then returned as exactly 360/fold and the axis's matrix
// rebuilt as that exact rotation about the same axis.
void ckaxis(RunContext& run, int p, float& phi, float& psi, float& kappa);

// Builds the operator list from the LOCS axes: folds, the closed group (LOCE), the
// identity as operator 1, the order by kappa, psi, phi, and the listings. Does
// nothing without input axes.
void locsym(RunContext& run);

// LOCU: every operator M becomes U M U^T with the LOCU rotation U; the new angles and
// matrices are listed.
void locupd(RunContext& run);

}  // namespace zent

// The search grid: the angle ranges completed and counted, the unique region of
// rotation space from the Laue groups, the set-up report, and the section order of
// the map. Also the two set-up steps of the locked functions.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Mode 1: complete the limits and write the search report; mode 2: complete the
// limits and report only the grid size; mode 3: only choose the section order.
void cklmts(RunContext& run, int mode);

// The unique region of Eulerian angles for the Laue groups of crystals A and B, with
// automatic increments.
void gtlmts(RunContext& run);

// For each search angle, the number of grid steps in one period of the angle when the
// grid covers a whole period (at least that many points, the period a whole number of
// steps), else 0. Every rotation angle repeats after a turn; under the fast function
// with Eulerian angles and at most one local operator, which samples theta_1 and
// theta_3 over one period of the rotation about z, theta_1 repeats after a turn divided
// by crystal B's fold about z and theta_3 after one divided by crystal A's. The grid of
// a translation function or of the real-space rotation function has no period here.
void grid_periods(const RunContext& run, int period[3]);

// Crystal A's symmetry operators in the orthogonal frame, O_s = U_A S_s U_B, stored
// transposed in spgcym.ortsym for the test of crystallographic symmetry. Recomputed
// from the current matrices at each call.
void setup_orth_symops(RunContext& run);

// Locked cross search (more than one local operator, cross search): every local
// operator L_k becomes P L_k, P being the particle orientation (LOCO). Made once per
// run; later calls, and calls for other searches, change nothing.
void setup_locked_cross(RunContext& run);

}  // namespace zent

// Unit cells: the reciprocal cell, the metrics behind resolutions, the orthogonalization
// matrices of the five conventions, and the completeness of a data set.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Completes crystal icrys's cell (angles given as cosines, a cell given in reciprocal
// units), computes its reciprocal cell and metrics, and lists them.
void gtcell(RunContext& run, int icrys);

// The reciprocal cell of crystal icrys (angles in degrees); for crystal B also volb.
void recell(RunContext& run, int icrys);

// Orthogonalization matrix of crystal |icrys| by the code ortcod: kept for crystal A,
// inverted for crystals B and C. A negative icrys lists nothing.
void gtomdm(RunContext& run, int icrys);

// The orthogonalization matrix M (fractional -> Cartesian, [row][column]) of a cell by
// one of the five codes; rcos holds the reciprocal cosines. False for an unknown code.
bool ortho_matrix(const float cell[6], const float rcos[3], std::string_view code, float m[3][3]);

// 1/d^2 of reflection (h, k, l) in crystal icrys.
void gtresl(RunContext& run, int h, int k, int l, float& s, int icrys);
// The same quadratic form for real coordinates.
void gtdist(RunContext& run, float x, float y, float z, float& s, int icrys);
// The quadratic form itself on a reciprocal metric (no crystal check).
float gtresl(const float rmetr[6], int h, int k, int l);

// Lists the completeness of n reflections of crystal icrys.
void cmplet(RunContext& run, int n, int icrys);

}  // namespace zent

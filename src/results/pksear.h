// The peak search of the scaled search map: local maxima above a threshold, merged
// when they are the same rotation, sorted and listed in both angle conventions.
#pragma once

#include <span>
#include <string_view>

#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// Finds the peaks of the current map that exceed avg + PKCUT sd, keeps them in
// run.svpeak (highest first) and lists the top ones.
void pksear(RunContext& run, float avg, float sd);

// The neighbours of a grid point in the local-maximum test.
struct Neighbourhood {
  int n[3] = {1, 1, 1};  // grid points along each angle
  // Grid steps in one period of each angle when the grid covers it (grid_periods), else
  // 0: then the neighbour of the last point is the first, and no edge cuts the block.
  int period[3] = {0, 0, 0};
  // For a map reduced by symmetry, the offset of the point that holds each point's
  // value (Memory::symkept); empty for a map that was not reduced.
  std::span<const int> kept;
};

// True when no point of the 3 x 3 x 3 block around 1-based grid point (i, j, k) is
// higher than the point itself: a neighbour of equal height does not reject it. The
// block is cut at the edges of the grid, except along an angle whose grid covers its
// period, where it goes on across the wrap; a neighbour removed by the symmetry
// reduction counts with the value of its orbit's kept point.
bool is_local_max(std::span<const float> map, const Neighbourhood& nb, int i, int j, int k);

// The same on a map of n[0] x n[1] x n[2] points without wrap or reduction.
bool is_local_max(std::span<const float> map, const int n[3], int i, int j, int k);

// The convention of the search angle type (eulcnv or polcnv).
const Text<3>& search_convention(const Angtyp& a);
// The three search angles of 1-based grid point (i, j, k).
void grid_angles(const Slimtz& s, int i, int j, int k, float a[3]);
// The 1-based grid indices of a packed peak position.
void peak_indices(RunContext& run, int packed, int& i, int& j, int& k);
// The three column labels of an angle type, four characters each.
void angle_labels(const Text<1>& type, std::string_view out[3]);
// The two heading lines over the search and output angles of a peak listing: the angle
// types with their conventions, then the column labels, each by the listing's layout.
void put_angle_heading(RunContext& run, std::string_view type_layout,
                       std::string_view label_layout);

// The number of the listed peak that is the same rotation as grid point (i, j, k),
// or 0.
int smpeak(RunContext& run, int i, int j, int k);

// The rotation matrix of three search angles in the search type and convention.
void search_matrix(RunContext& run, const float s[3], Mat3& r);
// The output angles of a rotation matrix in the output type and convention.
void output_angles(RunContext& run, Mat3& r, float o[3]);

}  // namespace zent

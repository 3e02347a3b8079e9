// The built-in table of space groups, the operator lists of the crystals, and the Laue
// groups.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "driver/core/run_context.h"

namespace zent {

// Builds the space-group table of the run (record symspg).
void inispg(RunContext& run);

// Copies the operators of the group named or numbered for crystal icrys from the table
// into the crystal's list, replacing any operator cards.
void spsymm(RunContext& run, int icrys);

// Finalizes crystal icrys's operators (the group from the table when one was named or
// numbered, the identity first) and lists them.
void spgsym(RunContext& run, int icrys);

// Laue-group codes of crystals A and B (B's equal to A's in a self-rotation search).
void gtlaue(RunContext& run, std::array<int, 2>& ilaue);

// The name that reports print for a Laue code 1..14 (blank text for others).
std::string_view laue_name(int code);

// One symmetry operation x' = R x + t: the rows of R, then t in 24ths of a cell edge,
// reduced to 0..23.
using SymOp24 = std::array<int, 12>;

// The lattice translations of a centring letter (P, A, B, C, I, F, R with the
// rhombohedral groups on hexagonal axes), in 24ths; only (0, 0, 0) for P and for a letter
// the table does not use.
std::vector<std::array<int, 3>> centring_vectors(char lattice);

// Every operation of table group `number` (0 without an entry): the operators of its
// (0, 0, 0)+ set with the centring of its lattice letter added, reduced and sorted.
std::vector<SymOp24> table_group_ops(int number);

// The operators 1..nsym of crystal icrys, each with the given centring translations
// added, reduced and sorted.
std::vector<SymOp24> crystal_ops(const RunContext& run, int icrys,
                                 const std::vector<std::array<int, 3>>& centring);

// The number of the table group whose operations are exactly `ops` (any order,
// translations modulo whole cells), 0 when none is: another setting or origin of a group
// is not the table's group.
int table_group_of(std::vector<SymOp24> ops);

// Operations reduced (translations to 0..23), sorted and without repeats.
std::vector<SymOp24> normalized_ops(std::vector<SymOp24> ops);

}  // namespace zent

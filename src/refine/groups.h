// Rigid groups of the model for the Patterson-correlation refinement: residue ranges
// given by GROU, matched against the model atoms in file order.
#pragma once

#include <string_view>

#include "driver/core/run_context.h"

namespace zent {

// Whether an atom of chain `chain` and residue number `resnum` (4 characters, as stored,
// left-justified) matches a range boundary as typed on GROU. "A:12" (or "A/12", "A|12")
// is residue 12 of chain A, a token without such a separator a residue of the blank
// chain; chain "?" is every chain and "?" in the residue matches any character there.
bool ckresi(std::string_view token, char chain, std::string_view resnum);

// Assigns the atoms of the centred model to the groups of the GROU ranges
// (run.pcrefi.atgrp), keeps the groups of more than 100 atoms, renumbered in order of
// their slots with their ranges, computes their centres and reports them.
void gtgrup(RunContext& run);

}  // namespace zent

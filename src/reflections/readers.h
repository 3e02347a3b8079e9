// The reflection-file readers of crystals A, B and C, and the self-search copy of A.
#pragma once

#include <istream>
#include <string>

#include "driver/core/run_context.h"

namespace zent {

// Each reader comes in two forms: one that opens the file its command named (inflated
// when compressed) and one that reads the content of that file from a stream, `name`
// being the file name its messages and listing give.

// Crystal A's file (which = 1), or crystal B's file into the A list (which = 2), whose
// counts (acryst) then describe B's list. Under the fast rotation function
// `coefficients`, when given, computes the crystal's expansion coefficients from its large
// terms; B's list read so keeps its count in bcryst.nrefb and leaves A's counts as they
// were.
void fobsin(RunContext& run, int which, void (*coefficients)(RunContext&, int) = nullptr);
void fobsin(RunContext& run, int which, std::istream& in, const std::string& name,
            void (*coefficients)(RunContext&, int) = nullptr);
// Crystal B's file, keeping only its large terms: those stronger than `cutoff` times
// their shell's average (without it, the search's cut-off BIGC). A follow-on job reads B
// with its own cut-off and leaves the search's as it is.
void bobsin(RunContext& run);
void bobsin(RunContext& run, float cutoff);
void bobsin(RunContext& run, std::istream& in, const std::string& name, float cutoff);
// Crystal C's file, keeping only its large terms.
void cobsin(RunContext& run);
void cobsin(RunContext& run, std::istream& in, const std::string& name);
// Crystal B made a copy of crystal A for a self-rotation search.
void gtself(RunContext& run);
// Crystal B's cell, metrics, orthogonalization and symmetry made those of crystal A.
void copy_a_to_b(RunContext& run);

}  // namespace zent

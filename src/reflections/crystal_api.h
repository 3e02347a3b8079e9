// What the reflection routines take from the crystal descriptions.
#pragma once

#include <string>

#include "driver/run_context.h"

namespace zent {

inline std::string file_name_of(const Text<72>& t) { return std::string(t.trimmed()); }

float gtresl(RunContext& run, int h, int k, int l, int c);
float gtdist(RunContext& run, float x, float y, float z, int c);
void cmplet(RunContext& run, int n, int c);
void gtomdm(RunContext& run, int c);
int sym_count(const RunContext& run, int c);
int sym_rot(const RunContext& run, int i, int k, int n, int c);
int sym_trn(const RunContext& run, int i, int n, int c);
// Copies crystal `from`'s cell, the quantities derived from it, and its symmetry
// operators to crystal `to`.
void copy_crystal(RunContext& run, int from, int to);

}  // namespace zent

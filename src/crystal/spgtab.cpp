#include "crystal/spgtab.h"

namespace zent {

void inispg(RunContext& /*run*/) {}

}  // namespace zent

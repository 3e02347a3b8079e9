#include "crystal/symtns.h"

namespace zent {

void symtns(RunContext& /*run*/, const std::string& /*card*/, int /*icrys*/) {}

}  // namespace zent

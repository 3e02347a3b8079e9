#include "rotation/chekin.h"

namespace zent {

void chekin(RunContext& /*run*/, int /*stage*/) {}

}  // namespace zent

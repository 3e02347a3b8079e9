// Command numbers: the position of each keyword in the table of the interpreter.
#pragma once

namespace zent {

// clang-format off
enum Command {
  kTitl = 1, kReso, kAcel, kRadi, kOrig, kAsym, kBsym, kComm, kPrin, kAobs,
  kPola, kEule, kAfor, kLocs, kApow, kOrth, kAcut, kCuto, kNshe, kSang,
  kSlim, kCros, kPeak, kMapf, kOang, kBoxs, kBcel, kBobs, kBfor, kBpow,
  kBcut, kStop, kAfit, kBfit, kSelf, kLocr, kMatr, kGeva, kLoca, kTfun,
  kLocf, kLoce, kLocu, kRcut, kSect, kCntf, kCntl, kPrer, kOrba, kCnts,
  kCxta, kRsrf, kSyms, kFast, kLoco, kCoor, kP1pc, kGrou, kGltf, kPkfi,
  kLoci, kNorm, kAngl, kXcor, kSymr
};
// clang-format on

static_assert(kSymr == 65);

}  // namespace zent

// Records of local (non-crystallographic) symmetry and the pre-rotation.
#pragma once

namespace zent {

struct Loksym {};
struct Locaxs {};
struct Updati {};
struct Proret {};

}  // namespace zent

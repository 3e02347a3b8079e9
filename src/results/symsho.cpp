/*
 * Prints one page for each rotation of the SYMS list: its matrix and those of the two crystals,
 * then a numbered table of the angles it takes under every pair of operators, all pages sharing
 * one symmetry set built before the loop.
 */
#include "results/symsho.h"

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "results/symrot.h"

namespace zent {

void symsho(RunContext& run) {
  const AngleList& list = run.shosym.symsls;
  const Miscel& mc = run.miscel;
  const OrthoSymmetry sym = ortho_symmetry(run);
  // The table uses the run's own angle type and convention, not those of the input set, so a set
  // given in polar angles may be listed as Eulerian; the matrix carries the rotation from one to
  // the other.
  const char type = run.angtyp.santyp[0];
  const std::string_view conv = convention_of(run, type);
  for (int n = 0; n < list.n; ++n) {
    nupage(run);
    put(run.prt(),
        "(5X,'Calculating Symmetry Related Rotation Angles from ','Input Rotation Angles --',/,/)");
    put(run.prt(),
        "(10X,'Input angle #',I2,'. Angle type ',A,'. Convention ',A,'. Angle values ',3F10.3)",
        n + 1, list.code[n].view().substr(0, 1), list.code[n].view().substr(1, 3), list.ang[n]);
    put(run.prt(), "(13X,A,3(1X,3F8.4))",
        "Rotation (rho)                Matrix : ", rows(list.mat[n]));
    put(run.prt(), "(13X,A,3(1X,3F8.4))",
        "A Crystal Orthogonalization   Matrix : ", rows(mc.aortho));
    put(run.prt(), "(13X,A,3(1X,3F8.4))",
        "B Crystal Deorthogonalization Matrix : ", rows(mc.bdeort));
    put(run.prt(),
        "(/,10X,'The symmetry-related angles will be listed as ',A,' angles, in convention ',A,/,/,15X,' No.',4X,'Asymm',3X,'Bsymm',7X,'R o t a t i o n    A n g l e s')",
        type == 'E' ? "Eulerian" : "Polar", conv);
    // Rows are numbered afresh on each page with b running fastest: with two operators in B, the
    // pair a = 2, b = 1 is row 3.
    int row = 0;
    for (int a = 1; a <= static_cast<int>(sym.a_inverse.size()); ++a) {
      for (int b = 1; b <= static_cast<int>(sym.b.size()); ++b) {
        Mat3 r;
        sym.related(a, b, list.mat[n], r);
        float ang[3];
        angles_of(type, conv, r, ang);
        put(run.prt(), "(15X,I4,2(6X,I2),6X,3F10.3)", ++row, a, b, ang);
      }
    }
  }
}

}  // namespace zent

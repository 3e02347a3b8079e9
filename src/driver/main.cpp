// zent: rotation functions for macromolecular crystallography. Commands on standard
// input, the log on standard output, the report in the listing file.
#include <iostream>
#include <string_view>

#include "driver/driver.h"
#include "driver/layout.h"
#include "driver/rec_run.h"

namespace {

// The two options a shell user may give; the commands themselves come on standard input.
int options(std::string_view arg) {
  const zent::Lunits lunits;
  if (arg == "--version") {
    zent::put(std::cout, "(A)", lunits.versn.trimmed());
    return 0;
  }
  if (arg == "--help") {
    zent::put(
        std::cout,
        "('Usage: zent < commands > log',/,/,'Reads keyword commands on standard input (one per line, up to STOP or the',/,'end of input), runs the one job they select, writes the log on standard',/,'output and the report in the listing file (zent.prt unless PRIN names one).',/,'Exit status: 0 after a normal end, 1 after a fatal message, 2 for a wrong',/,'argument. The manual page zent(1) lists the commands by purpose.',/,/,'Options:',/,'  --help     this text',/,'  --version  the version of the program')");
    return 0;
  }
  zent::put(std::cerr, "('zent: unknown argument ',A,' (try zent --help)')", arg);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    zent::put(std::cerr, "('zent: unknown argument ',A,' (try zent --help)')", argv[2]);
    return 2;
  }
  if (argc == 2) return options(argv[1]);
  zent::outbuf();
  zent::RunContext run(std::cin, std::cout);
  return zent::run_program(run);
}

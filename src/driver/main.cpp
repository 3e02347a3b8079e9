// zent: rotation functions for macromolecular crystallography. Commands on standard
// input, the log on standard output, the report in the listing file.
#include <iostream>

#include "driver/driver.h"

int main() {
  zent::outbuf();
  zent::RunContext run(std::cin, std::cout);
  return zent::run_program(run);
}

// zent: rotation functions for macromolecular crystallography. Commands from a file or
// standard input, the log on standard output, the report in the listing file.
#include <iostream>
#include <span>

#include "driver/cli.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  zent::outbuf();
  const std::span<const char* const> args(argv + 1,
                                          static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  return zent::zent_main(args, std::cin, std::cout, std::cerr);
}

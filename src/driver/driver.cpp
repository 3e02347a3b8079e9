#include "driver/driver.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

#include "driver/core/messages.h"
#include "driver/stages.h"

namespace zent {

void outbuf() {
  if (std::setvbuf(stdout, nullptr, _IONBF, 0) != 0) std::perror("setvbuf failed");
  std::cout << std::unitbuf;
}

void inicnt(RunContext& run) {
  Contor& c = run.contor;
  c = Contor{};
  c.pltfil = "";
}

namespace {

// The last resort: a failure that no routine turned into its own message (the file
// layer, the memory) still ends the run as a fatal end does, with a message, the closing
// pages and status 1, never with an abort.
int unexpected_end(RunContext& run, const std::string& what) {
  try {
    put_fatal(
        run,
        "(/,' ZENT  > *Fatal* ','The run stopped on an unexpected error: ',A,/,' PROGRAM ABORT')",
        what);
    endgam(run, 1);
  } catch (const RunEnd& e) {
    return e.status;
  } catch (...) {
    // the shutdown itself failed: the status is all that is left
  }
  return 1;
}

}  // namespace

int run_program(RunContext& run) {
  try {
    read_commands(run);
    prepare(run);
    run_selected_job(run);
  } catch (const RunEnd& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    return unexpected_end(run, "out of memory");
  } catch (const std::exception& e) {
    return unexpected_end(run, e.what());
  } catch (...) {
    return unexpected_end(run, "unknown");
  }
  return 0;
}

}  // namespace zent

// The run context: every record of the run, the streams it writes, and its clock.
#pragma once

#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/records.h"

namespace zent {

// Thrown by endgam (and by the immediate stops) to end the run; run_program catches
// it once and returns the status.
struct RunEnd {
  int status = 0;
};

// Broken-down local time of the page headers.
using Clock = std::function<std::tm()>;
Clock system_clock();

struct RunContext {
  RunContext(std::istream& in, std::ostream& log) : in_(&in), log_(&log) {}
  RunContext() : RunContext(std::cin, std::cout) {}

  Lunits lunits;
  Parsin parsin;
  Comand comand;
  Cntrol cntrol;
  Angtyp angtyp;
  Acryst acryst;
  Bcryst bcryst;
  Ccryst ccryst;
  Celdim celdim;
  Spgcym spgcym;
  Symspg symspg;
  Slimtz slimtz;
  Dshell dshell;
  Geegee geegee;
  Frfdat frfdat;
  Memory memory;
  Xxpand xxpand;
  Miscel miscel;
  Loksym loksym;
  Locaxs locaxs;
  Updati updati;
  Proret proret;
  Svpeak svpeak;
  Shouit shouit;
  Shosym shosym;
  Fitfit fitfit;
  Plotss plotss;
  Contor contor;
  Mapval mapval;
  Curves curves;
  Interp interp;
  Atmdat atmdat;
  Attype attype;
  Glpctf glpctf;
  Pcrefi pcrefi;
  Tfuncn tfuncn;
  Fft3do fft3do;

  // Streams: commands in, the log, the listing file, and the command scratch file.
  std::istream& in() { return *in_; }
  std::ostream& log() { return *log_; }
  std::ostream& prt();
  bool listing_open() const { return prt_ != nullptr; }
  // Opens the listing file under lunits.prtfil (or binds the given stream); false
  // when the file cannot be opened.
  bool open_listing();
  void bind_listing(std::ostream& os) { prt_ = &os; }
  void close_listing();
  std::stringstream& scratch() { return scratch_; }

  // The clock of the page headers; tests set a fixed one.
  Clock clock = system_clock();

 private:
  std::istream* in_;
  std::ostream* log_;
  std::ostream* prt_ = nullptr;
  std::unique_ptr<std::ofstream> prt_file_;
  std::stringstream scratch_;  // anonymous: gone with the run
  std::ostringstream no_listing_;
};

}  // namespace zent

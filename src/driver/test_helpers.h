// Helpers shared by the tests of every folder.
#pragma once

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace zent::testing {

// The fixed time of the page headers in tests: 5 March 2026, 09:07:03.
inline std::tm fixed_clock() {
  std::tm tm{};
  tm.tm_mday = 5;
  tm.tm_mon = 2;
  tm.tm_year = 126;
  tm.tm_hour = 9;
  tm.tm_min = 7;
  tm.tm_sec = 3;
  return tm;
}

// A text split into its lines.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

}  // namespace zent::testing

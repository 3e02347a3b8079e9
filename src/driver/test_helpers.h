// Helpers shared by the tests of every folder.
#pragma once

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace zent::testing {

// A time of day for the page headers of tests (year since 1900, month from 0).
inline std::tm time_at(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

// The fixed time of the page headers in tests: 5 March 2026, 09:07:03.
inline std::tm fixed_clock() { return time_at(126, 2, 5, 9, 7, 3); }

// A text split into its lines.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

}  // namespace zent::testing

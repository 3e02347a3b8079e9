#include "results/peak_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/layout.h"
#include "driver/test_support.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::read_file;
using testing::run_zent;

TEST(PeakTable, NamedAfterTheListing) {
  struct Case {
    const char* listing;
    const char* table;
  };
  const Case kCases[] = {
      {"zent.prt", "zent-peaks.csv"},   {"run7/native.self.lis", "run7/native.self-peaks.csv"},
      {"listing", "listing-peaks.csv"}, {"./out.d/listing", "./out.d/listing-peaks.csv"},
      {".prt", ".prt-peaks.csv"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.listing);
    EXPECT_EQ(peak_table_name(c.listing), c.table);
  }
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream s(line);
  for (std::string x; std::getline(s, x, ',');) f.push_back(x);
  if (!line.empty() && line.back() == ',') f.emplace_back();
  return f;
}

// A run with peak fitting: the table beside its listing parses, with one row per listed
// search peak and fitted peak, and each row gives the numbers of its listing line.
TEST(PeakTable, MatchesTheListing) {
  const fs::path dir = testing::scratch_path("zent_peak_table");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path cases = fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases/pkfi_self";
  fs::copy_file(cases / "ncs3.hkl", dir / "ncs3.hkl");
  std::string commands = read_file(cases / "input.cmd");
  commands.insert(0, "PRIN trimer.lis\n");
  std::ofstream(dir / "input.cmd") << commands;
  ASSERT_EQ(run_zent(dir), 0);
  const std::string listing = read_file(dir / "trimer.lis");
  EXPECT_NE(listing.find("These peaks are also written to the table trimer-peaks.csv"),
            std::string::npos);

  const std::vector<std::string> rows = lines_of(read_file(dir / "trimer-peaks.csv"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], kPeakTableHeader);
  int search = 0, fitted = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    SCOPED_TRACE(rows[r]);
    const std::vector<std::string> f = fields_of(rows[r]);
    ASSERT_EQ(f.size(), 16u);
    // The class of a rotation peak and the peak it repeats: the trimer's threefold is
    // the one solution of the list.
    EXPECT_EQ(f[14], "unique");
    EXPECT_EQ(f[15], "");
    std::vector<float> v;
    for (std::size_t i = 5; i < 13; ++i) v.push_back(std::stof(f[i].empty() ? "0" : f[i]));
    const int n = std::stoi(f[1]);
    std::ostringstream want;
    if (f[0] == "search") {
      ++search;
      EXPECT_EQ(n, search);
      put(want, "(10X,I3,4X,3I4,3X,3F9.3,3X,3F9.3,3X,F7.2,3X,F6.2)", n, std::stoi(f[2]),
          std::stoi(f[3]), std::stoi(f[4]), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    } else {
      ASSERT_EQ(f[0], "fitted");
      ++fitted;
      EXPECT_TRUE(f[12].empty());
      // Fitted angles, output angles, the old and the new height, as listed.
      put(want, "(3F9.3,3X,3F9.3,3X,F7.2,3X,F7.2)", v[0], v[1], v[2], v[3], v[4], v[5],
          std::stof(f[13]), v[6]);
    }
    std::string line = want.str();
    line.pop_back();
    EXPECT_NE(listing.find(line), std::string::npos) << line;
  }
  EXPECT_GT(search, 0);
  EXPECT_GT(fitted, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zent

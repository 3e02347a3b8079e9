/*
 * Exercises the reading of ORBA files from disk to the finished map. A test writes ORB.DAT into
 * its own folder, sets up the grid from keyword lines through MapRun, and calls orbain; usable
 * files then go through output as well. The map values checked are therefore those left by the map
 * statistics, with their marks for low and missing points. Unusable files must end in RunEnd with
 * the right message.
 */
#include "results/orbain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/jobs.h"
#include "results/test_map.h"

namespace zent {
namespace {

using testing::MapRun;
using testing::write_file;

// ORBA file names have eight characters, so each test works in a folder of its own.
class Orbain : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named after the running test, so tests run side by side in separate processes don't
    // overwrite each other's ORB.DAT.
    dir_ = std::filesystem::temp_directory_path() / (std::string("zent_orbain_") + info->name());
    std::filesystem::create_directories(dir_);
    // Saved before the switch, because the current directory belongs to the whole process and
    // TearDown has to restore it.
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override { std::filesystem::current_path(home_); }

  // One record of an ORBA file: the third, second and first angle, then the value.
  static std::string record(float th1, float th2, float th3, double value) {
    std::ostringstream s;
    // Arguments come in grid order and are turned round here to the order of the file.
    put(s, "(3F10.2,F20.4)", th3, th2, th1, value);
    return s.str();
  }

 private:
  std::filesystem::path dir_, home_;
};

// Angle 1 0..180 by 30 (7 points), angle 2 0..90 by 45 (3), angle 3 fixed at 0.
const char* const kGrid = "ORBA ORB.DAT\nSLIM 1 0 180 30\nSLIM 2 0 90 45\nSLIM 3 0 0 0\n";

// Of 21 grid points 19 are supplied. The value -600 at point (6, 3, 1) has the largest magnitude
// and sets the scale, although the largest value is 500.
TEST_F(Orbain, ValuesLandOnTheGridScaledByTheLargestMagnitude) {
  std::string text;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 7; ++i) {
      if ((i == 6 && j == 2) || (i == 3 && j == 1)) continue;  // two points not supplied
      const double v = i == 0 && j == 0 ? 500.0 : i == 5 && j == 2 ? -600.0 : 10.0 * i + j;
      text += record(30.0f * static_cast<float>(i), 45.0f * static_cast<float>(j), 0.0f, v);
    }
  // With step 30, angle 400 comes to index 14 on an axis of 7 points, so the record is counted as
  // outside and its value dropped.
  text += record(400.0f, 0.0f, 0.0f, 7.0);  // beyond the grid
  text += "\n";                             // a blank record holds no point
  write_file("ORB.DAT", text);
  MapRun t;
  t(kGrid);
  orbain(t.run);
  output(t.run);

  const Angtyp& a = t.run.angtyp;
  EXPECT_EQ(a.polcnv, std::string_view("XYK"));
  EXPECT_EQ(a.eulcnv, std::string_view("ZXZ"));
  EXPECT_EQ(a.ortcod, std::string_view("BYBCX"));
  EXPECT_EQ(t.run.geegee.igeval, 4);
  EXPECT_EQ(t.run.slimtz.ngrid[0], 7);
  EXPECT_EQ(t.run.slimtz.ngrid[1], 3);
  EXPECT_EQ(t.run.slimtz.ngrid[2], 1);

  // Scaled by 999/600; after the map statistics the points without value hold -999
  // and the lowest value, -999, is raised to -998.
  const float s = 999.0f / 600.0f;
  // These hold because the statistics apply no further factor to this self-rotation map; under the
  // general rule the top value of 832.5 would go to 1000.
  EXPECT_FLOAT_EQ(t.at(1, 1, 1), 500.0f * s);
  EXPECT_FLOAT_EQ(t.at(3, 2, 1), 21.0f * s);
  EXPECT_FLOAT_EQ(t.at(7, 1, 1), 60.0f * s);
  EXPECT_FLOAT_EQ(t.at(6, 3, 1), -998.0f);
  EXPECT_FLOAT_EQ(t.at(7, 3, 1), -999.0f);
  EXPECT_FLOAT_EQ(t.at(4, 2, 1), -999.0f);

  // The count is 1, not 2: the blank record is skipped before the grid test. The run of spaces
  // comes from the nine-column count field.
  EXPECT_NE(
      t.messages().find(
          " ORBAIN> *Warning*         1 records of the ORBA file lie outside the search grid -- IGNORED\n"),
      std::string::npos)
      << t.messages();
  EXPECT_NE(
      t.messages().find(
          " ORBAIN> *Warning*         2 grid points are not in the ORBA file and have no value\n"),
      std::string::npos);
  const std::string l = t.prt.str();
  EXPECT_NE(l.find("     Reading the Rotation Function Values from the ORBA Program\n\n"
                   "          Map file name                   --   ORB.DAT\n"
                   "          Reading format (Th3, Th2, Th1)  --   (3F10.2, F20.4)\n"),
            std::string::npos)
      << l;
  EXPECT_NE(l.find("          Grid points without a value in the file           2\n"),
            std::string::npos);
  EXPECT_NE(l.find("          Maximum value of the map is             600.0000\n"
                   "          This will be re-scaled to 999.0\n"),
            std::string::npos);
  // 19 of 21 is 90.48 percent, printed with one decimal.
  EXPECT_NE(l.find("Out of the         21 search grid points,        19 or  90.5%"),
            std::string::npos);
}

// A map of negative values only keeps its sign.
TEST_F(Orbain, NegativeMapKeepsItsSign) {
  // Values fall from -10 at the first point to -18 at the last, so the factor is 999 / 18 = 55.5
  // and the maximum becomes -555.
  std::string text;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 7; ++i)
      text +=
          record(30.0f * static_cast<float>(i), 45.0f * static_cast<float>(j), 0.0f, -10.0 - i - j);
  write_file("ORB.DAT", text);
  MapRun t;
  t(kGrid);
  orbain(t.run);
  output(t.run);
  EXPECT_FLOAT_EQ(t.run.miscel.mapmax, -10.0f * 999.0f / 18.0f);
  // The lowest value, -18, scales to -999 and is raised to -998, which keeps it apart from the
  // mark of a point without value.
  EXPECT_FLOAT_EQ(t.at(7, 3, 1), -998.0f);
}

TEST_F(Orbain, UnusableFilesAreFatal) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    const char* message;
  };
  // Zeros in the file and no records at all lead to the same message, since both leave the largest
  // magnitude at 0. The last two cases tell a failed read from a failed open.
  const Case kCases[] = {
      {"all zero",
       "         0         0         0              0.0000\n         0         0        30              0.0000\n",
       "\n ORBAIN> *Fatal* Maximum value of the map is 0.\n PROGRAM ABORT\n"},
      {"empty", "", "\n ORBAIN> *Fatal* Maximum value of the map is 0.\n PROGRAM ABORT\n"},
      {"bad field", "      0.00      0.00      x.00            500.0000\n",
       "\n ORBAIN> *Fatal* Error reading ORBA file ORB.DAT\n PROGRAM ABORT\n"},
      {"no file", nullptr, "\n ORBAIN> *Fatal* Error opening ORBA file ORB.DAT\n PROGRAM ABORT\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this the case with no file would find the one written by the case before it.
    std::filesystem::remove("ORB.DAT");
    if (c.text != nullptr) write_file("ORB.DAT", c.text);
    MapRun t;
    t(kGrid);
    // The fatal message is put out before the exception leaves, so it can be looked up afterwards.
    EXPECT_THROW(orbain(t.run), RunEnd);
    EXPECT_NE(t.messages().find(c.message), std::string::npos) << t.messages();
  }
}

}  // namespace
}  // namespace zent

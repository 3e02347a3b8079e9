#include "reflections/hklfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/test_support.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_zent;

const fs::path kCaseDir = fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases";
const fs::path kText = kCaseDir / "self_search/p212121.hkl";
const fs::path kMtz = kCaseDir / "mtz_self/p212121.mtz";
const fs::path kCif = kCaseDir / "mmcif_self/p212121.cif";
// Calculated amplitudes: H K L FC PHIC, no sigma.
const fs::path kCalc = kCaseDir / "fc_cross/b.mtz";

// The fixed-column file the two structured files were written from, read directly.
std::vector<HklRow> text_rows() {
  std::vector<HklRow> out;
  std::ifstream in(kText);
  // The fields are h, k and l of four characters each, then F and sigma of eight. Nothing is
  // skipped, so a blank or short line throws and fails the calling test. The phase is left at 0
  // because the callers do not compare it with this list.
  for (std::string line; std::getline(in, line);)
    out.push_back({std::stoi(line.substr(0, 4)), std::stoi(line.substr(4, 4)),
                   std::stoi(line.substr(8, 4)), std::stof(line.substr(12, 8)),
                   std::stof(line.substr(20, 8)), 0.0f});
  return out;
}

TEST(HklFile, FormatByContent) {
  // The explicit length of 12 keeps the embedded zero bytes; without it the string would end at
  // the first of them.
  const std::string stamp("MTZ \x10\x00\x00\x00\x44\x41\x00\x00", 12);
  struct Case {
    std::string head;
    HklFormat want;
  };
  // "MTZ ABCDDA  " has the same length as the stamp above and the same two bytes, D and A, at
  // offsets 8 and 9. It must still count as text, so neither the leading letters nor those two
  // bytes are enough to make a file MTZ.
  const Case kCases[] = {
      {read_file(kMtz), HklFormat::kMtz},
      {read_file(kCif), HklFormat::kMmcif},
      {read_file(kText), HklFormat::kText},
      {stamp, HklFormat::kMtz},
      // A fixed-column file that merely starts with the letters MTZ.
      {"MTZ    0   0   2 2984.43   62.06    0.00\n", HklFormat::kText},
      {"MTZ ABCDDA  ", HklFormat::kText},
      {"MTZ", HklFormat::kText},
      {"", HklFormat::kText},
      {"# from the archive\n\ndata_r1sf\nloop_\n_refln.index_h\n", HklFormat::kMmcif},
      {"DATA_X\nLOOP_\n_REFLN.INDEX_H\n", HklFormat::kMmcif},
      // A data block without reflections, and a text that names the loop but is no block.
      {"data_x\n_cell.length_a 30\n_reflns.d_resolution_high 2\n", HklFormat::kText},
      {"   1   2   3 _refln.index_h\n", HklFormat::kText},
  };
  for (const Case& c : kCases) {
    // Some heads are whole files, so the trace shows just their first 40 characters.
    SCOPED_TRACE(c.head.substr(0, 40));
    EXPECT_EQ(hkl_format_of(c.head), c.want);
  }
  EXPECT_EQ(hkl_format(kMtz.string()), HklFormat::kMtz);
  EXPECT_EQ(hkl_format(kCif.string()), HklFormat::kMmcif);
  EXPECT_EQ(hkl_format(kText.string()), HklFormat::kText);
}

TEST(HklFile, LabelsOrLayout) {
  struct Case {
    const char* obsfmt;
    std::vector<std::string> want;
    bool assigned;
  };
  const Case kCases[] = {
      {"(3I4, 3F8.2)", {}, false},
      {"(3I4,2F8.2)", {}, false},
      {"(FP SIGFP)", {"FP", "SIGFP"}, false},
      {"(F_meas_au, F_meas_sigma_au)", {"F_meas_au", "F_meas_sigma_au"}, false},
      {"(I)", {"I"}, false},
      {"(H K L FP SIGFP PHI)", {"H", "K", "L", "FP", "SIGFP", "PHI"}, false},
      {"(FC NONE)", {"FC", "NONE"}, false},
      // By assignment, in any order and with blanks around the equals signs; value,
      // sigma and phase in that order, empty where the default is left.
      {"(F=FP SIGF=SIGFP PHI=PHIB)", {"FP", "SIGFP", "PHIB"}, true},
      {"(PHI=PHIC F=FC)", {"FC", "", "PHIC"}, true},
      {"(f = FC, sigf= NONE)", {"FC", "NONE"}, true},
      {"(SIGF=SIGI)", {"", "SIGI"}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.obsfmt);
    const ColumnNames got = column_labels(c.obsfmt);
    EXPECT_EQ(got.labels, c.want);
    EXPECT_EQ(got.assigned, c.assigned);
  }
  // An assignment to anything else, or of nothing, names no column.
  for (const char* bad : {"(F=FP SIG=SIGFP)", "(F=)", "(F=FP SIGFP)", "(F==FP)"}) {
    SCOPED_TRACE(bad);
    try {
      column_labels(bad);
      ADD_FAILURE() << "accepted";
    } catch (const HklError& e) {
      EXPECT_EQ(e.kind, HklError::kBadNames);
    }
  }
}

// Both structured files give exactly the reflections of the text file, whichever way
// their columns are chosen; the reflections without an amplitude are left out.
TEST(HklFile, SameReflectionsAsTheTextFile) {
  const std::vector<HklRow> want = text_rows();
  struct Case {
    fs::path file;
    HklFormat format;
    std::vector<std::string> labels;
    const char* columns;
  };
  // Naming only the amplitude must still bring in its sigma and phase. Index labels are accepted
  // but do not appear in the column text, and an mmCIF item is found with its category in front
  // and in another letter case.
  const Case kCases[] = {
      {kMtz, HklFormat::kMtz, {}, "FP SIGFP PHI"},
      {kMtz, HklFormat::kMtz, {"FP", "SIGFP", "PHI"}, "FP SIGFP PHI"},
      {kMtz, HklFormat::kMtz, {"H", "K", "L", "FP"}, "FP SIGFP PHI"},
      {kCif, HklFormat::kMmcif, {}, "F_meas_au F_meas_sigma_au phase_calc"},
      {kCif, HklFormat::kMmcif, {"_refln.f_meas_au"}, "F_meas_au F_meas_sigma_au phase_calc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file.string() + " " + std::to_string(c.labels.size()));
    const HklTable t = read_hkl_table(c.file.string(), c.format, c.labels, true);
    EXPECT_EQ(t.columns, c.columns);
    EXPECT_FALSE(t.intensities);
    // The size has to be asserted first, since the loop indexes the rows by the reference's count.
    ASSERT_EQ(t.rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const HklRow& r = t.rows[i];
      ASSERT_EQ(r.h, want[i].h);
      ASSERT_EQ(r.k, want[i].k);
      ASSERT_EQ(r.l, want[i].l);
      ASSERT_EQ(r.f, want[i].f);
      ASSERT_EQ(r.sig, want[i].sig);
      // The phases in both files follow 10h + 20k + 30l, taken into 0 to 359. The remainder of a
      // negative number is negative in C++, hence the added 360: (-1, 0, 0) gives -10 and then
      // 350, while (1, 2, 3) gives 140.
      const int phase = ((10 * r.h + 20 * r.k + 30 * r.l) % 360 + 360) % 360;
      ASSERT_EQ(r.phi, static_cast<float>(phase));
    }
  }
}

TEST(HklFile, IntensityColumnsAreMarked) {
  const std::vector<HklRow> want = text_rows();
  // Only the intensity is named; its sigma column has to be found by the reader, here and in the
  // mmCIF read below.
  const HklTable t = read_hkl_table(kMtz.string(), HklFormat::kMtz, {"I"}, false);
  EXPECT_TRUE(t.intensities);
  EXPECT_EQ(t.columns, "I SIGI");
  ASSERT_EQ(t.rows.size(), want.size());
  // The reader hands the intensity on unchanged, so the first row must equal the square of the
  // text file's amplitude. No root is taken at this stage.
  EXPECT_EQ(t.rows[0].f, want[0].f * want[0].f);
  const HklTable c = read_hkl_table(kCif.string(), HklFormat::kMmcif, {"intensity_meas"}, false);
  EXPECT_TRUE(c.intensities);
  EXPECT_EQ(c.columns, "intensity_meas intensity_sigma");
}

// Calculated amplitudes come without a sigma column: whether the value column is named,
// left to the default or given with the sigma NONE, every sigma is 1. A sigma column
// named NONE in a file is still a column.
TEST(HklFile, ValuesWithoutSigma) {
  struct Case {
    std::vector<std::string> labels;
    bool phase;
    const char* columns;
  };
  const Case kCases[] = {
      {{}, false, "FC NONE"},
      {{"FC"}, false, "FC NONE"},
      {{"FC", "NONE"}, true, "FC NONE PHIC"},
      {{"", "none", "PHIC"}, true, "FC NONE PHIC"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.columns);
    const HklTable t = read_hkl_table(kCalc.string(), HklFormat::kMtz, c.labels, c.phase);
    EXPECT_EQ(t.columns, c.columns);
    EXPECT_TRUE(t.no_sigma);
    ASSERT_EQ(t.rows.size(), 2002u);
    for (const HklRow& r : t.rows) ASSERT_EQ(r.sig, 1.0f);
  }
  const HklTable with = read_hkl_table(kMtz.string(), HklFormat::kMtz, {"FP", "NONE"}, false);
  EXPECT_TRUE(with.no_sigma);
  EXPECT_EQ(with.rows.size(), text_rows().size());
  EXPECT_FALSE(read_hkl_table(kMtz.string(), HklFormat::kMtz, {"FP"}, false).no_sigma);
}

// A column that is not there is named with every column the file has, and its type.
TEST(HklFile, MissingColumnListsTheColumns) {
  struct Case {
    fs::path file;
    HklFormat format;
    std::vector<std::string> labels;
    bool phase;
    std::vector<std::string> present;
  };
  const std::vector<std::string> mtz{"H (H, Miller indices)",          "K (H, Miller indices)",
                                     "L (H, Miller indices)",          "FP (F, amplitudes)",
                                     "SIGFP (Q, standard deviations)", "I (J, intensities)",
                                     "SIGI (Q, standard deviations)",  "PHI (P, phases)"};
  const Case kCases[] = {
      {kMtz, HklFormat::kMtz, {"FC"}, false, mtz},
      {kMtz, HklFormat::kMtz, {"FP", "SIGFC"}, false, mtz},
      {kCalc,
       HklFormat::kMtz,
       {"FC", "", "PHIB"},
       true,
       {"H (H, Miller indices)", "K (H, Miller indices)", "L (H, Miller indices)",
        "FC (F, amplitudes)", "PHIC (P, phases)"}},
      {kCif,
       HklFormat::kMmcif,
       {"F_calc"},
       false,
       {"index_h (Miller indices)", "index_k (Miller indices)", "index_l (Miller indices)",
        "F_meas_au (amplitudes)", "F_meas_sigma_au (standard deviations)",
        "intensity_meas (intensities)", "intensity_sigma (standard deviations)",
        "phase_calc (phases)"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file.string() + " " + c.labels.back());
    try {
      read_hkl_table(c.file.string(), c.format, c.labels, c.phase);
      ADD_FAILURE() << "read";
    } catch (const HklError& e) {
      EXPECT_EQ(e.kind, HklError::kNoColumn);
      EXPECT_EQ(e.present, c.present);
    }
  }
}

// A damaged file of either kind is refused as unreadable: never a crash, never a huge
// allocation asked for by a header.
TEST(HklFile, DamagedFilesAreUnreadable) {
  const std::string mtz = read_file(kMtz);
  const std::string cif = read_file(kCif);
  auto header_at = [&](const std::string& key) { return mtz.find(key); };
  std::string huge = mtz;
  huge.replace(header_at("NCOL"), 40, "NCOL        8    999999999        0    ");
  std::string overflow = mtz;
  overflow.replace(header_at("NCOL"), 40, "NCOL        8  99999999999999        0  ");
  std::string batches = mtz;
  batches.replace(header_at("NCOL"), 40, "NCOL        8          756  9999999    ");
  std::string empty = mtz;
  empty.replace(header_at("NCOL"), 40, "NCOL        8            0        0    ");
  std::string pointer = mtz;
  pointer[4] = '\x7f';
  // A stray character after the column count: read word by word the counts are 8 and 756,
  // read number after number they are 8, 0 and 0.
  std::string stray = mtz;
  stray.replace(header_at("NCOL"), 40, "NCOL        8a         756        0    ");
  struct Case {
    const char* what;
    std::string bytes;
    HklFormat format;
  };
  const Case kCases[] = {
      {"truncated MTZ", mtz.substr(0, mtz.size() / 2), HklFormat::kMtz},
      {"header pointer beyond the file", pointer, HklFormat::kMtz},
      {"more reflections than bytes", huge, HklFormat::kMtz},
      {"a count that overflows", overflow, HklFormat::kMtz},
      {"ten million batches", batches, HklFormat::kMtz},
      {"no reflections", empty, HklFormat::kMtz},
      {"a stray character after a count", stray, HklFormat::kMtz},
      {"MTZ header only", mtz.substr(0, 20), HklFormat::kMtz},
      {"unterminated mmCIF text field", "data_x\nloop_\n_refln.index_h\n;abc\n", HklFormat::kMmcif},
      {"mmCIF without indices", "data_x\nloop_\n_refln.F_meas_au\n1.0\n", HklFormat::kMmcif},
      {"mmCIF amplitude not a number",
       "data_x\nloop_\n_refln.index_h\n_refln.index_k\n_refln.index_l\n_refln.F_meas_au\n"
       "_refln.F_meas_sigma_au\n1 2 3 abc 1.0\n",
       HklFormat::kMmcif},
      {"mmCIF index not whole",
       "data_x\nloop_\n_refln.index_h\n_refln.index_k\n_refln.index_l\n_refln.F_meas_au\n"
       "_refln.F_meas_sigma_au\n1 2.5 3 10.0 1.0\n",
       HklFormat::kMmcif},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    try {
      read_hkl_bytes(c.bytes, c.format, {}, false);
      ADD_FAILURE() << "read";
    } catch (const HklError& e) {
      EXPECT_EQ(e.kind, HklError::kUnreadable);
    }
  }
  EXPECT_EQ(read_hkl_bytes(cif, HklFormat::kMmcif, {}, false).rows.size(), text_rows().size());
}

// The whole program: the wrong or unknown columns are fatal messages naming the file and
// the column; intensities are said so on the log; a text file that starts with the
// letters MTZ is still read with its layout.
TEST(HklFile, RunsOfTheProgram) {
  const fs::path dir = testing::scratch_path("zent_hklfile_runs");
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kMtz, dir / "native.mtz");
  fs::copy_file(kCif, dir / "native.cif");
  const std::string mtz = read_file(kMtz);
  std::ofstream(dir / "short.mtz", std::ios::binary) << mtz.substr(0, mtz.size() - 500);
  {
    // The text file with "MTZ " in front of its first record, read past by 4X.
    std::ifstream in(kText);
    std::ofstream out(dir / "letters.hkl");
    bool first = true;
    for (std::string line; std::getline(in, line); first = false)
      out << (first ? "MTZ " : "    ") << line << "\n";
  }
  const std::string head =
      "ACEL 30 35 40\nASYM P212121\nRESO 10 4\nRADI 15\nSANG P\nSLIM 1 0 90 30\n"
      "SLIM 2 0 90 30\nSLIM 3 180 180 0\n";
  struct Case {
    std::string commands;
    int status;
    const char* message;
  };
  const Case kCases[] = {
      {"AOBS native.mtz\nAFOR FQ SIGFP\n", 1,
       " FOBSIN> *Fatal* No column FQ in A crystal reflection file native.mtz"},
      {"AOBS native.mtz\nAFOR SIGFP FP\n", 1,
       " FOBSIN> *Fatal* Column SIGFP of A crystal reflection file native.mtz holds standard "
       "deviations, not amplitudes or intensities"},
      {"AOBS native.mtz\nAFOR FP PHI\n", 1,
       " FOBSIN> *Fatal* Column PHI of A crystal reflection file native.mtz holds phases, not "
       "standard deviations"},
      {"AOBS native.mtz\nAFOR FP SIGFP PHI\n", 1,
       " FOBSIN> *Fatal* Error in the reading layout of A crystal reflection file native.mtz"},
      {"AOBS native.cif\nAFOR F_obs\n", 1,
       " FOBSIN> *Fatal* No column F_obs in A crystal reflection file native.cif"},
      {"AOBS short.mtz\n", 1, " FOBSIN> *Fatal* Error reading A crystal reflection file short.mtz"},
      {"AOBS native.mtz\nAFOR I SIGI\nAPOW 1\n", 0,
       " FOBSIN> Column I holds intensities, taken as they are"},
      {"AOBS native.mtz\nAFOR I SIGI\n", 0,
       " FOBSIN> *Warning* Column I holds intensities, raised to the power  2.00 (a power of 1 "
       "takes them as they are)"},
      {"AOBS letters.hkl\nAFOR (4X,3I4,3F8.2)\n", 0,
       " FOBSIN> Number of A crystal reflections      480"},
      {"AOBS native.mtz\nAFOR FQ SIGFP\n", 1,
       " FOBSIN> Columns of the file: H (H, Miller indices), K (H, Miller indices), L (H, Miller "
       "indices),\n FOBSIN>    FP (F, amplitudes), SIGFP (Q, standard deviations), I (J, "
       "intensities),\n FOBSIN>    SIGI (Q, standard deviations), PHI (P, phases)\n PROGRAM "
       "ABORT"},
      // Columns by assignment, blanks around the equals sign allowed; a phase named where
      // no phase is read is left aside.
      {"AOBS native.mtz\nAFOR F = FP SIGF=SIGFP PHI=PHI\n", 0, "MTZ columns FP SIGFP\n"},
      {"AOBS native.mtz\nAFOR F=FP SIG=SIGFP\n", 1,
       " FOBSIN> *Fatal* Error in the reading layout of A crystal reflection file native.mtz"},
      {"AOBS native.mtz\nAFOR SIGF=NONE\n", 0,
       " FOBSIN> No sigma column for FP : every sigma of crystal A is taken as 1, the sigma "
       "cut-off is off"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commands);
    std::ofstream(dir / "input.cmd") << head << c.commands << "STOP\n";
    EXPECT_EQ(run_zent(dir), c.status);
    const std::string log = read_file(dir / "zent.log") + read_file(dir / "zent.prt");
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
  fs::remove_all(dir);
}

// Without a sigma the sigma cut-off would reject by the size of F alone: it is off, and
// every reflection above the minimum F is kept.
TEST(HklFile, NoSigmaTurnsTheSigmaCutOff) {
  const fs::path dir = testing::scratch_folder("zent_hklfile_nosigma");
  fs::copy_file(kMtz, dir / "native.mtz");
  const std::string head =
      "AOBS native.mtz\nACUT 29 1\nRESO 10 4\nSANG P\nSLIM 1 0 90 30\nSLIM 2 0 90 30\n"
      "SLIM 3 180 180 0\n";
  int kept[2] = {};
  int rejected[2] = {};
  int weak[2] = {};  // below the minimum F (counted under the sigma test when both fail)
  const char* const kColumns[2] = {"AFOR FP SIGFP\n", "AFOR FP NONE\n"};
  for (int none = 0; none < 2; ++none) {
    std::ofstream(dir / "input.cmd") << head << kColumns[none] << "STOP\n";
    EXPECT_EQ(run_zent(dir), 0);
    for (const std::string& l : testing::lines_of(read_file(dir / "zent.prt"))) {
      if (l.find("reflections were rejected for F(input) < 29.00 * Sigma(input)") !=
          std::string::npos)
        rejected[none] = std::stoi(l);
      if (l.find("reflections were rejected for F(input) <     1.00") != std::string::npos)
        weak[none] = std::stoi(l);
      if (l.find("reflections are available for calculation") != std::string::npos)
        kept[none] = std::stoi(l);
    }
  }
  EXPECT_GT(rejected[0], 0);
  EXPECT_EQ(rejected[1], 0);
  EXPECT_EQ(kept[1] + weak[1], kept[0] + rejected[0] + weak[0]);
  EXPECT_GT(kept[1], kept[0]);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zent

// Every file of the seed corpora, and every input that once broke a reader (kept there
// as a regression case), replayed through its fuzz target with the ordinary compiler:
// the sanitizer build of the tests runs them too.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/test_paths.h"
#include "targets.h"

namespace zent {
namespace {

namespace fs = std::filesystem;

TEST(FuzzReplay, SeedCorporaRunClean) {
  struct Target {
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
  };
  const Target kTargets[] = {
#define ZENT_FUZZ(name) {#name, fuzz::name},
#include "targets.def"
#undef ZENT_FUZZ
  };
  for (const Target& t : kTargets) {
    const fs::path dir = fs::path(ZENT_SOURCE_DIR) / "tests/fuzz/corpus" / t.name;
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      SCOPED_TRACE(e.path().string());
      std::ifstream f(e.path(), std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(f), {}};
      EXPECT_EQ(t.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
      ++files;
    }
    EXPECT_GT(files, 0) << t.name;
  }
}

}  // namespace
}  // namespace zent

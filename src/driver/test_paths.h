// Where the tests find the project's files and the program, looked up when a test runs:
// the source folder is the one CTest names in the test's environment (ZENT_SOURCE_DIR),
// or, for a test binary run by hand, the one the build folder was configured from (its
// CMakeCache.txt names it); the program sits beside the test executable in that build
// folder. No path is compiled into a test, so a fresh clone of the project builds its
// tests from the compiler cache.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zent::testing {

inline const std::filesystem::path& build_folder() {
  static const std::filesystem::path folder =
      std::filesystem::canonical("/proc/self/exe").parent_path();
  return folder;
}

inline const std::string& source_folder() {
  static const std::string folder = [] {
    if (const char* env = std::getenv("ZENT_SOURCE_DIR"); env && *env) return std::string(env);
    std::ifstream cache(build_folder() / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
      if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return std::string(".");
  }();
  return folder;
}

inline std::string program_path() { return (build_folder() / "zent").string(); }

}  // namespace zent::testing

#define ZENT_SOURCE_DIR ::zent::testing::source_folder()
#define ZENT_BINARY ::zent::testing::program_path()

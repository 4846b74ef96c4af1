/*
 * Returns the build-configured test directories, and hands each test a scratch directory under the
 * output tree that is deleted and recreated on every call.
 */
#include "TestPaths.h"

#include <filesystem>

namespace testpaths {
std::string dataDir() { return NYRA_TEST_DATA_DIR; }
std::string outputDir() { return NYRA_TEST_OUTPUT_DIR; }
std::string programDir() { return NYRA_PROGRAM_DIR; }
std::string scratchDir(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path p = fs::path(NYRA_TEST_OUTPUT_DIR) / "scratch" / name;
  std::error_code ec;
  // Both error codes are ignored, so the path comes back even when removal or creation did not
  // succeed.
  fs::remove_all(p, ec);
  fs::create_directories(p, ec);
  return p.string();
}
}  // namespace testpaths

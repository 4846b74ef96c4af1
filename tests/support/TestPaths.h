#pragma once
#include <string>

namespace testpaths {
// Committed fixtures and baselines.
std::string dataDir();
// Where tests write pictures and scratch files (under the build tree).
std::string outputDir();
// The directory holding nyra, shaders/ and media/.
std::string programDir();
// A fresh, empty scratch directory under outputDir() named after the test.
std::string scratchDir(const std::string& name);
}  // namespace testpaths

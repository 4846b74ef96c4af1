// The fuzz harnesses' committed seed corpus and every input that once made
// a harness fail, replayed through the same target functions in the normal
// build: an input that crashes again fails here (and under the sanitizer
// build a read out of bounds too), also where no fuzzer is built.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTargets.h"

namespace {

struct Harness {
  const char* name;
  int (*target)(const uint8_t*, std::size_t);
};

const Harness kHarnesses[] = {
    {"dicom_file", NyraFuzz_dicomFile},
    {"project_open", NyraFuzz_projectOpen},
    {"nifti_file", NyraFuzz_niftiFile},
};

std::vector<std::string> inputsOf(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzRegressions, CorpusAndFoundInputsRunCleanly) {
  for (const Harness& h : kHarnesses) {
    const std::string corpus = std::string(NYRA_FUZZ_DIR) + "/corpus/" + h.name;
    const std::string regressions = std::string(NYRA_FUZZ_DIR) + "/regressions/" + h.name;
    const std::vector<std::string> seeds = inputsOf(corpus);
    EXPECT_FALSE(seeds.empty()) << h.name << " has no seed corpus in " << corpus;
    std::vector<std::string> all = seeds;
    for (const std::string& f : inputsOf(regressions)) all.push_back(f);
    for (const std::string& file : all) {
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const int rc = h.target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      testing::internal::GetCapturedStdout();
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(rc, 0) << h.name << ": " << file;
    }
  }
}

}  // namespace

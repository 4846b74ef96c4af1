// The import in its worker process: the same volume as in the program's
// own process, and whatever goes wrong in the worker (a crash, an abort, a
// hang, an allocation without end, nonsense on the channel) a refusal that
// names the file, with the calling process alive and told to wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DicomFixture.h"
#include "TestPaths.h"
#include "data/Import.h"
#include "data/Progress.h"

namespace {

// AddressSanitizer needs the address space a memory bound would take away.
constexpr bool kSanitizerBuild =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

ImportIsolation realWorker() {
  ImportIsolation i;
  i.workerPath = testpaths::programDir() + "/nyra-import-worker";
  return i;
}

class WaitCounter : public ProgressObserver {
 public:
  void begin(const std::string&, int64_t) override { ++begins; }
  void step(int64_t) override {}
  void end() override { ++ends; }
  void waiting() override { ++waits; }
  int begins = 0, ends = 0, waits = 0;
};

struct Misbehaviour {
  const char* file;
  const char* reason;  // part of the message
};

TEST(ImportIsolation, AWorkerThatFailsBecomesARefusalNamingTheFile) {
  const Misbehaviour cases[] = {
      {"crash.dcm", "segmentation fault"},     {"abort.dcm", "an abort"},         {"hang.dcm", "without progress"},
      {"allocate.dcm", "failed on this file"}, {"garbage.dcm", "makes no sense"}, {"silent.dcm", "without an answer"},
  };
  const std::string dir = testpaths::scratchDir("ImportIsolationFaults");
  for (const Misbehaviour& c : cases) {
    if (kSanitizerBuild && std::string(c.file) == "allocate.dcm") continue;
    const std::string path = dir + "/" + c.file;
    std::ofstream(path) << "not read by the fake worker";
    ImportIsolation isolation;
    isolation.workerPath = NYRA_FAKE_WORKER;
    isolation.idleSeconds = 1;
    isolation.addressSpace = uint64_t(512) << 20;
    WaitCounter progress;
    ImportOptions options;
    options.progress = &progress;
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Import> import = Import::isolated(path, options, isolation);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(import, nullptr);
    EXPECT_FALSE(import->isValid()) << c.file;
    EXPECT_EQ(import->outcome(), IMPORT_REFUSED) << c.file;
    EXPECT_EQ(import->errorMessage().rfind(path + ": ", 0), 0u) << import->errorMessage();
    EXPECT_NE(import->errorMessage().find(c.reason), std::string::npos) << c.file << ": " << import->errorMessage();
    EXPECT_TRUE(import->getDataStruct()->buffer.empty()) << c.file;
    EXPECT_LT(seconds, 15) << c.file;
    if (std::string(c.file) == "hang.dcm") {
      EXPECT_GE(progress.waits, 5) << "the caller is told to wait";
    }
  }
}

// The user's cancel stops a worker that hangs at once: the worker is killed
// and the import says it was cancelled.
TEST(ImportIsolation, ACancelStopsAHangingWorker) {
  class CancelAfterWaits : public WaitCounter {
   public:
    bool cancelled() const override { return waits >= 3; }
  } progress;
  const std::string path = testpaths::scratchDir("ImportIsolationCancel") + "/hang.dcm";
  std::ofstream(path) << "not read by the fake worker";
  ImportIsolation isolation;
  isolation.workerPath = NYRA_FAKE_WORKER;
  isolation.idleSeconds = 60;
  ImportOptions options;
  options.progress = &progress;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<Import> import = Import::isolated(path, options, isolation);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(import->isValid());
  EXPECT_NE(import->errorMessage().find("cancelled"), std::string::npos) << import->errorMessage();
  EXPECT_EQ(progress.waits, 3);
  EXPECT_LT(seconds, 10.0);
}

TEST(ImportIsolation, TheWorkerGivesTheVolumeOfTheImportInProcess) {
  dicomfixture::Anatomy a = dicomfixture::makeGradient(5, 6, 7, 1.0, 1.25, 1.5, 3000);
  const std::string dir = testpaths::scratchDir("ImportIsolationSame");
  dicomfixture::Layout directory = dicomfixture::axialLayout();
  directory.shuffleNames = true;
  dicomfixture::Layout enhanced;
  enhanced.format = dicomfixture::Format::EnhancedMultiFrame;
  enhanced.writeRescale = true;
  enhanced.slope = 2;
  enhanced.intercept = -3;
  ASSERT_TRUE(dicomfixture::writeSeries(a, directory, dir + "/series"));
  ASSERT_TRUE(dicomfixture::writeSeries(a, enhanced, dir + "/volume.dcm"));
  for (const std::string& path : {dir + "/series", dir + "/volume.dcm"}) {
    Import local(path);
    ASSERT_TRUE(local.isValid()) << local.errorMessage();
    WaitCounter progress;
    ImportOptions options;
    options.progress = &progress;
    std::unique_ptr<Import> remote = Import::isolated(path, options, realWorker());
    ASSERT_TRUE(remote->isValid()) << remote->errorMessage();
    const _DCMDataStruct& l = *local.getDataStruct();
    const _DCMDataStruct& r = *remote->getDataStruct();
    EXPECT_EQ(r.width, l.width);
    EXPECT_EQ(r.height, l.height);
    EXPECT_EQ(r.depth, l.depth);
    EXPECT_EQ(r.dx, l.dx);
    EXPECT_EQ(r.dy, l.dy);
    EXPECT_EQ(r.dz, l.dz);
    EXPECT_EQ(r.slope, l.slope);
    EXPECT_EQ(r.intercept, l.intercept);
    EXPECT_EQ(r.dataType, l.dataType);
    EXPECT_EQ(r.bitsStored, l.bitsStored);
    EXPECT_EQ(r.numberOfSlices, l.numberOfSlices);
    EXPECT_EQ(r.serieUID, l.serieUID);
    EXPECT_EQ(r.patientName, l.patientName);
    EXPECT_EQ(std::memcmp(r.sliceDirection, l.sliceDirection, sizeof r.sliceDirection), 0);
    EXPECT_TRUE(r.buffer == l.buffer) << path;
    EXPECT_EQ(r.controlVolume.size(), l.controlVolume.size());
    EXPECT_GE(progress.begins, 1);
    EXPECT_EQ(progress.begins, progress.ends);
  }
}

// The unit of the values comes with the volume, from the worker as from the
// import in the program's own process; no unit rather than a wrong one.
TEST(ImportIsolation, TheUnitOfTheValuesComesWithTheVolume) {
  struct Case {
    const char* name;
    dicomfixture::Format format;
    bool writeRescale;
    double slope, intercept;
    std::string rescaleType, units;
    std::string unit;  // expected
  };
  using dicomfixture::Format;
  const Case cases[] = {
      {"enhanced, HU in the functional groups", Format::EnhancedMultiFrame, true, 2, -10, "HU", "", "HU"},
      {"enhanced, unspecified type, PET units", Format::EnhancedMultiFrame, true, 1, 0, "", "BQML", "BQML"},
      {"enhanced, unspecified type", Format::EnhancedMultiFrame, true, 1, 0, "", "", ""},
      {"directory, HU with an identity rescale", Format::Directory, true, 1, 0, "HU", "", "HU"},
      {"directory, no unit written", Format::Directory, false, 1, 0, "", "", ""},
      {"directory, PET units, no rescale", Format::Directory, false, 1, 0, "", "BQML", "BQML"},
      {"directory, HU of a top-level rescale not applied", Format::Directory, true, 1, -1024, "HU", "", ""},
      {"directory, PET units of a top-level rescale not applied", Format::Directory, true, 0.5, 0, "", "BQML", ""},
      {"multi-frame, padded HU", Format::MultiFrame, true, 1, 0, " HU", "", "HU"},
      {"directory, 17 characters", Format::Directory, false, 1, 0, "", "ABCDEFGHIJKLMNOPQ", ""},
      {"directory, control character", Format::Directory, false, 1, 0, "", "B\x01Q", ""},
  };
  const dicomfixture::Anatomy a = dicomfixture::makeGradient(4, 5, 6, 1.0, 1.0, 1.0, 2000);
  const std::string dir = testpaths::scratchDir("ImportIsolationUnit");
  int n = 0;
  for (const Case& c : cases) {
    dicomfixture::Layout l = dicomfixture::axialLayout();
    l.format = c.format;
    l.writeRescale = c.writeRescale;
    l.slope = c.slope;
    l.intercept = c.intercept;
    l.rescaleType = c.rescaleType;
    l.units = c.units;
    const std::string path = dir + "/case" + std::to_string(n++) + (c.format == Format::Directory ? "" : ".dcm");
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, path)) << c.name;
    Import local(path);
    ASSERT_TRUE(local.isValid()) << c.name << ": " << local.errorMessage();
    EXPECT_EQ(local.getDataStruct()->valueUnit, c.unit) << c.name;
    std::unique_ptr<Import> remote = Import::isolated(path, ImportOptions(), realWorker());
    ASSERT_TRUE(remote->isValid()) << c.name << ": " << remote->errorMessage();
    EXPECT_EQ(remote->getDataStruct()->valueUnit, c.unit) << c.name;
  }
}

// The inputs that once crashed the DICOM library in the fuzzer end normally
// in the worker too: refused with a reason, or imported.
TEST(ImportIsolation, FoundCrashesEndNormallyInTheWorker) {
  const std::string folder = std::string(NYRA_FUZZ_DIR) + "/regressions/dicom_file";
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    ImportOptions options;
    options.fileChecks = true;
    std::unique_ptr<Import> import = Import::isolated(e.path().string(), options, realWorker());
    if (!import->isValid()) {
      EXPECT_FALSE(import->errorMessage().empty()) << e.path();
      EXPECT_EQ(import->errorMessage().find("failed on this file"), std::string::npos) << import->errorMessage();
      EXPECT_EQ(import->errorMessage().find("without an answer"), std::string::npos) << import->errorMessage();
    }
    ++n;
  }
  EXPECT_GE(n, 1);
}

TEST(ImportIsolation, AMissingWorkerIsReported) {
  ImportIsolation isolation;
  isolation.workerPath = testpaths::outputDir() + "/no-such-worker";
  std::unique_ptr<Import> import = Import::isolated("/tmp/some.dcm", ImportOptions(), isolation);
  EXPECT_FALSE(import->isValid());
  EXPECT_NE(import->errorMessage().find("nyra-import-worker is missing"), std::string::npos) << import->errorMessage();
}

}  // namespace

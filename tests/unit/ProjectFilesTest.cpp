// Project files: round trip, the header's reading rules, refusal of
// inconsistent projects, and saves that never destroy the previous project.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestPaths.h"
#include "VolumeBuilder.h"
#include "data/DCMDataStruct.h"
#include "data/Enhance.h"
#include "project/Checksum.h"
#include "project/ProjectFiles.h"

namespace {

namespace fs = std::filesystem;

_DCMDataStruct makeVolume(DataType type, int w, int h, int d) {
  return testdata::VolumeBuilder(w, h, d)
      .names("Doe^Jane", "T1 3D: sagittal, 1 mm", "1.2.3.4.5")
      .spacing(0.9375f, 1.2f, 1.0f / 3.0f)
      .rescale(1.5f, -1024.0f)
      .type(type)
      .bits(16, 12, 11)
      .bytes([](std::size_t i) { return static_cast<uint8_t>(i * 31 + 7); })
      .tags([](std::size_t i) { return static_cast<uint8_t>(i % 3); })
      .build();
}

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

TEST(ProjectFiles, RoundTripRestoresEveryStoredField) {
  const std::string dir = testpaths::scratchDir("ProjectRoundTrip");
  const _DCMDataStruct v = makeVolume(DATA_16BIT, 7, 5, 3);
  std::string error;
  ASSERT_TRUE(Project_write(dir + "/head", v, 42, &error)) << error;
  // The thirteen fields, then the list of side files with their sizes and checksums.
  char list[128];
  std::snprintf(list, sizeof list, "SideFile:raw 210 crc32c %08x\nSideFile:ctr 420 crc32c %08x\n",
                Checksum_crc32c(0, v.buffer.data(), 210), Checksum_crc32c(0, v.controlVolume.data(), 420));
  EXPECT_EQ(readFile(dir + "/head.dat"),
            "PatientName:Doe^Jane\nSerieDescription:T1 3D: sagittal, 1 mm\nSerieUID:1.2.3.4.5\nDim:7 5 3\n"
            "Space:0.9375 1.2 0.333333\nIntercept:-1024\nSlope:1.5\nBitsAllocated:16\nBitsStored:12\nHighBit:11\n"
            "BufferLength:210\nDataType:1\nNoiseThreshold:42\n" +
                std::string(list));
  _DCMDataStruct r;
  r.origin[0] = 5.0f;  // not in the header: kept
  r.histogram.assign(10, 1.0f);
  int noise = -1;
  ASSERT_TRUE(Project_read(dir + "/head", &r, &noise, &error)) << error;
  EXPECT_EQ(noise, 42);
  EXPECT_EQ(r.patientName, v.patientName);
  EXPECT_EQ(r.serieDescription, v.serieDescription);
  EXPECT_EQ(r.serieUID, v.serieUID);
  EXPECT_EQ(r.width, 7);
  EXPECT_EQ(r.height, 5);
  EXPECT_EQ(r.depth, 3);
  EXPECT_FLOAT_EQ(r.dx, 0.9375f);
  EXPECT_FLOAT_EQ(r.dy, 1.2f);
  EXPECT_FLOAT_EQ(r.dz, 0.333333f);  // six significant digits
  EXPECT_FLOAT_EQ(r.intercept, -1024.0f);
  EXPECT_FLOAT_EQ(r.slope, 1.5f);
  EXPECT_EQ(r.bitsAllocated, 16);
  EXPECT_EQ(r.bitsStored, 12);
  EXPECT_EQ(r.highBit, 11);
  EXPECT_EQ(r.dataType, DATA_16BIT);
  EXPECT_EQ(r.buffer, v.buffer);
  EXPECT_EQ(r.controlVolume, v.controlVolume);
  EXPECT_TRUE(r.histogram.empty());
  EXPECT_FLOAT_EQ(r.origin[0], 5.0f);
  // Saving what was read gives the same bytes.
  ASSERT_TRUE(Project_write(dir + "/again", r, noise, &error)) << error;
  for (const char* ext : {".dat", ".raw", ".ctr"})
    EXPECT_EQ(readFile(dir + "/again" + ext), readFile(dir + "/head" + ext)) << ext;
  // No temporaries are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 6);
}

TEST(ProjectFiles, SideFileSizesFollowTheDataType) {
  const std::string dir = testpaths::scratchDir("ProjectSizes");
  std::string error;
  const _DCMDataStruct big = makeVolume(DATA_16BIT, 256, 256, 100);
  ASSERT_TRUE(Project_write(dir + "/a", big, 0, &error)) << error;
  EXPECT_EQ(fs::file_size(dir + "/a.raw"), 13107200u);
  EXPECT_EQ(fs::file_size(dir + "/a.ctr"), 26214400u);
  const _DCMDataStruct v32 = makeVolume(DATA_32BIT, 4, 3, 2);
  ASSERT_TRUE(Project_write(dir + "/b", v32, 0, &error)) << error;
  EXPECT_EQ(fs::file_size(dir + "/b.raw"), 96u);
  EXPECT_FALSE(fs::exists(dir + "/b.ctr"));
  _DCMDataStruct r;
  ASSERT_TRUE(Project_read(dir + "/b", &r, nullptr, &error)) << error;  // no .ctr read
  EXPECT_EQ(r.buffer, v32.buffer);
  EXPECT_TRUE(r.controlVolume.empty());
}

TEST(ProjectFiles, HeaderReadingRules) {
  const std::string dir = testpaths::scratchDir("ProjectHeader");
  writeFile(dir + "/h.dat",
            "Comment without key\nDataType:1\nUnknown:5\nDim:4 3\nSerieDescription:a: b  c\nSpace:1.5 2 2.5 9\n"
            "Dim:4 3 2 99\nNoiseThreshold:17 extra\nBufferLength:48\ndim:1 1 1\n");
  _DCMDataStruct r;
  r.patientName = "kept";
  ProjectHeader keys;
  std::string error;
  ASSERT_TRUE(readTextData(&r, dir + "/h.dat", &keys, &error)) << error;
  EXPECT_EQ(r.patientName, "kept");
  EXPECT_EQ(r.serieDescription, "a: b  c");
  EXPECT_EQ(r.width, 4);
  EXPECT_EQ(r.height, 3);
  EXPECT_EQ(r.depth, 2);  // the later Dim line wins; lower-case key ignored
  EXPECT_FLOAT_EQ(r.dz, 2.5f);
  EXPECT_EQ(keys.noiseThreshold, 17);
  EXPECT_TRUE(Project_checkHeader(r, keys, "h.dat", &error)) << error;

  writeFile(dir + "/empty.dat", "");
  _DCMDataStruct e;
  ProjectHeader none;
  EXPECT_TRUE(readTextData(&e, dir + "/empty.dat", &none, &error));
  EXPECT_EQ(e.width, 0);
  EXPECT_FALSE(readTextData(&e, dir + "/missing.dat", &none, &error));
  EXPECT_NE(error.find("missing.dat"), std::string::npos);
}

struct Refusal {
  const char* name;
  const char* header;  // replaces the header when not null
  long rawDelta, ctrDelta;
  bool removeCtr;
  const char* expect;  // part of the message
};

TEST(ProjectFiles, InconsistentProjectsAreRefusedBeforeAllocation) {
  const Refusal cases[] = {
      {"raw one byte short", nullptr, -1, 0, false, ".raw"},
      {"raw one byte long", nullptr, 1, 0, false, ".raw"},
      {"ctr one byte short", nullptr, 0, -1, false, ".ctr"},
      {"ctr one byte long", nullptr, 0, 1, false, ".ctr"},
      {"ctr missing", nullptr, 0, 0, true, ".ctr"},
      {"dim product disagrees", "Dim:4 3 3\nBufferLength:48\nDataType:1\n", 0, 0, false, "BufferLength"},
      {"unknown data type", "Dim:4 3 2\nBufferLength:48\nDataType:9\n", 0, 0, false, "DataType"},
      {"unknown data type 5", "Dim:4 3 2\nBufferLength:24\nDataType:5\n", 0, 0, false, "DataType"},
      {"negative dimension", "Dim:-4 3 2\nBufferLength:48\nDataType:1\n", 0, 0, false, "outside"},
      {"huge dimensions", "Dim:100000 100000 100000\nBufferLength:48\nDataType:1\n", 0, 0, false, "outside"},
      {"overflowing dimensions", "Dim:4096 4096 4096\nBufferLength:0\nDataType:3\n", 0, 0, false, "BufferLength"},
      {"empty header", "", 0, 0, false, "incomplete"},
      {"header without buffer length", "Dim:4 3 2\nDataType:1\n", 0, 0, false, "incomplete"},
  };
  const std::string dir = testpaths::scratchDir("ProjectRefusal");
  const _DCMDataStruct v = makeVolume(DATA_16BIT, 4, 3, 2);
  int n = 0;
  for (const Refusal& c : cases) {
    const std::string base = dir + "/p" + std::to_string(n++);
    std::string error;
    ASSERT_TRUE(Project_write(base, v, 3, &error)) << error;
    if (c.header) writeFile(base + ".dat", c.header);
    if (c.rawDelta) fs::resize_file(base + ".raw", fs::file_size(base + ".raw") + c.rawDelta);
    if (c.ctrDelta) fs::resize_file(base + ".ctr", fs::file_size(base + ".ctr") + c.ctrDelta);
    if (c.removeCtr) fs::remove(base + ".ctr");
    _DCMDataStruct r = makeVolume(DATA_8BIT, 2, 2, 2);
    const _DCMDataStruct before = r;
    int noise = 77;
    EXPECT_FALSE(Project_read(base, &r, &noise, &error)) << c.name;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(base), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(r.buffer, before.buffer) << c.name;
    EXPECT_EQ(r.width, 2) << c.name;
    EXPECT_EQ(noise, 77) << c.name;
  }
}

// A save that fails part way (here: the file-size limit of a child process
// is hit while writing the voxels) reports the failure and leaves the
// previous project as it was.
TEST(ProjectFiles, InterruptedSaveKeepsThePreviousProject) {
  const std::string dir = testpaths::scratchDir("ProjectInterrupted");
  const std::string base = dir + "/head";
  const _DCMDataStruct old = makeVolume(DATA_8BIT, 8, 8, 8);
  std::string error;
  ASSERT_TRUE(Project_write(base, old, 5, &error)) << error;
  const std::string dat = readFile(base + ".dat"), raw = readFile(base + ".raw"), ctr = readFile(base + ".ctr");

  const _DCMDataStruct bigger = makeVolume(DATA_16BIT, 64, 64, 64);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string message;
    const bool written = Project_write(base, bigger, 9, &message);
    // Exit 0 only when the failure was reported with the file's name.
    _exit(!written && message.find(base) != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(readFile(base + ".dat"), dat);
  EXPECT_EQ(readFile(base + ".raw"), raw);
  EXPECT_EQ(readFile(base + ".ctr"), ctr);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);  // no temporaries
  _DCMDataStruct r;
  int noise = 0;
  ASSERT_TRUE(Project_read(base, &r, &noise, &error)) << error;
  EXPECT_EQ(r.buffer, old.buffer);
  EXPECT_EQ(noise, 5);
}

// The header is renamed into place last. When that rename fails (here the
// header's name is taken by a non-empty folder), the .raw and .ctr already
// renamed are put back: the previous files where there were some, nothing
// where there were none. No temporaries or backups are left behind.
TEST(ProjectFiles, FailedHeaderRenamePutsThePreviousFilesBack) {
  struct Case {
    const char* name;
    bool previousFiles;
  };
  for (const Case& c : {Case{"previous raw and ctr", true}, Case{"no previous files", false}}) {
    SCOPED_TRACE(c.name);
    const std::string dir = testpaths::scratchDir(std::string("ProjectRenameFails") + (c.previousFiles ? "A" : "B"));
    const std::string base = dir + "/head";
    fs::create_directory(base + ".dat");
    writeFile(base + ".dat/keep", "x");
    const std::string oldRaw = "old voxels", oldCtr = "old tags";
    if (c.previousFiles) {
      writeFile(base + ".raw", oldRaw);
      writeFile(base + ".ctr", oldCtr);
    }
    const _DCMDataStruct v = makeVolume(DATA_8BIT, 4, 4, 4);
    std::string error;
    EXPECT_FALSE(Project_write(base, v, 3, &error));
    EXPECT_NE(error.find(base + ".dat"), std::string::npos) << error;
    EXPECT_EQ(error.find("could not be fully restored"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(base + ".dat"));
    EXPECT_EQ(readFile(base + ".dat/keep"), "x");
    if (c.previousFiles) {
      EXPECT_EQ(readFile(base + ".raw"), oldRaw);
      EXPECT_EQ(readFile(base + ".ctr"), oldCtr);
    } else {
      EXPECT_FALSE(fs::exists(base + ".raw"));
      EXPECT_FALSE(fs::exists(base + ".ctr"));
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = c.previousFiles
                                                  ? std::vector<std::string>{"head.ctr", "head.dat", "head.raw"}
                                                  : std::vector<std::string>{"head.dat"};
    EXPECT_EQ(names, expected);
  }
}

// Saving over a project replaces all three files and leaves no backups.
TEST(ProjectFiles, SavingOverAProjectReplacesItsFiles) {
  const std::string dir = testpaths::scratchDir("ProjectOverwrite");
  const std::string base = dir + "/head";
  std::string error;
  ASSERT_TRUE(Project_write(base, makeVolume(DATA_16BIT, 6, 6, 6), 1, &error)) << error;
  const _DCMDataStruct second = makeVolume(DATA_8BIT, 3, 2, 2);
  ASSERT_TRUE(Project_write(base, second, 2, &error)) << error;
  EXPECT_EQ(readFile(base + ".raw"), std::string(second.buffer.begin(), second.buffer.end()));
  EXPECT_EQ(readFile(base + ".ctr"), std::string(second.controlVolume.begin(), second.controlVolume.end()));
  EXPECT_NE(readFile(base + ".dat").find("NoiseThreshold:2\n"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// The marks of measurements and of the sphere are shown, never stored: the
// tag file holds TAG_NONE in their place, every other byte as it is, and the
// record keeps its marks. Writes that take only part of what they are given
// (an odd number of bytes at a time) must not shift the filtering.
TEST(ProjectFiles, MarksAreLeftOutOfTheTagFileAndKeptInTheRecord) {
  class ShortWrites : public ProjectFileCalls {
   public:
    long write(int fd, const void* data, std::size_t size) override {
      return ProjectFileCalls::write(fd, data, std::min<std::size_t>(size, 1001));
    }
  };
  const std::string dir = testpaths::scratchDir("ProjectMarks");
  const std::string base = dir + "/head";
  _DCMDataStruct r = makeVolume(DATA_16BIT, 9, 11, 13);
  const uint8_t marks[] = {3, 4, 5, 7};  // point of reference, point of interest, line, sphere
  for (std::size_t v = 0; v * 4 < r.controlVolume.size(); v += 5) r.controlVolume[4 * v] = marks[(v / 5) % 4];
  for (std::size_t v = 2; v * 4 < r.controlVolume.size(); v += 7) r.controlVolume[4 * v + 1] = 5;  // a layer value
  const LargeBytes before = r.controlVolume;
  LargeBytes expected = before;
  for (std::size_t i = 0; i < expected.size(); i += 4)
    if (expected[i] >= 3 && expected[i] != 6) expected[i] = 0;
  ShortWrites calls;
  Project_setFileCalls(&calls);
  std::string error;
  const bool written = Project_write(base, r, 0, &error);
  Project_setFileCalls(nullptr);
  ASSERT_TRUE(written) << error;
  EXPECT_TRUE(r.controlVolume == before);
  EXPECT_EQ(readFile(base + ".ctr"), std::string(expected.begin(), expected.end()));
  EXPECT_EQ(readFile(base + ".raw"), std::string(r.buffer.begin(), r.buffer.end()));
  _DCMDataStruct opened;
  ASSERT_TRUE(Project_read(base, &opened, nullptr, &error)) << error;  // the listed checksum is of what was written
  EXPECT_TRUE(opened.controlVolume == expected);
}

// Whether files in `dir` can hold holes (a file grown by ftruncate takes no
// blocks).
bool holesSupported(const std::string& dir) {
  const std::string probe = dir + "/hole-probe";
  const int fd = ::open(probe.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) return false;
  struct stat st;
  const bool holes = ::ftruncate(fd, 1 << 20) == 0 && ::fstat(fd, &st) == 0 && st.st_blocks == 0;
  ::close(fd);
  ::unlink(probe.c_str());
  return holes;
}

// The tag file is written without its blocks of zeros (a sparse file): it
// reads back byte for byte as the tags were, its listed checksum matches,
// and, where the file system has holes, it takes the space of its tags only.
// Partial writes must not shift what is written where.
TEST(ProjectFiles, TagFileIsWrittenSparseAndReadsBackTheSame) {
  class ShortWrites : public ProjectFileCalls {
   public:
    long write(int fd, const void* data, std::size_t size) override {
      return ProjectFileCalls::write(fd, data, std::min<std::size_t>(size, 5001));
    }
  };
  const std::string dir = testpaths::scratchDir("ProjectSparseTags");
  const bool holes = holesSupported(dir);
  struct Case {
    const char* name;
    std::vector<std::size_t> painted;  // voxels tagged as painted
    std::vector<std::size_t> marked;   // voxels holding a mark (not stored)
    bool shortWrites;
    bool sparse;  // most of the file is holes
  };
  const std::size_t voxels = 64 * 64 * 64;
  const Case cases[] = {
      {"no tags", {}, {}, false, true},
      {"a few tags, zeros at the end", {5000, 5001, 90000}, {}, false, true},
      {"a tag in the last voxel", {1, voxels - 1}, {}, true, true},
      {"only marks", {}, {7, 70000, voxels - 2}, false, true},
      {"tags in every block", {}, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _DCMDataStruct r = makeVolume(DATA_16BIT, 64, 64, 64);
    std::fill(r.controlVolume.begin(), r.controlVolume.end(), uint8_t(0));
    for (std::size_t v : c.painted) r.controlVolume[4 * v] = 2;
    for (std::size_t v : c.marked) r.controlVolume[4 * v] = 4;
    if (!c.sparse)
      for (std::size_t i = 1; i < r.controlVolume.size(); i += 1024) r.controlVolume[i] = 3;  // layer values
    LargeBytes expected = r.controlVolume;
    for (std::size_t v : c.marked) expected[4 * v] = 0;
    const std::string base = dir + "/head";
    ShortWrites calls;
    if (c.shortWrites) Project_setFileCalls(&calls);
    std::string error;
    const bool written = Project_write(base, r, 0, &error);
    Project_setFileCalls(nullptr);
    ASSERT_TRUE(written) << error;
    const std::string file = readFile(base + ".ctr");
    ASSERT_EQ(file.size(), expected.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin()));
    _DCMDataStruct opened;
    ASSERT_TRUE(Project_read(base, &opened, nullptr, &error)) << error;
    EXPECT_TRUE(opened.controlVolume == expected);
    struct stat st;
    ASSERT_EQ(::stat((base + ".ctr").c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), uint64_t(expected.size()));
    if (holes) {
      const uint64_t used = uint64_t(st.st_blocks) * 512;
      if (c.sparse)
        EXPECT_LT(used, expected.size() / 8) << used << " bytes on disk";
      else
        EXPECT_GE(used, expected.size()) << used << " bytes on disk";
    }
  }
}

TEST(ProjectFiles, DisplayWarningNamesTheSampleKind) {
  struct Case {
    DataType type;
    const char* expected;
  };
  for (const Case& c : {Case{DATA_8BIT, ""}, Case{DATA_16BIT, ""},
                        Case{DATA_32BIT,
                             "The project /p/a.dat holds 32-bit integer samples. It was opened but cannot "
                             "be displayed."},
                        Case{DATA_FLOAT,
                             "The project /p/a.dat holds floating-point samples. It was opened but cannot "
                             "be displayed."},
                        Case{DATA_DOUBLE,
                             "The project /p/a.dat holds 64-bit floating-point samples. It was opened "
                             "but cannot be displayed."}}) {
    _DCMDataStruct r;
    r.dataType = c.type;
    EXPECT_EQ(Project_displayWarning(r, "/p/a.dat"), c.expected) << DataType_name(c.type);
  }
}

TEST(ProjectFiles, SaveIntoAMissingFolderFails) {
  const std::string dir = testpaths::scratchDir("ProjectNoFolder");
  const _DCMDataStruct v = makeVolume(DATA_8BIT, 2, 2, 2);
  std::string error;
  EXPECT_FALSE(Project_write(dir + "/absent/head", v, 0, &error));
  EXPECT_NE(error.find("absent"), std::string::npos);
}

// A project written before headers listed their side files (committed as
// that version wrote it) opens with every field; saved again, it gains the
// list and keeps its data byte for byte.
TEST(ProjectFiles, ProjectsOfEarlierVersionsStillOpen) {
  const std::string fixture = testpaths::dataDir() + "/project/legacy";
  ASSERT_EQ(readFile(fixture + ".dat").find("SideFile"), std::string::npos);
  _DCMDataStruct r;
  int noise = 0;
  std::string error;
  ASSERT_TRUE(Project_read(fixture, &r, &noise, &error)) << error;
  EXPECT_EQ(r.patientName, "Legacy^Project");
  EXPECT_EQ(r.serieDescription, "T1: written before side-file lists");
  EXPECT_EQ(r.width * r.height * r.depth, 60);
  EXPECT_FLOAT_EQ(r.dz, 1.25f);
  EXPECT_EQ(r.dataType, DATA_16BIT);
  EXPECT_EQ(noise, 123);
  EXPECT_EQ(r.buffer[2 * 59] | r.buffer[2 * 59 + 1] << 8, 59 * 61);
  EXPECT_EQ(r.controlVolume[4 * 7], 1);  // erased
  EXPECT_EQ(r.controlVolume[4 * 59 + 1], 3);

  const std::string dir = testpaths::scratchDir("ProjectLegacy");
  ASSERT_TRUE(Project_write(dir + "/again", r, noise, &error)) << error;
  EXPECT_EQ(readFile(dir + "/again.raw"), readFile(fixture + ".raw"));
  EXPECT_EQ(readFile(dir + "/again.ctr"), readFile(fixture + ".ctr"));
  const std::string header = readFile(dir + "/again.dat");
  EXPECT_EQ(header.substr(0, header.find("SideFile:")), readFile(fixture + ".dat"));
}

// Header fields that would place the volume nowhere, and side-file lists
// that do not fit the header, are refused with a message naming the header.
TEST(ProjectFiles, HeaderValidation) {
  struct Case {
    const char* name;
    const char* replace;  // a line of the written header ...
    const char* with;     // ... and what takes its place ("" drops it)
    const char* expect;   // part of the message; empty when the project opens
  };
  const Case cases[] = {
      {"spacing zero", "Space:0.5 0.75 2", "Space:0 0.75 2", "spacing 0 x 0.75 x 2 mm is outside"},
      {"spacing negative", "Space:0.5 0.75 2", "Space:0.5 -0.75 2", "spacing"},
      {"spacing not a number", "Space:0.5 0.75 2", "Space:0.5 0.75 nan", "spacing"},
      {"spacing infinite", "Space:0.5 0.75 2", "Space:inf 0.75 2", "spacing"},
      {"spacing beyond float", "Space:0.5 0.75 2", "Space:1e39 0.75 2", "spacing inf x 0.75 x 2 mm"},
      {"spacing beyond double", "Space:0.5 0.75 2", "Space:0.5 0.75 1e400", "spacing"},
      {"spacing tiny", "Space:0.5 0.75 2", "Space:0.5 1e-39 2", "spacing"},
      {"spacing absurd", "Space:0.5 0.75 2", "Space:0.5 0.75 5000", "spacing"},
      {"spacing short", "Space:0.5 0.75 2", "Space:0.5 0.75", "spacing"},
      {"spacing missing", "Space:0.5 0.75 2\n", "", "spacing"},
      {"spacing at the lower bound", "Space:0.5 0.75 2", "Space:0.001 0.75 2", ""},
      {"spacing at the upper bound", "Space:0.5 0.75 2", "Space:0.5 1000 2", ""},
      {"intercept beyond float", "Intercept:-1024", "Intercept:-1e39", ""},
      {"list line malformed", "SideFile:raw 24 crc32c ", "SideFile:raw 24 crc32 ", "side-file line"},
      {"list size disagrees", "SideFile:raw 24 ", "SideFile:raw 25 ", "with 25 bytes"},
      {"list without raw", "SideFile:raw", "Comment:raw", "does not list the .raw"},
      {"list without ctr", "SideFile:ctr", "Comment:ctr", "does not list the .ctr"},
      {"list names the header", "SideFile:ctr", "SideFile:dat 1 crc32c 00000000\nSideFile:ctr", "lists itself"},
      {"list of an unknown side file that is missing", "SideFile:ctr", "SideFile:seg 3 crc32c 352441c2\nSideFile:ctr",
       ".seg: the file cannot be opened"},
  };
  const std::string dir = testpaths::scratchDir("ProjectHeaderValidation");
  _DCMDataStruct v = makeVolume(DATA_8BIT, 4, 3, 2);
  v.dx = 0.5f;
  v.dy = 0.75f;
  v.dz = 2.0f;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir + "/p" + std::to_string(n++);
    std::string error;
    ASSERT_TRUE(Project_write(base, v, 3, &error)) << error;
    std::string header = readFile(base + ".dat");
    const std::size_t at = header.find(c.replace);
    ASSERT_NE(at, std::string::npos);
    header.replace(at, std::strlen(c.replace), c.with);
    writeFile(base + ".dat", header);
    _DCMDataStruct r;
    const bool opened = Project_read(base, &r, nullptr, &error);
    if (!*c.expect) {
      EXPECT_TRUE(opened) << error;
      EXPECT_EQ(r.buffer, v.buffer);
      continue;
    }
    EXPECT_FALSE(opened);
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    EXPECT_NE(error.find(base), std::string::npos) << error;
    EXPECT_TRUE(r.buffer.empty());
  }
}

// A side file of a kind this version does not keep (added by a later one)
// is checked like the others: the project opens only when it matches.
TEST(ProjectFiles, ListedSideFilesOfOtherKindsAreChecked) {
  const std::string dir = testpaths::scratchDir("ProjectOtherSideFiles");
  const std::string base = dir + "/head";
  const _DCMDataStruct v = makeVolume(DATA_16BIT, 4, 3, 2);
  std::string error;
  ASSERT_TRUE(Project_write(base, v, 0, &error)) << error;
  char line[64];
  std::snprintf(line, sizeof line, "SideFile:seg 5 crc32c %08x\n", Checksum_crc32c(0, "marks", 5));
  writeFile(base + ".dat", readFile(base + ".dat") + line);
  writeFile(base + ".seg", "marks");
  _DCMDataStruct r;
  EXPECT_TRUE(Project_read(base, &r, nullptr, &error)) << error;
  writeFile(base + ".seg", "marcs");
  EXPECT_FALSE(Project_read(base, &r, nullptr, &error));
  EXPECT_NE(error.find(base + ".seg: the file does not hold the data its header records"), std::string::npos) << error;
  // The same for the voxels: one byte changed in place.
  writeFile(base + ".seg", "marks");
  std::string raw = readFile(base + ".raw");
  raw[5] ^= 1;
  writeFile(base + ".raw", raw);
  EXPECT_FALSE(Project_read(base, &r, nullptr, &error));
  EXPECT_NE(error.find(base + ".raw: the file does not hold the data its header records"), std::string::npos) << error;
}

// A record whose header could not be opened again is not saved.
TEST(ProjectFiles, UnstorableVolumesAreNotWritten) {
  struct Case {
    const char* name;
    void (*spoil)(_DCMDataStruct&);
    const char* expect;
  };
  const Case cases[] = {
      {"zero spacing", [](_DCMDataStruct& r) { r.dz = 0.0f; }, "spacing"},
      {"spacing not a number", [](_DCMDataStruct& r) { r.dx = std::nanf(""); }, "spacing"},
      {"unknown data type", [](_DCMDataStruct& r) { r.dataType = DATA_UNKNOWN; }, "DataType"},
      {"no voxels", [](_DCMDataStruct& r) { r.depth = 0; }, "dimensions"},
  };
  const std::string dir = testpaths::scratchDir("ProjectUnstorable");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _DCMDataStruct v = makeVolume(DATA_8BIT, 4, 3, 2);
    c.spoil(v);
    std::string error;
    EXPECT_FALSE(Project_write(dir + "/head", v, 0, &error));
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    EXPECT_NE(error.find("not written"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

// Floating-point projects of earlier versions are mapped onto 16 bits at
// open, as the import maps such samples; the values come back through the
// mapping and, after the enhancement, through the table of the file's values.
TEST(ProjectFiles, FloatingPointProjectsAreMappedOntoSixteenBitsAtOpen) {
  struct Case {
    DataType type;
    float slope, intercept;
  } cases[] = {{DATA_FLOAT, 1.0f, 0.0f}, {DATA_DOUBLE, 1.0f, 0.0f}, {DATA_FLOAT, 2.0f, -100.0f}};
  const std::string dir = testpaths::scratchDir("ProjectWideMapped");
  // Values below zero, fractions, and a bright block.
  auto value = [](int x, int y, int z) { return z >= 2 && x >= 2 ? 1500.25 : -0.5 * (x + y + z); };
  int n = 0;
  for (const Case& c : cases) {
    const std::string what = std::string(DataType_name(c.type)) + " slope " + std::to_string(c.slope);
    const _DCMDataStruct wide =
        testdata::VolumeBuilder(5, 4, 4).type(c.type).rescale(c.slope, c.intercept).values(value).build();
    const std::string base = dir + "/p" + std::to_string(n++);
    std::string error;
    ASSERT_TRUE(Project_write(base, wide, 0, &error)) << error;
    _DCMDataStruct r;
    ASSERT_TRUE(Project_read(base, &r, nullptr, &error)) << error;
    ASSERT_EQ(r.dataType, c.type) << what;
    ASSERT_TRUE(Project_mapWideSamples(&r)) << what;
    EXPECT_EQ(r.dataType, DATA_16BIT) << what;
    EXPECT_EQ(r.bufferLength, 5 * 4 * 4 * 2) << what;
    EXPECT_EQ(r.controlVolume.size(), static_cast<std::size_t>(5 * 4 * 4 * 4)) << what;
    EXPECT_TRUE(DataType_isDisplayable(r.dataType));
    EXPECT_TRUE(Project_displayWarning(r, base + ".dat").empty());
    const uint16_t* samples = reinterpret_cast<const uint16_t*>(r.buffer.data());
    double low = 1e9, high = -1e9;
    for (int z = 0; z < 4; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          const double expected = value(x, y, z) * c.slope + c.intercept;
          const double back = samples[DCMData_voxelIndex(r, x, y, z)] * r.valueScale + r.valueOffset;
          EXPECT_NEAR(back, expected, 0.05) << what << " at " << x << "," << y << "," << z;
          low = std::min(low, expected);
          high = std::max(high, expected);
        }
    // The enhancement an import gets: the table gives the extreme values.
    Enhance enhance(&r);
    ASSERT_EQ(r.fileValues.size(), 65536u) << what;
    const uint16_t* enhanced = reinterpret_cast<const uint16_t*>(r.buffer.data());
    EXPECT_NEAR(DCMData_fileValue(r, enhanced[DCMData_voxelIndex(r, 4, 3, 3)]), high, 0.05) << what;
    EXPECT_NEAR(DCMData_fileValue(r, enhanced[DCMData_voxelIndex(r, 4, 3, 1)]), low, 0.05) << what;
  }
  // 8-, 16- and 32-bit projects are left as they are (32-bit headers do not
  // say whether the samples are signed).
  for (DataType type : {DATA_8BIT, DATA_16BIT, DATA_32BIT}) {
    _DCMDataStruct r = testdata::VolumeBuilder(3, 2, 2).type(type).values(value).build();
    const LargeBytes before = r.buffer;
    EXPECT_FALSE(Project_mapWideSamples(&r)) << DataType_name(type);
    EXPECT_EQ(r.dataType, type);
    EXPECT_TRUE(r.buffer == before);
    EXPECT_TRUE(r.controlVolume.empty());
  }
}

}  // namespace

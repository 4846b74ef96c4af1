// Saves that stop at any point: a save run in a child process that is killed
// at each of its file calls in turn leaves a project that opens as exactly
// the previous one or exactly the new one; what killed saves leave behind is
// collected; a file-size limit is a reported write error. Also the checksum
// the header records.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "TestPaths.h"
#include "VolumeBuilder.h"
#include "project/Checksum.h"
#include "project/ProjectFiles.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Checksum, Crc32cKnownValuesAndBothImplementationsAgree) {
  // Check value of the CRC catalogue and the iSCSI test vectors (RFC 3720, B.4).
  uint8_t zeros[32] = {}, ones[32], up[32], down[32];
  for (int i = 0; i < 32; ++i) {
    ones[i] = 0xFF;
    up[i] = static_cast<uint8_t>(i);
    down[i] = static_cast<uint8_t>(31 - i);
  }
  struct Case {
    const void* data;
    std::size_t size;
    uint32_t expected;
  };
  for (const Case& c : {Case{"123456789", 9, 0xE3069283u}, Case{zeros, 32, 0x8A9136AAu}, Case{ones, 32, 0x62A8AB43u},
                        Case{up, 32, 0x46DD794Eu}, Case{down, 32, 0x113FDB5Cu}, Case{"", 0, 0u}}) {
    EXPECT_EQ(Checksum_crc32c(0, c.data, c.size), c.expected);
    EXPECT_EQ(Checksum_crc32cPortable(0, c.data, c.size), c.expected);
  }
  // Any split into pieces, at any alignment, gives the checksum of the whole
  // (long enough for the blocks the instruction path works in).
  std::vector<uint8_t> bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
  for (std::size_t offset : {0, 1, 3, 7}) {
    const uint8_t* p = bytes.data() + offset;
    const std::size_t n = bytes.size() - offset;
    const uint32_t whole = Checksum_crc32cPortable(0, p, n);
    EXPECT_EQ(Checksum_crc32c(0, p, n), whole);
    for (std::size_t cut : {1, 5, 8, 13, 500, 24576, 60001}) {
      EXPECT_EQ(Checksum_crc32c(Checksum_crc32c(0, p, cut), p + cut, n - cut), whole);
      EXPECT_EQ(Checksum_crc32cPortable(Checksum_crc32c(0, p, cut), p + cut, n - cut), whole);
    }
  }
}

_DCMDataStruct makeVolume(DataType type, int w, int h, int d, int seed) {
  const std::string n = std::to_string(seed);
  return testdata::VolumeBuilder(w, h, d)
      .names("Patient " + n, "Series " + n, "1.2." + n)
      .spacing(0.5f * seed, 1.0f, 1.5f)
      .type(type)
      .bytes([seed](std::size_t i) { return static_cast<uint8_t>(i * 7 + seed * 13); })
      // No mark tags: a save leaves those out.
      .tags([seed](std::size_t i) { return static_cast<uint8_t>((i + seed) % 3); })
      .build();
}

// Everything a project stores, for comparing what an open gives.
struct Stored {
  std::string texts;
  int width = 0, height = 0, depth = 0;
  float dx = 0, dy = 0, dz = 0;
  DataType type = DATA_UNKNOWN;
  int noise = 0;
  std::vector<uint8_t> voxels, tags;
  bool operator==(const Stored& o) const {
    return texts == o.texts && width == o.width && height == o.height && depth == o.depth && dx == o.dx && dy == o.dy &&
           dz == o.dz && type == o.type && noise == o.noise && voxels == o.voxels && tags == o.tags;
  }
};

Stored stored(const _DCMDataStruct& r, int noise) {
  Stored s;
  s.texts = r.patientName + "|" + r.serieDescription + "|" + r.serieUID;
  s.width = r.width;
  s.height = r.height;
  s.depth = r.depth;
  s.dx = r.dx;
  s.dy = r.dy;
  s.dz = r.dz;
  s.type = r.dataType;
  s.noise = noise;
  s.voxels.assign(r.buffer.begin(), r.buffer.begin() + r.bufferLength);
  s.tags.assign(r.controlVolume.begin(), r.controlVolume.begin() + Project_controlFileSize(r));
  return s;
}

// File calls that end the process (as a kill would) at call number `stopAt`;
// with `halfway`, a write call first writes half of its bytes.
class StopAtCall : public ProjectFileCalls {
 public:
  StopAtCall(int stopAt, bool halfway) : stopAt(stopAt), halfway(halfway) {}
  int open(const char* path, int flags, unsigned mode) override {
    step();
    return ProjectFileCalls::open(path, flags, mode);
  }
  long read(int fd, void* data, std::size_t size) override {
    step();
    return ProjectFileCalls::read(fd, data, size);
  }
  long write(int fd, const void* data, std::size_t size) override {
    if (++calls == stopAt) {
      if (halfway && size > 1) ProjectFileCalls::write(fd, data, size / 2);
      ::raise(SIGKILL);
    }
    return ProjectFileCalls::write(fd, data, size);
  }
  int fsync(int fd) override {
    step();
    return ProjectFileCalls::fsync(fd);
  }
  int close(int fd) override {
    step();
    return ProjectFileCalls::close(fd);
  }
  int rename(const char* from, const char* to) override {
    step();
    return ProjectFileCalls::rename(from, to);
  }
  int unlink(const char* path) override {
    step();
    return ProjectFileCalls::unlink(path);
  }

 private:
  void step() {
    if (++calls == stopAt) ::raise(SIGKILL);
  }
  int calls = 0;
  int stopAt;
  bool halfway;
};

// Runs `work` in a child process whose project file calls stop at call
// `stopAt` (0: never). True when the child was killed there, false when it
// ran to its end (with exit status 0 when `work` returned true).
bool runStopped(int stopAt, bool halfway, const std::function<bool()>& work, bool* workSucceeded = nullptr) {
  const pid_t pid = fork();
  if (pid == 0) {
    StopAtCall calls(stopAt, halfway);
    if (stopAt) Project_setFileCalls(&calls);
    const bool ok = work();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return true;
  }
  EXPECT_TRUE(WIFEXITED(status));
  if (workSucceeded) *workSucceeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return false;
}

enum class Previous { NONE, CURRENT, EARLIER_VERSION };

struct Scenario {
  const char* name;
  Previous previous;
  DataType oldType;
  int oldSize;
  DataType newType;
  int newSize;
  bool stopOpens;  // also stop the open that follows at each of its calls
};

// Writes the previous project of a scenario (an earlier version's header
// has no side-file list).
void writePrevious(const Scenario& s, const std::string& base, const _DCMDataStruct& old) {
  if (s.previous == Previous::NONE) return;
  std::string error;
  ASSERT_TRUE(Project_write(base, old, 11, &error)) << error;
  if (s.previous == Previous::EARLIER_VERSION) {
    const std::string header = readFile(base + ".dat");
    writeFile(base + ".dat", header.substr(0, header.find("SideFile:")));
  }
}

// What an open of the project gives: the stored data, or nothing.
bool openStored(const std::string& base, Stored* out, std::string* error) {
  _DCMDataStruct r;
  int noise = 0;
  if (!Project_read(base, &r, &noise, error)) return false;
  *out = stored(r, noise);
  return true;
}

TEST(ProjectCrash, SaveKilledAtEachFileCallOpensAsOldOrNew) {
  const Scenario scenarios[] = {
      {"same size, other data", Previous::CURRENT, DATA_8BIT, 6, DATA_8BIT, 6, true},
      {"same size over an earlier version's project", Previous::EARLIER_VERSION, DATA_16BIT, 5, DATA_16BIT, 5, true},
      {"larger, other type", Previous::CURRENT, DATA_16BIT, 4, DATA_8BIT, 7, false},
      {"no control volume any more", Previous::CURRENT, DATA_8BIT, 5, DATA_32BIT, 5, false},
      {"no previous project", Previous::NONE, DATA_8BIT, 0, DATA_16BIT, 5, false},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    const _DCMDataStruct old = makeVolume(s.oldType, s.oldSize, s.oldSize - 1, s.oldSize - 2, 1);
    const _DCMDataStruct next = makeVolume(s.newType, s.newSize, s.newSize - 1, s.newSize - 2, 2);
    const Stored oldStored = stored(old, 11), newStored = stored(next, 22);
    ASSERT_FALSE(oldStored == newStored);
    const std::string dir = testpaths::scratchDir("ProjectCrash");
    const std::string base = dir + "/head";
    int asOld = 0, asNew = 0, refused = 0;
    for (bool halfway : {false, true}) {
      bool finished = false;
      for (int k = 1; !finished && k < 200; ++k) {
        SCOPED_TRACE("save stopped at call " + std::to_string(k) + (halfway ? " half way" : ""));
        testpaths::scratchDir("ProjectCrash");
        writePrevious(s, base, old);
        bool saved = false;
        finished = !runStopped(
            k, halfway, [&] { return Project_write(base, next, 22, nullptr); }, &saved);
        if (finished) {
          EXPECT_TRUE(saved);
        }
        // The project as the killed save left it, for the opens to start from.
        std::map<std::string, std::string> left;
        for (const std::string& name : namesIn(dir)) left[name] = readFile(dir + "/" + name);
        auto restore = [&] {
          testpaths::scratchDir("ProjectCrash");
          for (const auto& [name, bytes] : left) writeFile(dir + "/" + name, bytes);
        };

        Stored got;
        std::string error;
        const bool opened = openStored(base, &got, &error);
        if (!opened) {
          // Only a project that never existed may fail to open, and only before the commit.
          EXPECT_EQ(s.previous, Previous::NONE) << error;
          EXPECT_FALSE(fs::exists(base + ".dat")) << error;
          ++refused;
        } else if (got == oldStored) {
          ++asOld;
        } else {
          EXPECT_TRUE(got == newStored) << "opened as a mix of the two saves";
          ++asNew;
        }
        // An open leaves the project in place and nothing else.
        if (opened) {
          std::vector<std::string> expected{"head.dat", "head.raw"};
          if (!got.tags.empty() || (s.previous != Previous::NONE && !oldStored.tags.empty()))
            expected.push_back("head.ctr");
          std::sort(expected.begin(), expected.end());
          EXPECT_EQ(namesIn(dir), expected);
          Stored again;
          EXPECT_TRUE(openStored(base, &again, &error)) << error;
          EXPECT_TRUE(again == got);
        }
        if (!s.stopOpens) continue;
        // An open stopped at each of its own calls (it may be finishing the
        // save) leaves the project to open as the first open did.
        bool openFinished = false;
        for (int j = 1; !openFinished && j < 100; ++j) {
          SCOPED_TRACE("open stopped at call " + std::to_string(j));
          restore();
          openFinished = !runStopped(j, false, [&] {
            Stored ignored;
            std::string e;
            return openStored(base, &ignored, &e);
          });
          Stored after;
          const bool reopened = openStored(base, &after, &error);
          EXPECT_EQ(reopened, opened) << error;
          if (reopened && opened) {
            EXPECT_TRUE(after == got);
          }
        }
        EXPECT_TRUE(openFinished);
      }
      EXPECT_TRUE(finished) << "the save did not end within 200 calls";
    }
    // Both sides of the commit were reached.
    EXPECT_GT(asNew, 0);
    EXPECT_GT(asOld + refused, 0);
    std::printf("%s: %d stops opened as old, %d as new, %d with no project yet\n", s.name, asOld, asNew, refused);
  }
}

// File calls of which call number `failAt` fails with an I/O error.
class FailAtCall : public ProjectFileCalls {
 public:
  explicit FailAtCall(int failAt) : failAt(failAt) {}
  int calls = 0;
  int open(const char* path, int flags, unsigned mode) override {
    return fails() ? -1 : ProjectFileCalls::open(path, flags, mode);
  }
  long read(int fd, void* data, std::size_t size) override {
    return fails() ? -1 : ProjectFileCalls::read(fd, data, size);
  }
  long write(int fd, const void* data, std::size_t size) override {
    return fails() ? -1 : ProjectFileCalls::write(fd, data, size);
  }
  int fsync(int fd) override { return fails() ? -1 : ProjectFileCalls::fsync(fd); }
  int close(int fd) override {
    if (fails()) {
      ProjectFileCalls::close(fd);  // the descriptor is gone all the same
      return -1;
    }
    return ProjectFileCalls::close(fd);
  }
  int rename(const char* from, const char* to) override { return fails() ? -1 : ProjectFileCalls::rename(from, to); }
  int unlink(const char* path) override { return fails() ? -1 : ProjectFileCalls::unlink(path); }

 private:
  bool fails() {
    if (++calls != failAt) return false;
    errno = EIO;
    return true;
  }
  int failAt;
};

// Each file call of a save failing in turn: the save says so (naming the
// file), and the project opens as the previous one, or, when the failure
// came after the commit (which the save reports), as the new one.
TEST(ProjectCrash, SaveFailingAtEachFileCallIsReported) {
  const std::string dir = testpaths::scratchDir("ProjectFailingCalls");
  const std::string base = dir + "/head";
  const _DCMDataStruct old = makeVolume(DATA_8BIT, 6, 5, 4, 1), next = makeVolume(DATA_8BIT, 6, 5, 4, 2);
  const Stored oldStored = stored(old, 11), newStored = stored(next, 22);
  int reported = 0, committedFailures = 0;
  bool finished = false;
  for (int k = 1; !finished && k < 200; ++k) {
    SCOPED_TRACE("call " + std::to_string(k) + " fails");
    testpaths::scratchDir("ProjectFailingCalls");
    std::string error;
    ASSERT_TRUE(Project_write(base, old, 11, &error)) << error;
    FailAtCall calls(k);
    Project_setFileCalls(&calls);
    bool committed = false;
    error.clear();
    const bool saved = Project_write(base, next, 22, &error, &committed);
    Project_setFileCalls(nullptr);
    finished = calls.calls < k;
    if (!saved) {
      ++reported;
      committedFailures += committed;
      EXPECT_NE(error.find(base), std::string::npos) << error;
      if (!committed) {
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"head.ctr", "head.dat", "head.raw"}));
      }
    }
    Stored got;
    ASSERT_TRUE(openStored(base, &got, &error)) << error;
    EXPECT_TRUE(got == (saved || committed ? newStored : oldStored));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"head.ctr", "head.dat", "head.raw"}));
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(reported, 10);
  EXPECT_GT(committedFailures, 0);  // the side files' renames
}

// What killed saves leave beside a project (temporaries of this version,
// temporaries and backups of earlier ones) goes at the next open or save;
// files of running processes, of other projects and of other names stay.
TEST(ProjectCrash, LeftoversOfKilledSavesAreCollected) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string d = std::to_string(dead), live = std::to_string(getppid());
  struct Case {
    const char* name;
    bool earlierVersion;  // the header has no side-file list
    bool viaSave;         // collected by a save instead of an open
  };
  for (const Case& c : {Case{"open", false, false}, Case{"open of an earlier version's project", true, false},
                        Case{"save", false, true}}) {
    SCOPED_TRACE(c.name);
    const std::string dir = testpaths::scratchDir("ProjectLeftovers");
    const std::string base = dir + "/head";
    const _DCMDataStruct v = makeVolume(DATA_8BIT, 4, 3, 2, 1);
    std::string error;
    ASSERT_TRUE(Project_write(base, v, 0, &error)) << error;
    if (c.earlierVersion) {
      const std::string header = readFile(base + ".dat");
      writeFile(base + ".dat", header.substr(0, header.find("SideFile:")));
    }
    const std::vector<std::string> stale = {"head.raw.tmp-" + d + "-1a2b3c4d", "head.ctr.tmp-" + d, "head.dat.tmp-" + d,
                                            "head.dat.tmp-" + d + "-00ff"};
    // Files that must stay: a running process's, other projects', other names.
    const std::vector<std::string> others = {
        "head.raw.tmp-" + live + "-1a2b3c4d", "head2.raw.tmp-" + d, "head.dat.raw.tmp-" + d, "head.raw.tmpx-" + d,
        "head.raw.tmp-" + d + "-xyz",         "head.notes",         "other.raw.bak-" + d};
    for (const std::string& n : stale) writeFile(dir + "/" + n, "stale");
    for (const std::string& n : others) writeFile(dir + "/" + n, "other");
    // A backup of an earlier version that is the file in place (a hard link)
    // is stale; one with other data may be the only copy of that data.
    fs::create_hard_link(base + ".raw", dir + "/head.raw.bak-" + d);
    writeFile(dir + "/head.ctr.bak-" + d, "older tags");

    EXPECT_EQ(Project_leftovers(base).size(), stale.size() + 2);
    if (c.viaSave) {
      ASSERT_TRUE(Project_write(base, v, 0, &error)) << error;
    } else {
      _DCMDataStruct r;
      ASSERT_TRUE(Project_read(base, &r, nullptr, &error)) << error;
      EXPECT_EQ(r.buffer, v.buffer);
    }
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"head.dat", "head.raw", "head.ctr"});
    // After a header with a verified side-file list, older backups are stale too.
    if (c.earlierVersion) expected.push_back("head.ctr.bak-" + d);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir), expected);
  }
}

// A side file that does not match its header is looked for among what
// killed saves left (backups of earlier versions included): one that matches
// is put in place; with none, the project is refused with a message that
// names the leftovers, and nothing is removed. The file of a save still
// running in another process is read but left to that save.
TEST(ProjectCrash, MismatchedSideFileIsRecoveredOrRefused) {
  const std::string live = std::to_string(getppid());
  struct Case {
    const char* name;
    std::string leftover;
    bool matches;
    bool moved;
  };
  const Case cases[] = {{"backup holds the recorded data", "head.raw.bak-999999999", true, true},
                        {"nothing matches", "head.raw.bak-999999999", false, false},
                        {"a running save's temporary", "head.raw.tmp-" + live + "-0a0b", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testpaths::scratchDir("ProjectMismatch");
    const std::string base = dir + "/head";
    std::string error;
    const _DCMDataStruct old = makeVolume(DATA_8BIT, 4, 3, 2, 1), next = makeVolume(DATA_8BIT, 4, 3, 2, 2),
                         third = makeVolume(DATA_8BIT, 4, 3, 2, 3);
    ASSERT_TRUE(Project_write(base, old, 0, &error)) << error;
    const _DCMDataStruct& kept = c.matches ? old : third;
    writeFile(dir + "/" + c.leftover, std::string(kept.buffer.begin(), kept.buffer.end()));
    writeFile(base + ".raw", std::string(next.buffer.begin(), next.buffer.end()));
    const std::vector<std::string> before = namesIn(dir);
    _DCMDataStruct r;
    const bool opened = Project_read(base, &r, nullptr, &error);
    EXPECT_EQ(opened, c.matches) << error;
    if (opened) {
      EXPECT_EQ(r.buffer, old.buffer);
    }
    if (c.moved) {
      EXPECT_EQ(readFile(base + ".raw"), std::string(old.buffer.begin(), old.buffer.end()));
      EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"head.ctr", "head.dat", "head.raw"}));
    } else {
      EXPECT_EQ(namesIn(dir), before);
    }
    if (!opened) {
      EXPECT_NE(error.find(base + ".raw: the file does not hold the data its header records"), std::string::npos)
          << error;
      EXPECT_NE(error.find("kept beside it: head.raw.bak-999999999."), std::string::npos) << error;
      EXPECT_TRUE(r.buffer.empty());
    }
  }
}

// A file-size limit below the project's size: the save fails with a message
// naming the file, the process goes on, its signal handling is as before,
// and the previous project is unchanged.
TEST(ProjectCrash, FileSizeLimitIsAReportedWriteError) {
  struct Case {
    const char* name;
    void (*handler)(int);
  };
  for (const Case& c : {Case{"default action", SIG_DFL}, Case{"own handler", [](int) {}}}) {
    SCOPED_TRACE(c.name);
    const std::string dir = testpaths::scratchDir("ProjectFileSizeLimit");
    const std::string base = dir + "/head";
    const _DCMDataStruct old = makeVolume(DATA_8BIT, 8, 8, 8, 1);
    std::string error;
    ASSERT_TRUE(Project_write(base, old, 5, &error)) << error;
    const std::string dat = readFile(base + ".dat"), raw = readFile(base + ".raw");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, c.handler);
      struct rlimit limit = {100000, 100000};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::string message;
      const bool written = Project_write(base, makeVolume(DATA_16BIT, 64, 64, 64, 2), 9, &message);
      struct sigaction now;
      sigaction(SIGXFSZ, nullptr, &now);
      const bool reported = !written && message.find(base + ".raw") != std::string::npos &&
                            message.find("file-size limit") != std::string::npos;
      _exit(reported && now.sa_handler == c.handler ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(base + ".dat"), dat);
    EXPECT_EQ(readFile(base + ".raw"), raw);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"head.ctr", "head.dat", "head.raw"}));
  }
}

}  // namespace

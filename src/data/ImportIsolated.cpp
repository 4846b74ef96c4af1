// The import in a child process: the program starts the worker executable
// with posix_spawn (never fork, which would copy a GUI process), reads its
// reports from a pipe and takes the voxels from a memory file both share.
//
// The worker writes records to its channel: one type byte, a 4-byte length,
// then the payload. The parent trusts none of it beyond what it checks.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "data/Import.h"
#include "data/Progress.h"

extern char** environ;

namespace {

const char* const kWorkerName = "nyra-import-worker";

enum Record : char {
  REC_FILE = 'F',     // the file being read
  REC_BEGIN = 'B',    // progress: total, then text
  REC_STEP = 'S',     // progress: done
  REC_END = 'E',      // progress ended
  REC_SKIPPED = 'K',  // a skipped file: name, reason
  REC_SERIES = 'L',   // one series of the folder
  REC_OUTCOME = 'R',  // outcome, error, warning
  REC_VOLUME = 'V',   // the record's fields; the voxels are in the memory file
  REC_DONE = 'Z',     // the worker has said everything
};

// ---- fields, on both sides ----------------------------------------------------

class Writer {
 public:
  // Appends the length as 8 little-endian bytes, then the raw bytes, so Reader::str can take
  // strings that hold any byte, including zeros.
  void str(const std::string& s) {
    num(s.size());
    out.append(s);
  }
  // Little-endian, always 8 bytes: 0x0102 becomes 02 01 followed by six zero bytes.
  void num(uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  // Sends the bit pattern of the double, so the value crosses the pipe exactly. Floats from the
  // record widen to double on the way in and narrow back in Reader::real(float) with no loss.
  void real(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    num(v);
  }
  std::string out;
};

// Decodes a payload from its start and moves `at` past each field. Any shortfall returns false and
// clears `ok`, and the caller then rejects the whole record.
class Reader {
 public:
  explicit Reader(const std::string& s) : in(s) {}
  bool str(std::string& s) {
    uint64_t n = 0;
    // Compares against the bytes left rather than computing at + n, so a huge declared length
    // cannot wrap around. It fails cleanly instead of reading past the payload.
    if (!num(n) || n > in.size() - at) return ok = false;
    s = in.substr(at, n);
    at += n;
    return true;
  }
  bool num(uint64_t& v) {
    if (in.size() - at < 8) return ok = false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 8;
    return true;
  }
  // Narrows a 64-bit field to the target type by plain conversion. A negative int32 sent as its
  // sign-extended 64-bit pattern comes back unchanged: -1 travels as all ones and returns as -1.
  template <typename T>
  bool integer(T& v) {
    uint64_t u = 0;
    if (!num(u)) return false;
    v = static_cast<T>(u);
    return true;
  }
  bool real(float& f) {
    double d = 0;
    if (!real(d)) return false;
    f = static_cast<float>(d);
    return true;
  }
  bool real(double& d) {
    uint64_t u = 0;
    if (!num(u)) return false;
    std::memcpy(&d, &u, 8);
    return true;
  }
  const std::string& in;
  std::size_t at = 0;
  bool ok = true;
};

// Retries after signals and after partial writes until all n bytes are out. Returns false on an
// error or a zero-byte write.
bool writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// The 4-byte length header is little-endian: a 300-byte payload gives type, 0x2C, 0x01, 0, 0. The
// parent rejects any length above 64 MiB, so a payload must stay below that.
void send(int fd, Record type, const std::string& payload) {
  std::string head(5, '\0');
  head[0] = type;
  const uint32_t n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<char>((n >> (8 * i)) & 0xff);
  writeAll(fd, head.data(), head.size());
  writeAll(fd, payload.data(), payload.size());
}

// Progress of the worker, told to the parent.
class ChannelProgress : public ProgressObserver {
 public:
  explicit ChannelProgress(int fd) : fd(fd) {}
  // Signed counts travel as their 64-bit pattern, and the parent casts them back to int64_t, which
  // keeps their sign.
  void begin(const std::string& what, int64_t total) override {
    Writer w;
    w.num(static_cast<uint64_t>(total));
    w.str(what);
    send(fd, REC_BEGIN, w.out);
  }
  void step(int64_t done) override {
    Writer w;
    w.num(static_cast<uint64_t>(done));
    send(fd, REC_STEP, w.out);
  }
  void end() override { send(fd, REC_END, std::string()); }

 private:
  int fd;
};

// AddressSanitizer reserves terabytes of address space for its shadow.
bool sanitizerBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// File scope, because the reading listener is a plain function pointer with no context. workerMain
// sets it before the import so tellReading can reach the channel.
int readingChannel = -1;
void tellReading(const std::string& file) {
  // The payload is the raw file name, not a length-prefixed string, and ImportChannel takes it
  // whole.
  if (readingChannel >= 0) send(readingChannel, REC_FILE, file);
}

std::string signalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "a segmentation fault";
    case SIGABRT:
      return "an abort";
    case SIGFPE:
      return "an arithmetic fault";
    case SIGBUS:
      return "a bus error";
    case SIGILL:
      return "an illegal instruction";
    default:
      return "signal " + std::to_string(sig);
  }
}

// Accepts the candidate only when it exists and is executable by this process. Otherwise it
// returns empty so the caller can try elsewhere.
std::string workerBeside(const std::string& directory) {
  if (directory.empty()) return std::string();
  const std::string candidate = directory + "/" + kWorkerName;
  return access(candidate.c_str(), X_OK) == 0 ? candidate : std::string();
}

std::string findWorker() {
  char self[4096];
  // readlink does not add a terminator, so one byte is kept free and the terminator is written
  // below. When the link cannot be read, only the current directory is tried.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    const std::string found = workerBeside(std::filesystem::path(self).parent_path().string());
    if (!found.empty()) return found;
  }
  std::error_code ec;
  return workerBeside(std::filesystem::current_path(ec).string());
}

}  // namespace

// The parent's side: fills an Import from the worker's records.
class ImportChannel {
 public:
  ImportChannel(Import& import, ProgressObserver* progress) : imp(import), progress(progress) {}

  // Handles one record; false when it makes no sense.
  bool handle(char type, const std::string& payload) {
    Reader r(payload);
    switch (type) {
      case REC_FILE:
        currentFile = payload;
        return true;
      case REC_BEGIN: {
        uint64_t total = 0;
        std::string what;
        if (!r.num(total) || !r.str(what)) return false;
        if (progress) progress->begin(what, static_cast<int64_t>(total));
        // Remembered so that a progress the worker began but never ended is closed by the parent
        // after the worker is gone.
        progressOpen = true;
        return true;
      }
      case REC_STEP: {
        uint64_t done = 0;
        if (!r.num(done)) return false;
        if (progress) progress->step(static_cast<int64_t>(done));
        return true;
      }
      case REC_END:
        if (progress && progressOpen) progress->end();
        progressOpen = false;
        return true;
      case REC_SKIPPED: {
        SkippedFile s;
        if (!r.str(s.name) || !r.str(s.reason)) return false;
        imp.skippedFiles.push_back(std::move(s));
        return true;
      }
      case REC_SERIES: {
        DicomSeries s;
        uint64_t files = 0, multi = 0, usable = 0;
        // Fields are read in exactly the order workerMain writes them. Each file name takes at
        // least its 8-byte length, so a count above the payload size cannot be genuine; checking
        // it keeps the loop below bounded.
        if (!r.str(s.key) || !r.str(s.patientName) || !r.str(s.studyDate) || !r.str(s.seriesNumber) ||
            !r.str(s.description) || !r.str(s.modality) || !r.str(s.orientation) || !r.integer(s.rows) ||
            !r.integer(s.columns) || !r.integer(s.slices) || !r.num(multi) || !r.num(usable) || !r.str(s.problem) ||
            !r.num(files) || files > payload.size())
          return false;
        for (uint64_t i = 0; i < files; ++i) {
          std::string f;
          if (!r.str(f)) return false;
          s.files.push_back(std::move(f));
        }
        s.multiFrame = multi != 0;
        s.usable = usable != 0;
        imp.seriesFound.push_back(std::move(s));
        return true;
      }
      case REC_OUTCOME: {
        uint64_t outcome = 0;
        // Values past the last enumerator are rejected before the cast. Error and warning are
        // decoded straight into the Import.
        if (!r.num(outcome) || outcome > IMPORT_CHOOSE_SERIES || !r.str(imp.error) || !r.str(imp.warning)) return false;
        imp.result = static_cast<ImportOutcome>(outcome);
        return true;
      }
      case REC_VOLUME:
        return volume(r);
      case REC_DONE:
        done = true;
        return true;
      default:
        return false;
    }
  }

  // Mirrors the field order of the REC_VOLUME writer in workerMain; reordering either side breaks
  // the other. haveVolume is set only after every field decodes and passes its checks.
  bool volume(Reader& r) {
    _DCMDataStruct& d = imp.record;
    uint64_t type = 0;
    bool ok = r.integer(d.width) && r.integer(d.height) && r.integer(d.depth) && r.real(d.dx) && r.real(d.dy) &&
              r.real(d.dz) && r.real(d.location) && r.real(d.intercept) && r.real(d.slope);
    for (int k = 0; k < 3 && ok; ++k)
      ok = r.real(d.origin[k]) && r.real(d.rowDirection[k]) && r.real(d.columnDirection[k]) &&
           r.real(d.sliceDirection[k]);
    ok = ok && r.integer(d.bitsAllocated) && r.integer(d.bitsStored) && r.integer(d.highBit) &&
         r.integer(d.pixelRepresentation) && r.integer(d.numberOfSlices) && r.integer(d.bufferLength) && r.num(type) &&
         r.str(d.patientName) && r.str(d.serieUID) && r.str(d.serieDescription) && r.real(d.valueScale) &&
         r.real(d.valueOffset) && r.str(d.valueUnit);
    // The unit as the read-outs may show it, whatever the worker sent.
    if (ok) d.valueUnit = DCMData_cleanUnit(d.valueUnit);
    // An out-of-range data type and non-finite scale or offset are rejected here. The dimensions
    // are checked later, against the memory file, in isolated.
    if (!ok || type > DATA_UNKNOWN || !std::isfinite(d.valueScale) || !std::isfinite(d.valueOffset)) return false;
    d.dataType = static_cast<DataType>(type);
    haveVolume = true;
    return true;
  }

  Import& imp;
  ProgressObserver* progress;
  std::string currentFile;
  bool done = false;
  bool haveVolume = false;
  bool progressOpen = false;
};

std::unique_ptr<Import> Import::isolated(const std::string& path, const ImportOptions& options,
                                         const ImportIsolation& isolation) {
  std::unique_ptr<Import> imp(new Import());
  imp->record.path = path;
  imp->result = IMPORT_REFUSED;
  // Clears the record but keeps its path, and keeps a non-DONE outcome reported by the worker,
  // such as IMPORT_NOT_3D or IMPORT_CHOOSE_SERIES. It moves imp out, so each call must be the last
  // use of imp.
  auto refuse = [&](const std::string& message) {
    imp->error = message;
    imp->valid = false;
    if (imp->result == IMPORT_DONE) imp->result = IMPORT_REFUSED;
    const std::string keepPath = imp->record.path;
    DCMData_reset(imp->record);
    imp->record.path = keepPath;
    return std::move(imp);
  };
  const std::string worker = isolation.workerPath.empty() ? findWorker() : isolation.workerPath;
  if (worker.empty() || access(worker.c_str(), X_OK) != 0)
    return refuse(path + ": the import helper " + kWorkerName + " is missing beside the program.");

  const uint64_t budget = options.memoryBudget ? options.memoryBudget : defaultMemoryBudget();
  int channel[2];
  // Close-on-exec keeps these descriptors out of the worker except through the dup2 actions below,
  // which give it the write end as 3 and the memory file as 4.
  if (pipe2(channel, O_CLOEXEC) != 0) return refuse(path + ": the import helper cannot be started (pipe).");
  const int voxels = memfd_create("nyra-import-voxels", MFD_CLOEXEC);
  if (voxels < 0) {
    close(channel[0]);
    close(channel[1]);
    return refuse(path + ": the import helper cannot be started (shared memory).");
  }

  std::vector<std::string> args = {worker, "--budget", std::to_string(budget)};
  // Without an explicit bound the worker may address the budget plus 1 GiB: a 4 GiB budget gives 5
  // GiB.
  const uint64_t space = isolation.addressSpace ? isolation.addressSpace : budget + (uint64_t(1) << 30);
  args.insert(args.end(), {"--address-space", std::to_string(space)});
  args.insert(args.end(), {"--cpu-seconds", std::to_string(isolation.cpuSeconds)});
  if (options.fileChecks) args.push_back("--file-checks");
  if (!options.series.empty()) args.insert(args.end(), {"--series", options.series});
  args.push_back("--");
  args.push_back(path);
  std::vector<char*> argv;
  // posix_spawn takes non-const char*, so the pointers come from the strings in args, which stay
  // alive until the spawn has returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], 3);
  posix_spawn_file_actions_adddup2(&actions, voxels, 4);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, worker.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end; otherwise read would never see end of file when the worker
  // exits, and the loop would wait for the idle timeout.
  close(channel[1]);
  if (spawned == 0) {
    // The bounds hold from the worker's first instructions on (it sets them
    // itself too); an address-space bound would starve a sanitizer's shadow.
    rlimit cpu{static_cast<rlim_t>(isolation.cpuSeconds), static_cast<rlim_t>(isolation.cpuSeconds) + 5};
    // Soft limit 900, hard 905 by default. Reaching the soft limit raises SIGXCPU and the hard
    // limit SIGKILL, and both are reported below as taking too long.
    prlimit(pid, RLIMIT_CPU, &cpu, nullptr);
    rlimit none{0, 0};
    prlimit(pid, RLIMIT_CORE, &none, nullptr);
    if (!sanitizerBuild()) {
      rlimit as{static_cast<rlim_t>(space), static_cast<rlim_t>(space)};
      prlimit(pid, RLIMIT_AS, &as, nullptr);
    }
  }
  if (spawned != 0) {
    close(channel[0]);
    close(voxels);
    return refuse(path + ": the import helper cannot be started (" + std::strerror(spawned) + ").");
  }

  ImportChannel link(*imp, options.progress);
  std::string pending;
  bool broken = false, timedOut = false, stopped = false;
  auto lastWord = std::chrono::steady_clock::now();
  char chunk[65536];
  while (true) {
    pollfd p{channel[0], POLLIN, 0};
    // Wakes at least every 100 ms, so cancellation and the idle timer are checked even while the
    // worker is silent.
    const int ready = poll(&p, 1, 100);
    if (options.progress) options.progress->waiting();
    if (options.progress && options.progress->cancelled()) {
      stopped = true;
      break;
    }
    // EINTR falls through to the idle check and the loop goes on; any other poll error ends the
    // loop and is judged by the exit status.
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = read(channel[0], chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the worker is gone
      // Only received bytes reset the idle timer, so a worker that keeps running without reporting
      // is killed after idleSeconds.
      lastWord = std::chrono::steady_clock::now();
      pending.append(chunk, static_cast<std::size_t>(n));
      // Whole records only; a record longer than 64 MiB is nonsense.
      while (!broken && pending.size() >= 5) {
        uint32_t length = 0;
        // Several records may arrive in one chunk and one record may span chunks. The loop decodes
        // whole records and leaves any tail in `pending` for the next read.
        for (int i = 0; i < 4; ++i) length |= uint32_t(static_cast<unsigned char>(pending[1 + i])) << (8 * i);
        if (length > (64u << 20)) {
          broken = true;
          break;
        }
        if (pending.size() < 5 + std::size_t(length)) break;
        if (!link.handle(pending[0], pending.substr(5, length))) broken = true;
        pending.erase(0, 5 + std::size_t(length));
      }
      if (broken) break;
    } else if (std::chrono::steady_clock::now() - lastWord > std::chrono::seconds(isolation.idleSeconds)) {
      timedOut = true;
      break;
    }
  }
  // Killed only when the parent gave up; otherwise the worker has closed its end and is reaped
  // below.
  if (timedOut || broken || stopped) kill(pid, SIGKILL);
  close(channel[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (options.progress && link.progressOpen) options.progress->end();

  // Messages about the worker's failure name the last file it said it was reading, so a crash in a
  // folder import points at the slice.
  const std::string where = link.currentFile.empty() ? path : link.currentFile;
  if (stopped) return refuse(path + ": the import was cancelled.");
  if (timedOut)
    return refuse(where + ": reading the file took more than " + std::to_string(isolation.idleSeconds) +
                  " seconds without progress; the import was stopped.");
  if (broken) return refuse(where + ": the import helper sent an answer that makes no sense.");
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // SIGKILL here comes from the hard CPU limit or from outside; the parent's own kills were
    // already reported above.
    if (sig == SIGXCPU || sig == SIGKILL)
      return refuse(where + ": reading the file took too long; the import was stopped.");
    return refuse(where + ": the " + std::string(Import_isNiftiPath(path) ? "NIfTI" : "DICOM") +
                  " library failed on this file (" + signalName(sig) + "); the file cannot be imported.");
  }
  if (!WIFEXITED(status) || !link.done) {
    // workerMain exits with 3 when the memory file cannot be sized or mapped. An exit without
    // REC_DONE means the answer was incomplete, even with status 0.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
      return refuse(where + ": the file needs more memory than the import may use.");
    return refuse(where + ": the import helper ended without an answer (exit status " +
                  std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ").");
  }
  // A refusal reported by the worker keeps its outcome and message, and the unused memory file is
  // closed.
  if (imp->result != IMPORT_DONE) {
    close(voxels);
    return refuse(imp->error.empty() ? path + ": the import failed." : imp->error);
  }
  if (!link.haveVolume) {
    close(voxels);
    return refuse(path + ": the import helper sent no volume.");
  }

  // The voxels: exactly the size the record says and its dimensions need.
  _DCMDataStruct& d = imp->record;
  // Negative dimensions count as zero, and the checks below then refuse them. Example: 512 x 512 x
  // 100 of a 2-byte type needs 52428800 bytes, and both bufferLength and the memory file's size
  // must equal that.
  const uint64_t voxelCount = static_cast<uint64_t>(std::max(0, d.width)) *
                              static_cast<uint64_t>(std::max(0, d.height)) *
                              static_cast<uint64_t>(std::max(0, d.depth));
  struct stat st {};
  const bool sane = d.width > 0 && d.height > 0 && d.depth > 0 && d.bufferLength > 0 &&
                    static_cast<uint64_t>(d.bufferLength) == voxelCount * DataType_elementSize(d.dataType) &&
                    fstat(voxels, &st) == 0 &&
                    static_cast<uint64_t>(st.st_size) == static_cast<uint64_t>(d.bufferLength);
  if (!sane) {
    close(voxels);
    return refuse(path + ": the import helper sent a volume that does not fit its size.");
  }
  // Mapped read-only and copied into the record's own buffer. The mapping stays valid after the
  // descriptor is closed, and munmap releases the shared pages.
  void* mapped = mmap(nullptr, static_cast<std::size_t>(d.bufferLength), PROT_READ, MAP_SHARED, voxels, 0);
  close(voxels);
  if (mapped == MAP_FAILED) return refuse(path + ": the volume cannot be taken over (" + std::strerror(errno) + ").");
  try {
    LargeBuffer_allocate(d.buffer, static_cast<std::size_t>(d.bufferLength));
    std::memcpy(d.buffer.data(), mapped, static_cast<std::size_t>(d.bufferLength));
    munmap(mapped, static_cast<std::size_t>(d.bufferLength));
    // The worker never allocates the control volume, so the parent allocates it here when the
    // options ask for it.
    if (options.controlVolume)
      LargeBuffer_allocate(d.controlVolume, static_cast<std::size_t>(DCMData_controlVolumeSize(d)));
  } catch (const std::bad_alloc&) {
    munmap(mapped, static_cast<std::size_t>(d.bufferLength));
    return refuse(path + ": not enough memory to import the volume.");
  }
  imp->valid = true;
  return imp;
}

int Import::workerMain(int argc, char** argv, int channel, int voxels) {
  ImportOptions options;
  uint64_t space = 0;
  int cpu = 0;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag given without a value yields an empty string. For --budget that parses as 0, which
    // means the default budget.
    auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--budget")
      options.memoryBudget = std::strtoull(next().c_str(), nullptr, 10);
    else if (a == "--address-space")
      space = std::strtoull(next().c_str(), nullptr, 10);
    else if (a == "--cpu-seconds")
      cpu = std::atoi(next().c_str());
    else if (a == "--file-checks")
      options.fileChecks = true;
    else if (a == "--series")
      options.series = next();
    else if (a == "--" && i + 1 < argc)
      path = argv[++i];
  }
  if (path.empty()) {
    std::cerr << "usage: " << kWorkerName << " [--budget B] [--file-checks] [--series KEY] -- PATH" << std::endl;
    return 2;
  }
  // No core files from a library that fails, and the bounds the parent asked for.
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  if (cpu > 0) {
    rlimit c{static_cast<rlim_t>(cpu), static_cast<rlim_t>(cpu) + 5};
    setrlimit(RLIMIT_CPU, &c);
  }
  // Under AddressSanitizer the address-space bound is dropped, as it is in the parent, since the
  // shadow memory would not fit.
  if (sanitizerBuild()) space = 0;
  if (space > 0) {
    rlimit as{static_cast<rlim_t>(space), static_cast<rlim_t>(space)};
    setrlimit(RLIMIT_AS, &as);
  }

  ChannelProgress progress(channel);
  options.progress = &progress;
  // The import's voxels are shipped through the memory file alone; isolated allocates the control
  // volume on its side.
  options.controlVolume = false;
  readingChannel = channel;
  setReadingListener(tellReading);
  Import imp(path, options);
  // The listener is removed before the channel is used for the results, so no stray REC_FILE
  // records follow.
  setReadingListener(nullptr);

  // Skipped files and series go out before the volume and the outcome; the parent accepts them in
  // any order and only requires REC_DONE last.
  for (const SkippedFile& s : imp.skipped()) {
    Writer w;
    w.str(s.name);
    w.str(s.reason);
    send(channel, REC_SKIPPED, w.out);
  }
  for (const DicomSeries& s : imp.series()) {
    Writer w;
    for (const std::string* f :
         {&s.key, &s.patientName, &s.studyDate, &s.seriesNumber, &s.description, &s.modality, &s.orientation})
      w.str(*f);
    w.num(static_cast<uint64_t>(s.rows));
    w.num(static_cast<uint64_t>(s.columns));
    w.num(static_cast<uint64_t>(s.slices));
    w.num(s.multiFrame ? 1 : 0);
    w.num(s.usable ? 1 : 0);
    w.str(s.problem);
    w.num(s.files.size());
    for (const std::string& f : s.files) w.str(f);
    send(channel, REC_SERIES, w.out);
  }
  const _DCMDataStruct& d = *const_cast<Import&>(imp).getDataStruct();
  if (imp.isValid()) {
    // The voxels into the shared memory file.
    const std::size_t n = static_cast<std::size_t>(d.bufferLength);
    void* mapped = MAP_FAILED;
    // The memory file is sized and filled before REC_VOLUME is sent, so the parent can check its
    // size against bufferLength as soon as it sees the record. A failure here exits with status 3
    // without sending REC_DONE.
    if (ftruncate(voxels, static_cast<off_t>(n)) == 0)
      mapped = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, voxels, 0);
    if (mapped == MAP_FAILED) return 3;
    std::memcpy(mapped, d.buffer.data(), n);
    munmap(mapped, n);
    Writer w;
    // Same order as ImportChannel::volume reads.
    for (int32_t v : {d.width, d.height, d.depth}) w.num(static_cast<uint64_t>(v));
    for (float v : {d.dx, d.dy, d.dz, d.location, d.intercept, d.slope}) w.real(v);
    for (int k = 0; k < 3; ++k)
      for (float v : {d.origin[k], d.rowDirection[k], d.columnDirection[k], d.sliceDirection[k]}) w.real(v);
    for (uint16_t v : {d.bitsAllocated, d.bitsStored, d.highBit, d.pixelRepresentation, d.numberOfSlices}) w.num(v);
    w.num(static_cast<uint64_t>(d.bufferLength));
    w.num(static_cast<uint64_t>(d.dataType));
    w.str(d.patientName);
    w.str(d.serieUID);
    w.str(d.serieDescription);
    w.real(d.valueScale);
    w.real(d.valueOffset);
    // The unit is cleaned here and again by the parent, which does not rely on the worker having
    // done it.
    w.str(DCMData_cleanUnit(d.valueUnit));
    send(channel, REC_VOLUME, w.out);
  }
  Writer outcome;
  outcome.num(static_cast<uint64_t>(imp.outcome()));
  outcome.str(imp.errorMessage());
  outcome.str(imp.warningMessage());
  send(channel, REC_OUTCOME, outcome.out);
  // Tells the parent the answer is complete; without it the parent refuses even a clean exit.
  send(channel, REC_DONE, std::string());
  return 0;
}

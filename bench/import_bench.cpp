// Times the import of a DICOM directory or file (read, order, reorient,
// enhance, histogram) against dcm2niix converting the same input, each run
// in a fresh child process so that its peak memory can be measured.
//   import_bench SOURCE [RUNS]
// Prints one line per figure.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/Import.h"
#include "data/VolumeLoad.h"

namespace {

// Outcome of one forked run; stays zero with ok false when the fork or the wait fails.
struct Run {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Runs `child` in a forked process; wall time and peak resident memory.
template <typename F>
Run measure(F child) {
  Run run;
  const double start = now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  // The child's return value becomes its exit status; _exit leaves without running the parent's
  // copied atexit handlers or flushing its inherited stdio buffers.
  if (pid == 0) _exit(child());
  int status = 0;
  struct rusage usage;
  // wait4 reports resource usage for this one child only, so each run's peak is measured on its
  // own.
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = now() - start;
  // On Linux ru_maxrss is in kilobytes, which is why the printed figures divide by 1024.
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  // Even counts average the two middle values, e.g. {4, 1, 3, 2} sorts to 1 2 3 4 and gives 2.5.
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: import_bench SOURCE [RUNS]\n");
    return 2;
  }
  const std::string source = argv[1];
  // A RUNS that is zero, negative or not a number still gives one run.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

  int64_t voxelBytes = 0;
  {
    // The probe sits in its own block, so its buffers are gone before the timed children are
    // forked.
    Import probe(source);
    if (!probe.isValid()) {
      std::fprintf(stderr, "%s\n", probe.errorMessage().c_str());
      return 1;
    }
    voxelBytes = probe.getDataStruct()->bufferLength;
  }

  std::vector<double> ours, theirs;
  long oursPeak = 0, theirsPeak = 0;
  const std::string out = std::filesystem::temp_directory_path().string() + "/import_bench_dcm2niix." +
                          std::to_string(static_cast<long>(getpid()));
  std::filesystem::create_directories(out);
  for (int i = 0; i < runs; ++i) {
    Run a = measure([&]() {
      const std::unique_ptr<Import> import = VolumeLoad_import(source);
      if (!import->isValid()) return 1;
      return import->getDataStruct()->maxScalarValue >= 0 ? 0 : 1;
    });
    Run b = measure([&]() {
      // execlp replaces the child; 127 is returned only when dcm2niix cannot be started, which
      // marks the run as failed.
      if (!freopen("/dev/null", "w", stdout)) return 1;
      execlp("dcm2niix", "dcm2niix", "-o", out.c_str(), "-f", "bench", source.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
    if (!a.ok) {
      std::fprintf(stderr, "import failed\n");
      return 1;
    }
    ours.push_back(a.seconds);
    oursPeak = std::max(oursPeak, a.peakKiB);
    // Failed dcm2niix runs are dropped rather than ending the benchmark.
    if (b.ok) {
      theirs.push_back(b.seconds);
      theirsPeak = std::max(theirsPeak, b.peakKiB);
    }
  }
  std::filesystem::remove_all(out);
  std::printf("import_voxel_bytes %lld\n", static_cast<long long>(voxelBytes));
  std::printf("import_median_seconds %.3f\n", median(ours));
  std::printf("import_peak_memory_mib %.1f\n", oursPeak / 1024.0);
  // Peak in bytes over voxel bytes, e.g. a 200 MiB peak for 100 MiB of voxels prints 2.00.
  std::printf("import_peak_memory_over_voxel_bytes %.2f\n", oursPeak * 1024.0 / static_cast<double>(voxelBytes));
  if (!theirs.empty()) {
    std::printf("dcm2niix_median_seconds %.3f\n", median(theirs));
    std::printf("dcm2niix_peak_memory_mib %.1f\n", theirsPeak / 1024.0);
    std::printf("import_over_dcm2niix_time %.2f\n", median(ours) / median(theirs));
  } else {
    std::printf("dcm2niix_median_seconds unavailable\n");
  }
  return 0;
}

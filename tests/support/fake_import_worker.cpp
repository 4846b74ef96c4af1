// A stand-in for nyra-import-worker that misbehaves as the DICOM library may
// on a hostile file, chosen by the name of the file it is asked to import:
// crash.dcm, abort.dcm, hang.dcm, allocate.dcm (until the memory bound
// stops it), garbage.dcm (nonsense on the report channel), silent.dcm
// (exits without a word).
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::string path = argc > 0 ? argv[argc - 1] : "";
  auto is = [&](const char* name) { return path.size() >= std::strlen(name) && path.find(name) != std::string::npos; };
  // Say which file is being read, as the real worker does.
  const std::string name = path;
  char head[5] = {'F', 0, 0, 0, 0};
  const uint32_t n = static_cast<uint32_t>(name.size());
  std::memcpy(head + 1, &n, 4);
  if (write(3, head, 5) != 5 || write(3, name.data(), name.size()) != static_cast<ssize_t>(name.size())) return 1;
  if (is("crash.dcm")) {
    std::signal(SIGSEGV, SIG_DFL);  // no sanitizer's handler: die of it
    std::raise(SIGSEGV);
  }
  if (is("abort.dcm")) std::abort();
  if (is("hang.dcm"))
    for (;;) pause();
  if (is("allocate.dcm")) {
    // Up to 8 GiB, touched; the worker's memory bound must stop it first
    // (then the allocation fails and the process aborts).
    std::vector<char*> blocks;
    for (int i = 0; i < 128; ++i) {
      char* p = new char[64 << 20];
      std::memset(p, 1, 64 << 20);
      blocks.push_back(p);
    }
    return 0;
  }
  if (is("garbage.dcm")) {
    const char junk[] = "Zxxxxxxxxxxxxxxxxxxxxxxxxx";
    if (write(3, junk, sizeof junk) < 0) return 1;
    for (;;) pause();
  }
  return 0;  // silent.dcm
}

// Frame times of the renderer in an offscreen context: the 3D view rotating
// over a head-sized 16-bit volume, and the three slice views. Prints one line
// per figure.
//
//   render_bench [--size N] [--frames N] [--step-mm MM] [--bits 8|16] [--base DIR]
//
// --base is the directory holding shaders/ (default: the program's own).
// The volume comes from loadBenchVolume below; swap it for a real head once
// one can be read.
#include <GL/glew.h>
#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "render/GLOffscreenContext.h"
#include "render/RenderPhantom.h"
#include "render/VolumeRenderer.h"

// Counts every allocation of this process's C++ code, to show that drawing
// allocates nothing.
static long gAllocations = 0;
void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The benchmark volume: 181 x 217 x 181, 1 mm, 16 bits, values up to 4095.
using VolumeSource = std::function<bool(_DCMDataStruct&, std::string*)>;

int gBits = 16;

bool loadBenchVolume(_DCMDataStruct& data, std::string* error) {
  _PhantomOptions options;  // 181 x 217 x 181, 1 mm, 16-bit, 12 bits used
  if (gBits == 8) {
    options.dataType = DATA_8BIT;
    options.maxValue = 255;
  }
  if (!RenderPhantom_makeHead(data, options)) {
    *error = "could not build the phantom";
    return false;
  }
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

std::string programDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string s(path);
  return s.substr(0, s.find_last_of('/'));
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);  // bitmap font of the slice view letters
  int size = 512, frames = 20;
  float stepMM = 1.0f;
  std::string base = programDirectory();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--size")) size = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--step-mm")) stepMM = float(std::atof(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--base")) base = argv[i + 1];
    else if (!std::strcmp(argv[i], "--bits")) gBits = std::atoi(argv[i + 1]) == 8 ? 8 : 16;
  }
  if (size < 16 || size > 4096 || frames < 1) {
    std::fprintf(stderr, "render_bench: bad --size or --frames\n");
    return 2;
  }
  VolumeSource source = loadBenchVolume;
  _DCMDataStruct data;
  std::string error;
  if (!source(data, &error)) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return 1;
  }
  GLOffscreenContext context;
  if (!context.create(size, size, &error) || !GLRenderer_initGL(&error)) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return 1;
  }
  ShaderLibrary shaders;
  VolumeRenderer renderer;
  if (!shaders.build(base, &error) || !renderer.init(&data, &shaders, size, size, &error)) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return 1;
  }
  // Sample distance in object units: the longest side spans 1.
  const float longest = std::max({data.width * data.dx, data.height * data.dy, data.depth * data.dz});
  if (stepMM > 0) renderer.setStepSize(stepMM / longest);

  _ShaderParams params;
  params.floatParams.stepSize = renderer.getStepSize();
  params.floatParams.cursorPosition[0] = 0.5f;
  params.floatParams.cursorPosition[1] = 0.5f;
  params.floatParams.cursorPosition[2] = 0.5f;
  _ViewState view;
  view.viewportWidth = view.viewportHeight = size;
  std::vector<float> depth(size_t(size) * size);
  _ViewHandBack back;

  auto rotation = [&](float degrees) {
    // Back side orientation, then rotated about the vertical axis.
    const float a = (90.0f + degrees) * 3.14159265f / 180.0f;
    std::fill(view.rotationMatrix, view.rotationMatrix + 16, 0.0f);
    view.rotationMatrix[0] = std::cos(a);
    view.rotationMatrix[2] = std::sin(a);
    view.rotationMatrix[5] = 1.0f;
    view.rotationMatrix[8] = -std::sin(a);
    view.rotationMatrix[10] = std::cos(a);
    view.rotationMatrix[15] = 1.0f;
  };

  using Clock = std::chrono::steady_clock;
  // Warm-up: shader variants, first texture use.
  rotation(0);
  renderer.render3D(view, params, &back, depth.data(), depth.size());
  glFinish();

  std::vector<double> times;
  const long allocationsBefore = gAllocations;
  for (int f = 0; f < frames; ++f) {
    rotation(360.0f * float(f + 1) / float(frames));
    auto t0 = Clock::now();
    renderer.render3D(view, params, &back, depth.data(), depth.size());
    glFinish();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  const long allocations3D = gAllocations - allocationsBefore;
  const double ms3D = median(times);

  times.clear();
  const int views[3] = {SAGITTAL, CORONAL, AXIAL};
  renderer.renderSlice(AXIAL, size, size, params, &back, depth.data(), depth.size());
  glFinish();
  const long sliceBefore = gAllocations;
  for (int f = 0; f < frames * 3; ++f) {
    params.floatParams.cursorPosition[f % 3] = 0.3f + 0.4f * float(f) / float(frames * 3);
    auto t0 = Clock::now();
    renderer.renderSlice(views[f % 3], size, size, params, &back, depth.data(), depth.size());
    glFinish();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  const long allocationsSlice = gAllocations - sliceBefore;
  const double msSlice = median(times);

  std::printf("render3d_ms_per_frame_median %.1f (%dx%d view, volume %dx%dx%d %s, step %.2f mm, %d frames, "
              "all passes and depth read-back)\n",
              ms3D, size, size, data.width, data.height, data.depth,
              data.dataType == DATA_16BIT ? "16-bit" : "8-bit", renderer.getStepSize() * longest, frames);
  std::printf("slice_ms_per_frame_median %.1f (%dx%d view, sagittal/coronal/axial, %d frames)\n", msSlice, size,
              size, frames * 3);
  std::printf("gpu_volume_bytes_per_voxel %d (one channel; four-channel RGBA%d would take %d)\n",
              renderer.volumeBytesPerVoxel(), data.dataType == DATA_16BIT ? 16 : 8,
              4 * renderer.volumeBytesPerVoxel());
  std::printf("gpu_control_volume_bytes_per_voxel %d\n", renderer.controlBytesPerVoxel());
  std::printf("allocations_per_frame %.1f (3D), %.1f (slices)\n", double(allocations3D) / frames,
              double(allocationsSlice) / (frames * 3));
  return 0;
}

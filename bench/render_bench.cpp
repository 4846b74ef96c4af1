// Frame times of the renderer in an offscreen context: the 3D view rotating
// over a head-sized 16-bit volume, and the three slice views. Prints one line
// per figure.
//
//   render_bench [--size N] [--frames N] [--step-mm MM] [--bits 8|16] [--nifti FILE] [--png FILE] [--base
//   DIR]
//
// --base is the directory holding shaders/ (default: the program's own).
// The volume comes from loadBenchVolume below (a synthetic head), from a
// NIfTI file with --nifti (raw values, as VTK's comparison script reads
// them), or from a DICOM file or series with --dicom through the program's
// import, enhancement and preprocessing (what the program shows), for
// example the Colin head written by nyra-colin2dcm.
// GLEW before any other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>
#include <unistd.h>
#include <zlib.h>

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

#include "BareRayCaster.h"
#include "BenchGL.h"
#include "BenchSupport.h"
#include "VolumeBuilder.h"
#include "render/GLOffscreenContext.h"
#include "render/PngImage.h"
#include "render/RenderPhantom.h"
#include "render/VolumeRenderer.h"

// Counts every allocation of this process's C++ code, to show that drawing
// allocates nothing.
static long gAllocations = 0;
void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  std::fprintf(stderr, "render_bench: out of memory\n");
  std::abort();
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

// A NIfTI-1 volume (.nii or .nii.gz) of 8 or 16-bit integers, as 16-bit
// voxels; 8-bit values are multiplied by 16 (12 bits used), as the VTK
// comparison script does. The axes stay as stored: the frame time does not
// depend on the orientation.
std::string gNifti;

bool loadNifti(_DCMDataStruct& data, std::string* error) {
  gzFile f = gzopen(gNifti.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + gNifti;
    return false;
  }
  unsigned char header[348];
  if (gzread(f, header, sizeof(header)) != int(sizeof(header))) {
    gzclose(f);
    *error = "short NIfTI header";
    return false;
  }
  int16_t dim[8], datatype, bitpix;
  float pixdim[8], voxOffset;
  std::memcpy(dim, header + 40, sizeof(dim));
  std::memcpy(&datatype, header + 70, 2);
  std::memcpy(&bitpix, header + 72, 2);
  std::memcpy(pixdim, header + 76, sizeof(pixdim));
  std::memcpy(&voxOffset, header + 108, 4);
  const bool u8 = datatype == 2 && bitpix == 8, i16 = datatype == 4 && bitpix == 16,
             u16 = datatype == 512 && bitpix == 16;
  if (dim[0] < 3 || dim[1] < 2 || dim[2] < 2 || dim[3] < 2 || dim[1] > 2048 || dim[2] > 2048 || dim[3] > 2048 ||
      !(u8 || i16 || u16) || voxOffset < 348) {
    gzclose(f);
    *error = "unsupported NIfTI volume (needs 3D, 8 or 16-bit integers)";
    return false;
  }
  gzseek(f, z_off_t(voxOffset), SEEK_SET);
  const size_t voxels = size_t(dim[1]) * dim[2] * dim[3];
  std::vector<uint8_t> raw(voxels * (u8 ? 1 : 2));
  const bool complete = gzread(f, raw.data(), unsigned(raw.size())) == int(raw.size());
  gzclose(f);
  if (!complete) {
    *error = "short NIfTI voxel data";
    return false;
  }
  std::vector<uint16_t> samples(voxels);
  int maxValue = 1;
  for (size_t i = 0; i < voxels; ++i) {
    int v =
        u8 ? raw[i] * 16
           : (i16 ? std::max<int>(0, int16_t(raw[2 * i] | (raw[2 * i + 1] << 8))) : raw[2 * i] | (raw[2 * i + 1] << 8));
    maxValue = std::max(maxValue, v);
    samples[i] = uint16_t(v);
  }
  int bits = 1;
  while ((1 << bits) - 1 < maxValue) ++bits;
  const int w = dim[1], h = dim[2];
  data =
      testdata::VolumeBuilder(dim[1], dim[2], dim[3])
          .spacing(pixdim[1] > 0 ? pixdim[1] : 1.0f, pixdim[2] > 0 ? pixdim[2] : 1.0f, pixdim[3] > 0 ? pixdim[3] : 1.0f)
          .type(DATA_16BIT)
          .bits(16, bits, bits - 1)
          .values([&](int x, int y, int z) { return samples[size_t(x) + size_t(w) * (size_t(y) + size_t(h) * z)]; })
          .largestValue()
          .extents()
          .controlVolume()
          .build();
  return true;
}

// A DICOM file or series through the program's own pipeline: import into
// the fixed layout, rescale and equalise, largest value and histogram.
std::string gDicom;

bool loadDicom(_DCMDataStruct& data, std::string* error) { return bench::loadDicom(gDicom, data, error); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);  // bitmap font of the slice view letters
  int size = 512, frames = 20;
  float stepMM = 1.0f;
  std::string base = bench::programDirectory();
  std::string pngPath;  // --png: the first 3D frame, for looking at
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--size"))
      size = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--frames"))
      frames = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--step-mm"))
      stepMM = float(std::atof(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--base"))
      base = argv[i + 1];
    else if (!std::strcmp(argv[i], "--bits"))
      gBits = std::atoi(argv[i + 1]) == 8 ? 8 : 16;
    else if (!std::strcmp(argv[i], "--nifti"))
      gNifti = argv[i + 1];
    else if (!std::strcmp(argv[i], "--dicom"))
      gDicom = argv[i + 1];
    else if (!std::strcmp(argv[i], "--png"))
      pngPath = argv[i + 1];
  }
  if (size < 16 || size > 4096 || frames < 1) {
    std::fprintf(stderr, "render_bench: bad --size or --frames\n");
    return 2;
  }
  VolumeSource source = !gDicom.empty()   ? VolumeSource(loadDicom)
                        : !gNifti.empty() ? VolumeSource(loadNifti)
                                          : VolumeSource(loadBenchVolume);
  _DCMDataStruct data;
  std::string error;
  if (!source(data, &error)) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return 1;
  }
  GLOffscreenContext context;
  ShaderLibrary shaders;
  VolumeRenderer renderer;
  if (!bench::startRenderer(context, shaders, renderer, data, size, base, &error)) {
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
  // Two full turns: the first also pays for the driver compiling its
  // pipeline variants, the second is the steady state.
  std::vector<double> firstTurn, times;
  // Room for every timing up front: the counts below are the renderer's.
  firstTurn.reserve(size_t(frames));
  times.reserve(size_t(frames) * 3);
  long allocations3D = 0;
  for (int turn = 0; turn < 2; ++turn) {
    std::vector<double>& out = turn == 0 ? firstTurn : times;
    const long before = gAllocations;
    for (int f = 0; f < frames; ++f) {
      rotation(360.0f * float(f) / float(frames));
      auto t0 = Clock::now();
      renderer.render3D(view, params, &back, depth.data(), depth.size());
      glFinish();
      out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (std::getenv("NYRA_BENCH_VERBOSE"))
        std::fprintf(stderr, "turn %d frame %d: %.1f ms, %ld allocations in this turn\n", turn, f, out.back(),
                     gAllocations - before);
    }
    if (turn == 1) allocations3D = gAllocations - before;
  }
  const double ms3D = median(times);
  if (!pngPath.empty()) {
    rotation(0);
    renderer.render3D(view, params, &back, depth.data(), depth.size());
    std::vector<uint8_t> bottomUp(size_t(size) * size * 4), top(bottomUp.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < size; ++y)
      std::memcpy(&top[size_t(y) * size * 4], &bottomUp[size_t(size - 1 - y) * size * 4], size_t(size) * 4);
    for (size_t i = 3; i < top.size(); i += 4) top[i] = 255;
    PngImage_write(pngPath, size, size, top, &error);
  }
  const double ms3DFirst = median(firstTurn);

  // The reference: the bare single-pass ray caster over the same rotations.
  bench::BareRayCaster bare;
  double msBare = -1.0;
  if (bare.build(&error)) {
    const int entries = TransferFunction_workspace(data.maxScalarValue).entries;
    std::vector<double> bareTimes;
    bareTimes.reserve(size_t(frames) * 2);
    for (int turn = 0; turn < 2; ++turn)
      for (int f = 0; f < frames; ++f) {
        rotation(360.0f * float(f) / float(frames));
        auto t0 = Clock::now();
        bare.draw(renderer, data, view, params, entries);
        glFinish();
        if (turn == 1) bareTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    msBare = median(bareTimes);
  } else {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
  }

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

  std::printf(
      "render3d_ms_per_frame_median %.1f (%dx%d view, volume %dx%dx%d %s, step %.2f mm, %d frames, "
      "all passes and depth read-back)\n",
      ms3D, size, size, data.width, data.height, data.depth, data.dataType == DATA_16BIT ? "16-bit" : "8-bit",
      renderer.getStepSize() * longest, frames);
  std::printf("render3d_first_turn_ms_per_frame_median %.1f (same, first turn including driver warm-up)\n", ms3DFirst);
  std::printf(
      "bare_raycast_ms_per_frame_median %.1f (one pass over the box faces, same volume, view, step and "
      "table, no skipping, no depth read-back)\n",
      msBare);
  std::printf("render3d_over_bare_raycast %.2f\n", msBare > 0 ? ms3D / msBare : -1.0);
  std::printf("slice_ms_per_frame_median %.1f (%dx%d view, sagittal/coronal/axial, %d frames)\n", msSlice, size, size,
              frames * 3);
  std::printf("gpu_volume_bytes_per_voxel %d (one channel; four-channel RGBA%d would take %d)\n",
              renderer.volumeBytesPerVoxel(), data.dataType == DATA_16BIT ? 16 : 8, 4 * renderer.volumeBytesPerVoxel());
  std::printf("gpu_control_volume_bytes_per_voxel %d\n", renderer.controlBytesPerVoxel());
  std::printf(
      "allocations_per_frame %.2f (3D), %.2f (slices) (every C++ allocation of the process, GL driver "
      "included, steady state)\n",
      double(allocations3D) / frames, double(allocationsSlice) / (frames * 3));
  return 0;
}

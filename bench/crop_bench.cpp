// The curvilinear crop as the "Crop" command runs it, in an offscreen
// context: a square region painted on the head in the 3D view (the outline
// dragged with P held, as a user does), then the crop from the press of
// "Crop" (the two tag clears and their uploads) through every crop step
// (mesh move, smoothing, normals, GPU voxelization into channel 1) to the
// final upload. Prints the total, the step count, the time per step and
// where the time goes.
//
//   crop_bench --dicom SERIES [--size N] [--region N] [--base DIR] [--png FILE]
//
// SERIES is a DICOM file or directory, for example the 1 mm Colin head
// written by nyra-colin2dcm. --png writes the 3D view after the crop with the
// depth slider at 20.
// GLEW before any other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "BenchSupport.h"
#include "control/ControlVolume.h"
#include "interaction/Interactions.h"
#include "mesh/Mesh.h"
#include "render/GLOffscreenContext.h"
#include "render/InteractionsFrame.h"
#include "render/PngImage.h"
#include "render/VolumeRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The renderer's upload, timed.
struct TimedUploader : ControlVolumeUploader {
  VolumeRenderer* renderer = nullptr;
  double ms = 0.0;
  int count = 0;
  bool uploadControlVolume(const _DCMDataStruct& data, unsigned int textureID) override {
    const auto t0 = Clock::now();
    const bool ok = renderer->uploadControlVolume(data, textureID);
    glFinish();
    ms += msBetween(t0, Clock::now());
    ++count;
    return ok;
  }
};

// The gauge: notes when it was last repainted.
struct TimedGauge : GaugeView {
  Clock::time_point lastUpdate;
  void setRange(int) override {}
  void setValue(int) override {}
  void update() override { lastUpdate = Clock::now(); }
};

// The host's voxelization of each step, timed, with the time spent between
// steps (the processor's mesh work) measured from the end of the previous one.
struct TimedHost : InteractionHost {
  MeshVoxelizer voxelizer;
  VolumeRenderer* renderer = nullptr;
  Interactions* interactions = nullptr;
  ControlVolume* controlVolume = nullptr;
  int size = 0;
  Clock::time_point previousEnd;
  double meshMs = 0.0, voxelizeMs = 0.0, drawReadMs = 0.0, tagMs = 0.0;
  int64_t covered = 0;
  void voxelizeMesh() override {
    const auto t0 = Clock::now();
    meshMs += msBetween(previousEnd, t0);
    _VoxelizeStats stats;
    voxelizer.run(*renderer, *interactions, *controlVolume, size, size, &stats);
    previousEnd = Clock::now();
    voxelizeMs += msBetween(t0, previousEnd);
    drawReadMs += stats.drawReadMs;
    tagMs += stats.tagMs;
    covered += stats.coveredPixels;
  }
};

void drawFrame(VolumeRenderer& renderer, Interactions& in, int size, std::vector<float>& depth) {
  _ViewState view;
  _ShaderParams params;
  RenderFrame_fromInteractions(in, size, size, &view, &params);
  _ViewHandBack back;
  renderer.render3D(view, params, &back, depth.data(), depth.size());
  RenderFrame_handBack(in, VOLUME3D, back, depth.data());
}

MouseEventInfo mouseAt(MouseEventKind kind, int x, int y, int size, bool leftDown) {
  MouseEventInfo e;
  e.kind = kind;
  e.button = kind == MOUSE_MOTION ? MOUSE_BUTTON_NONE : MOUSE_BUTTON_LEFT;
  e.x = x;
  e.y = y;
  e.leftDown = leftDown;
  e.canvasWidth = e.canvasHeight = size;
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  int size = 512, region = 150;
  std::string base = bench::programDirectory(), dicom, pngPath;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--size"))
      size = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--region"))
      region = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--base"))
      base = argv[i + 1];
    else if (!std::strcmp(argv[i], "--dicom"))
      dicom = argv[i + 1];
    else if (!std::strcmp(argv[i], "--png"))
      pngPath = argv[i + 1];
  }
  if (dicom.empty() || size < 64 || size > 1400 || region < 8 || region > size - 4) {
    std::fprintf(stderr, "usage: crop_bench --dicom SERIES [--size 64..1400] [--region N] [--base DIR] [--png FILE]\n");
    return 2;
  }
  _DCMDataStruct data;
  std::string error;
  if (!bench::loadDicom(dicom, data, &error)) {
    std::fprintf(stderr, "crop_bench: %s\n", error.c_str());
    return 1;
  }
  GLOffscreenContext context;
  ShaderLibrary shaders;
  VolumeRenderer renderer;
  if (!bench::startRenderer(context, shaders, renderer, data, size, base, &error)) {
    std::fprintf(stderr, "crop_bench: %s\n", error.c_str());
    return 1;
  }

  // The pipeline as the main window builds it, the view reset.
  DCMData_computeExtents(data);
  Interactions::resetStaticParams(data);
  Interactions in(&data);
  in.setOutput(nullptr);
  in.LoadInteractionVolume(&data);
  TimedUploader uploader;
  uploader.renderer = &renderer;
  ControlVolume cv(&data, renderer.getControlVolumeTextureID(), &uploader);
  cv.setBrushSize(1);
  in.setControlVolume(&cv);
  in.resetTransformations();
  std::vector<float> depth(size_t(size) * size);
  drawFrame(renderer, in, size, depth);

  // "Paint" and the outline of a centred square, dragged with P held.
  in.setInteractionMode(INTERACTION_PAINTING);
  in.ResetInteractionsBuffers();
  const int lo = (size - region) / 2, hi = lo + region - 1;
  in.KeyPressed(KEY_CODE_P, VOLUME3D);
  in.MouseDown(mouseAt(MOUSE_DOWN, lo, lo, size, true), VOLUME3D);
  const int corners[5][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
  for (int c = 0; c < 4; ++c)
    for (int s = 0; s <= 32; ++s) {
      const int x = corners[c][0] + (corners[c + 1][0] - corners[c][0]) * s / 32;
      const int y = corners[c][1] + (corners[c + 1][1] - corners[c][1]) * s / 32;
      in.MouseMove(mouseAt(MOUSE_MOTION, x, y, size, true), VOLUME3D);
    }
  const auto buildStart = Clock::now();
  in.MouseUp(mouseAt(MOUSE_UP, lo, lo, size, false), VOLUME3D);
  const double buildMs = msBetween(buildStart, Clock::now());
  in.KeyReleased(KEY_CODE_P, VOLUME3D);
  const size_t vertices = in.getMesh() ? in.getMesh()->vertexCount() : 0;
  if (vertices <= 10) {
    std::fprintf(stderr, "crop_bench: the painted region gave %zu mesh vertices (does it lie on the head?)\n",
                 vertices);
    return 1;
  }

  // "Crop", as the command runs it.
  TimedHost host;
  host.renderer = &renderer;
  host.interactions = &in;
  host.controlVolume = &cv;
  host.size = size;
  in.setHost(&host);
  TimedGauge gauge;
  in.setProgressBar(&gauge);
  uploader.ms = 0.0;
  uploader.count = 0;
  glFinish();
  const auto press = Clock::now();
  in.setInteractionMode(INTERACTION_NONE);
  cv.clearControlVolume(1, 0);
  cv.clearControlVolume(0, TAG_PAINTED);
  const double clearMs = msBetween(press, Clock::now());
  const double clearUploadMs = uploader.ms;
  host.previousEnd = Clock::now();
  const bool cropped = in.ProcessCropping();
  glFinish();
  const auto end = Clock::now();
  in.setInteractionMode(INTERACTION_TRANSFORMATION);
  if (!cropped || in.getCurvilinearSession().getCropStepCount() == 0) {
    std::fprintf(stderr, "crop_bench: the crop did not run\n");
    return 1;
  }
  const int steps = in.getCurvilinearSession().getCropStepCount();
  const double totalMs = msBetween(press, end);
  const double toLastGaugeMs = msBetween(press, gauge.lastUpdate);
  const double finalUploadMs = uploader.ms - clearUploadMs;
  // The time after the last step's voxelization: the final upload and the return.
  const double tailMs = msBetween(host.previousEnd, end);

  int64_t layered = 0;
  for (size_t v = 1; v < data.controlVolume.size(); v += 4) layered += data.controlVolume[v] != 0;

  std::printf(
      "crop_total_s %.3f (press of Crop to the end: clears, %d steps, final upload; %dx%d view, %dx%d region, "
      "volume %dx%dx%d %s, %zu mesh vertices)\n",
      totalMs / 1000.0, steps, size, size, region, region, data.width, data.height, data.depth,
      data.dataType == DATA_16BIT ? "16-bit" : "8-bit", vertices);
  std::printf("crop_to_last_gauge_step_s %.3f\n", toLastGaugeMs / 1000.0);
  std::printf("crop_steps %d\n", steps);
  std::printf("crop_step_ms %.2f (mean over the steps: mesh work and voxelization)\n",
              (host.meshMs + host.voxelizeMs) / steps);
  std::printf("split_clear_tags_ms %.1f (two channel clears, of which uploads %.1f)\n", clearMs, clearUploadMs);
  std::printf("split_mesh_move_smooth_normals_ms %.1f (%.2f per step)\n", host.meshMs, host.meshMs / steps);
  std::printf("split_gpu_draw_and_readback_ms %.1f (%.2f per step, three views)\n", host.drawReadMs,
              host.drawReadMs / steps);
  std::printf("split_unproject_and_tag_ms %.1f (%.2f per step, %.0f covered pixels per step)\n", host.tagMs,
              host.tagMs / steps, double(host.covered) / steps);
  std::printf("split_voxelize_other_ms %.1f (face list, state)\n", host.voxelizeMs - host.drawReadMs - host.tagMs);
  std::printf("split_final_upload_ms %.1f (tail after the last step %.1f)\n", finalUploadMs, tailMs);
  std::printf("mesh_build_ms %.1f (release of the painting: fill, surface lookup, mesh; not part of the crop)\n",
              buildMs);
  std::printf("layered_voxels %lld\n", static_cast<long long>(layered));

  if (!pngPath.empty()) {
    in.setDepthOfSlicing(2.0f * 20.0f * in.getDisplaceOffset());
    drawFrame(renderer, in, size, depth);
    std::vector<uint8_t> bottomUp(size_t(size) * size * 4), top(bottomUp.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < size; ++y)
      std::memcpy(&top[size_t(y) * size * 4], &bottomUp[size_t(size - 1 - y) * size * 4], size_t(size) * 4);
    for (size_t i = 3; i < top.size(); i += 4) top[i] = 255;
    if (!PngImage_write(pngPath, size, size, top, &error)) std::fprintf(stderr, "crop_bench: %s\n", error.c_str());
  }
  return 0;
}

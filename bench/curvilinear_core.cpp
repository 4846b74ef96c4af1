// Processor part of the curvilinear crop on a head-sized volume: building the
// surface mesh from a 150 x 150-pixel painted square in a 512 x 512 3D view,
// then the crop loop without the GPU voxelization (its callback does nothing).
// The head is an ellipsoid in a 181 x 217 x 181 volume of 1 mm voxels, seen
// from the front with an orthographic view.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "VolumeBuilder.h"
#include "data/DCMDataStruct.h"
#include "mesh/Curvilinear.h"

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  const _DCMDataStruct volume = testdata::VolumeBuilder(181, 217, 181).extents().build();

  const int W = 512, H = 512;
  // glOrtho(0, 1, 0, 1, -1, 1): object x = column / W, y = row / H, z = 1 - 2 depth.
  SurfaceView view;
  const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  for (int i = 0; i < 16; ++i) view.projection[i] = projection[i];
  view.viewport[2] = W;
  view.viewport[3] = H;
  std::vector<float> depth(static_cast<std::size_t>(W) * H, 1.0f);
  const float* ne = volume.normalizedExtent;
  const float c[3] = {ne[0] / 2, ne[1] / 2, ne[2] / 2};
  const float r[3] = {0.45f * ne[0], 0.45f * ne[1], 0.45f * ne[2]};
  for (int row = 0; row < H; ++row) {
    for (int col = 0; col < W; ++col) {
      const float x = (static_cast<float>(col) / W - c[0]) / r[0];
      const float y = (static_cast<float>(row) / H - c[1]) / r[1];
      const float q = 1.0f - x * x - y * y;
      if (q < 0.0f) continue;
      const float z = c[2] + r[2] * std::sqrt(q);
      depth[static_cast<std::size_t>(row) * W + col] = (1.0f - z) / 2.0f;
    }
  }
  view.depth = depth.data();
  view.depthLength = depth.size();

  // Outline of a 150 x 150-pixel square in the middle of the view.
  std::vector<uint8_t> mask(static_cast<std::size_t>(W) * H, 0);
  const int lo = 200, hi = lo + 149;
  for (int i = lo; i <= hi; ++i) {
    mask[static_cast<std::size_t>(lo) * W + i] = mask[static_cast<std::size_t>(hi) * W + i] = 1;
    mask[static_cast<std::size_t>(i) * W + lo] = mask[static_cast<std::size_t>(i) * W + hi] = 1;
  }

  PaintInput in;
  in.width = in.bufferWidth = W;
  in.height = in.bufferHeight = H;
  in.mask = mask.data();
  in.view = view;
  in.volume = &volume;
  in.displaceOffset = Curvilinear_displaceOffset(volume);
  in.log = nullptr;

  auto t0 = std::chrono::steady_clock::now();
  MeshBuildResult built = MakeMeshFromPaintedSamples(in);
  const double buildMs = msSince(t0);
  if (!built.ok) {
    std::printf("curvilinear_core: mesh build failed: %s\n", built.message.c_str());
    return 1;
  }

  int calls = 0;
  t0 = std::chrono::steady_clock::now();
  CropResult crop = CurvilinearSlicing(
      built.mesh.get(), volume, in.displaceOffset, [&](const CropStep&) { ++calls; }, nullptr, nullptr);
  const double cropMs = msSince(t0);
  if (!crop.ok) {
    std::printf("curvilinear_core: crop failed: %s\n", crop.message.c_str());
    return 1;
  }

  std::printf("mesh build (150x150 px region, 512x512 view): %.3f ms, %zu vertices, %d triangles\n", buildMs,
              built.mesh->vertexCount(), built.triangles);
  std::printf("crop loop without voxelization: %.3f ms for %d steps\n", cropMs, crop.steps);
  std::printf("crop step without voxelization: %.4f ms\n", crop.steps > 0 ? cropMs / crop.steps : 0.0);
  return 0;
}

#include "RenderTestSupport.h"

// GLEW before any other GL header.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "TestPaths.h"
#include "VolumeBuilder.h"
#include "render/GLOffscreenContext.h"
#include "render/PngImage.h"
#include "tf/TransferFunctionModel.h"

namespace rt {

namespace {
std::unique_ptr<GLOffscreenContext> gContext;
std::unique_ptr<ShaderLibrary> gShaders;
std::string gError;
bool gTried = false;
}  // namespace

ShaderLibrary* shaders(std::string* error) {
  if (!gTried) {
    gTried = true;
    gContext.reset(new GLOffscreenContext());
    if (!gContext->create(kSurface, kSurface, &gError) || !GLRenderer_initGL(&gError)) {
      gContext.reset();
    } else {
      gShaders.reset(new ShaderLibrary());
      if (!gShaders->build(testpaths::programDir(), &gError)) gShaders.reset();
    }
  }
  if (!gShaders && error) *error = gError;
  return gShaders.get();
}

_DCMDataStruct makeVolume(int w, int h, int d, DataType type, const std::function<int(int, int, int)>& value, float dx,
                          float dy, float dz) {
  return testdata::VolumeBuilder(w, h, d)
      .spacing(dx, dy, dz)
      .type(type)
      .values([&value](int x, int y, int z) { return value(x, y, z); })
      .largestValue()
      .extents()
      .controlVolume()
      .build();
}

int voxel(const _DCMDataStruct& v, int x, int y, int z) {
  size_t i = size_t(DCMData_voxelIndex(v, x, y, z));
  if (v.dataType == DATA_16BIT) return v.buffer[2 * i] | (v.buffer[2 * i + 1] << 8);
  return v.buffer[i];
}

float sampleTrilinear(const _DCMDataStruct& v, float s, float t, float r) {
  const int dims[3] = {v.width, v.height, v.depth};
  const float c[3] = {s, t, r};
  int i0[3], i1[3];
  float f[3];
  for (int k = 0; k < 3; ++k) {
    float u = c[k] * dims[k] - 0.5f;
    float fl = std::floor(u);
    f[k] = u - fl;
    i0[k] = std::min(std::max(int(fl), 0), dims[k] - 1);
    i1[k] = std::min(std::max(int(fl) + 1, 0), dims[k] - 1);
  }
  float sum = 0;
  for (int corner = 0; corner < 8; ++corner) {
    float w = 1;
    int idx[3];
    for (int k = 0; k < 3; ++k) {
      bool hi = (corner >> k) & 1;
      idx[k] = hi ? i1[k] : i0[k];
      w *= hi ? f[k] : 1 - f[k];
    }
    sum += w * voxel(v, idx[0], idx[1], idx[2]);
  }
  return sum;
}

void lookupTable(const std::vector<float>& table, float c, float rgba[4]) {
  const int n = int(table.size() / 4);
  float u = std::min(std::max(c, 0.0f), 1.0f) * (n - 1);
  int a = std::min(int(std::floor(u)), n - 1);
  int b = std::min(a + 1, n - 1);
  float f = u - a;
  for (int k = 0; k < 4; ++k) rgba[k] = table[size_t(a) * 4 + k] * (1 - f) + table[size_t(b) * 4 + k] * f;
}

std::vector<uint8_t> readPixels(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

std::vector<float> defaultTable(int maxScalarValue) {
  const TransferFunctionModel model(maxScalarValue);
  std::vector<float> t;
  for (const auto& entry : model.getTableA())
    for (uint8_t b : entry) t.push_back(b / 255.0f);
  return t;
}

_ShaderParams defaultParams() {
  _ShaderParams p;
  p.floatParams.cursorPosition[0] = p.floatParams.cursorPosition[1] = p.floatParams.cursorPosition[2] = 0.5f;
  p.probeVars.probeRadius = 0.2f;
  p.lensVars.lensRadius = 0.2f;
  return p;
}

_ViewState defaultView(int w, int h) {
  _ViewState v;
  v.viewportWidth = w;
  v.viewportHeight = h;
  return v;
}

::testing::AssertionResult matchesBaseline(const std::string& name, int w, int h, const std::vector<uint8_t>& bottomUp,
                                           int channelTolerance, double maxDifferentFraction) {
  std::vector<uint8_t> top(bottomUp.size());
  for (int y = 0; y < h; ++y) std::copy_n(&bottomUp[px(w, 0, h - 1 - y)], size_t(w) * 4, &top[px(w, 0, y)]);
  for (size_t i = 3; i < top.size(); i += 4) top[i] = 255;
  const std::string baseline = testpaths::dataDir() + "/render/" + name + ".png";
  const std::string actualPath = testpaths::outputDir() + "/" + name + ".png";
  std::string error;
  const char* update = std::getenv("NYRA_UPDATE_BASELINES");
  if (update && std::string(update) == "1") {
    if (!PngImage_write(baseline, w, h, top, &error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess() << "baseline written";
  }
  int bw = 0, bh = 0;
  std::vector<uint8_t> expected;
  if (!PngImage_read(baseline, &bw, &bh, &expected, &error)) {
    PngImage_write(actualPath, w, h, top, nullptr);
    return ::testing::AssertionFailure() << "no baseline (" << error << "); picture written to " << actualPath;
  }
  if (bw != w || bh != h)
    return ::testing::AssertionFailure() << "baseline is " << bw << "x" << bh << ", picture " << w << "x" << h;
  std::vector<uint8_t> diff(top.size(), 0);
  size_t different = 0;
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    int worst = 0;
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(top[i * 4 + k]) - int(expected[i * 4 + k])));
    if (worst > channelTolerance) ++different;
    diff[i * 4 + 0] = uint8_t(std::min(255, worst * 4));
    diff[i * 4 + 1] = diff[i * 4 + 2] = worst > channelTolerance ? 0 : uint8_t(std::min(255, worst * 4));
    diff[i * 4 + 3] = 255;
  }
  const double fraction = double(different) / double(size_t(w) * size_t(h));
  if (fraction > maxDifferentFraction) {
    const std::string diffPath = testpaths::outputDir() + "/" + name + "-diff.png";
    PngImage_write(actualPath, w, h, top, nullptr);
    PngImage_write(diffPath, w, h, diff, nullptr);
    return ::testing::AssertionFailure() << name << ": " << different << " pixels (" << fraction * 100
                                         << "%) differ by more than " << channelTolerance << "; picture " << actualPath
                                         << ", differences " << diffPath;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rt

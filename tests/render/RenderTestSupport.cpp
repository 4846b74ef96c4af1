/*
 * Shared support for the render tests: the first call to `shaders` makes one offscreen GL context
 * and builds the shader library, both kept for the whole test process. Tests call it before any
 * other GL work, because readback and rendering need that context current. The other helpers build
 * small volumes, read the framebuffer back, give default view and shader settings, and compare a
 * picture against a PNG baseline, writing the picture and a difference image when they do not
 * match.
 */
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

namespace rt {

namespace {
std::unique_ptr<GLOffscreenContext> gContext;
std::unique_ptr<ShaderLibrary> gShaders;
std::string gError;
// Set on the first call, so a failed setup is not retried and each later call reports the same
// stored error.
bool gTried = false;
}  // namespace

ShaderLibrary* shaders(std::string* error) {
  if (!gTried) {
    gTried = true;
    gContext.reset(new GLOffscreenContext());
    // If either the context or GL initialisation fails, the context is dropped and no library is
    // built.
    if (!gContext->create(kSurface, kSurface, &gError) || !GLRenderer_initGL(&gError)) {
      gContext.reset();
    } else {
      gShaders.reset(new ShaderLibrary());
      if (!gShaders->build(testpaths::programDir(), &gError)) gShaders.reset();
    }
  }
  // `error` may be null; it is filled only when there is no library.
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

std::vector<uint8_t> readPixels(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
  // Rows are read tightly packed, with w * 4 bytes per row and the bottom row first.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

_ShaderParams defaultParams() {
  _ShaderParams p;
  // Cursor centred on each axis of the normalised volume.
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
  // GL rows come bottom-up while the PNG rows run top-down, so output row y takes input row h - 1
  // - y.
  for (int y = 0; y < h; ++y) std::copy_n(&bottomUp[px(w, 0, h - 1 - y)], size_t(w) * 4, &top[px(w, 0, y)]);
  // Alpha is forced opaque, and only the three colour channels are compared.
  for (size_t i = 3; i < top.size(); i += 4) top[i] = 255;
  const std::string baseline = testpaths::dataDir() + "/render/" + name + ".png";
  const std::string actualPath = testpaths::outputDir() + "/" + name + ".png";
  std::string error;
  const char* update = std::getenv("NYRA_UPDATE_BASELINES");
  // With the variable set to 1, the picture replaces the baseline and the check passes.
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
    // The difference image shows four times the worst channel error, capped at 255. A pixel within
    // tolerance is grey; one outside it is pure red, so an error of 20 gives (80, 0, 0) and an
    // error of 5 gives (20, 20, 20).
    diff[i * 4 + 0] = uint8_t(std::min(255, worst * 4));
    diff[i * 4 + 1] = diff[i * 4 + 2] = worst > channelTolerance ? 0 : uint8_t(std::min(255, worst * 4));
    diff[i * 4 + 3] = 255;
  }
  const double fraction = double(different) / double(size_t(w) * size_t(h));
  // For 256 x 256 pixels at 0.005, 327 differing pixels pass and 328 fail.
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

// The renderer in an offscreen context, checked against values computed here
// from the volume, the transfer functions and the view geometry.
// GLEW before any other GL header.
#include <GL/glew.h>

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "RenderTestSupport.h"
#include "TestPaths.h"
#include "control/ControlVolume.h"
#include "render/RenderPhantom.h"
#include "render/SharedGPUState.h"
#include "render/Volume.h"

namespace {

const float kOrtho = 0.6f;

// Ortho coordinate of the centre of pixel i on an axis of n pixels.
float orthoCoord(int i, int n) { return -kOrtho + (i + 0.5f) * 2.0f * kOrtho / n; }
// Pixel whose centre is nearest to an ortho coordinate.
int pixelAt(float c, int n) { return int(std::floor((c + kOrtho) / (2.0f * kOrtho) * n)); }

bool isBackground3D(const uint8_t* p) {
  return std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 128) <= 1 && std::abs(p[2] - 128) <= 1;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    lib = rt::shaders(&error);
    ASSERT_NE(lib, nullptr) << error;
  }
  // Builds a renderer for a volume (kept alive by the test) at view size n.
  void start(_DCMDataStruct* volume, int n = 256) {
    std::string error;
    renderer.reset(new VolumeRenderer());
    ASSERT_TRUE(renderer->init(volume, lib, n, n, &error)) << error;
  }
  void setTF(int which, const std::vector<float>& table) {
    std::string error;
    ASSERT_TRUE(renderer->uploadTransferFunction(which, table.data(), int(table.size() / 4), &error)) << error;
  }
  std::vector<uint8_t> draw3D(const _ViewState& view, const _ShaderParams& params) {
    depth.assign(size_t(view.viewportWidth) * view.viewportHeight, -5.0f);
    EXPECT_TRUE(renderer->render3D(view, params, &back, depth.data(), depth.size()));
    return rt::readPixels(view.viewportWidth, view.viewportHeight);
  }

  ShaderLibrary* lib = nullptr;
  std::unique_ptr<VolumeRenderer> renderer;
  _ViewHandBack back;
  std::vector<float> depth;
};

std::vector<float> solidTable(int n, float r, float g, float b) {
  std::vector<float> t(size_t(n) * 4);
  for (int k = 0; k < n; ++k) {
    float c = float(k) / float(n - 1);
    t[size_t(k) * 4 + 0] = r;
    t[size_t(k) * 4 + 1] = g;
    t[size_t(k) * 4 + 2] = b;
    t[size_t(k) * 4 + 3] = c;
  }
  return t;
}

_DCMDataStruct solidCube(int n, int value) {
  return rt::makeVolume(n, n, n, DATA_8BIT, [value](int, int, int) { return value; });
}

TEST_F(RendererTest, EveryShaderCompilesAndLinks) {
  std::vector<unsigned int> programs = {lib->shaderProgram3D.id(),
                                        lib->shaderProgramPlain.id(),
                                        lib->shader_depth_storage_volumedata->program,
                                        lib->shader_depth_storage_geometry->program,
                                        lib->shader_toon_cursor3d_axis_x->program,
                                        lib->shader_toon_cursor3d_axis_y->program,
                                        lib->shader_toon_cursor3d_axis_z->program,
                                        lib->shader_toon_cube_wireframe->program,
                                        lib->shader_toon_geometry_wireframe->program,
                                        lib->shader_lens->program,
                                        lib->shader_probe->program,
                                        lib->blockFaces->program,
                                        lib->plainVariants[0]->program,
                                        lib->plainVariants[1]->program,
                                        lib->plainVariants[2]->program,
                                        lib->plainVariants[3]->program};
  for (const ShaderRecord& variant : lib->program3DVariants) programs.push_back(variant->program);
  for (unsigned int program : programs) {
    ASSERT_NE(program, 0u);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    GLuint attached[4];
    GLsizei count = 0;
    glGetAttachedShaders(program, 4, &count, attached);
    ASSERT_EQ(count, 1);
    GLint compiled = GL_FALSE;
    glGetShaderiv(attached[0], GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(compiled, GL_TRUE);
  }
}

TEST_F(RendererTest, MissingHeaderOrShaderFailsWithTheFileNamed) {
  namespace fs = std::filesystem;
  const std::string base = testpaths::scratchDir("MissingShaderFiles");
  fs::create_directories(base + "/shaders");
  for (const auto& entry : fs::directory_iterator(testpaths::programDir() + "/shaders"))
    fs::copy(entry.path(), base + "/shaders/" + entry.path().filename().string());

  struct Case {
    const char* removed;
  } cases[] = {{"glslDefs.h"}, {"toon_cursor_y_fs.glsl"}, {"depth_geometry_storage_fs.glsl"}};
  for (const Case& c : cases) {
    fs::copy(testpaths::programDir() + "/shaders", base + "/shaders",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    fs::remove(base + "/shaders/" + c.removed);
    ShaderLibrary other;
    std::string error;
    EXPECT_FALSE(other.build(base, &error)) << c.removed;
    EXPECT_FALSE(other.isBuilt());
    EXPECT_NE(error.find("shader"), std::string::npos) << error;
    EXPECT_NE(error.find(c.removed), std::string::npos) << error;
  }
}

// A volume beyond the card's 3D texture limit is refused with a message that
// says so, before anything is allocated, and the views try it once only.
TEST_F(RendererTest, TextureRefusalIsReportedOnceWithItsReason) {
  GLint max3D = 0;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
  ASSERT_GT(max3D, 0);
  auto tooWide = rt::makeVolume(max3D + 1, 2, 2, DATA_8BIT, [](int x, int, int) { return x & 255; });
  std::string why;
  EXPECT_FALSE(Volume_checkFits(tooWide, &why));
  EXPECT_NE(why.find("3D texture limit of " + std::to_string(max3D)), std::string::npos) << why;
  EXPECT_NE(why.find(std::to_string(max3D + 1) + " x 2 x 2"), std::string::npos) << why;
  auto fits = rt::makeVolume(9, 7, 5, DATA_16BIT, [](int, int, int) { return 1; });
  EXPECT_TRUE(Volume_checkFits(fits, &why)) << why;

  SharedGPUState state;
  ASSERT_TRUE(state.buildPrograms(testpaths::programDir(), &why)) << why;
  EXPECT_EQ(state.makeRenderer(&tooWide, 64, 64), nullptr);
  EXPECT_TRUE(state.rendererRefused());
  EXPECT_NE(state.lastError().find("3D texture limit"), std::string::npos) << state.lastError();
  // Every later paint of the same pipeline gets no renderer without trying.
  for (int paint = 0; paint < 5; ++paint) EXPECT_EQ(state.makeRenderer(&tooWide, 64, 64), nullptr);
  EXPECT_EQ(state.rendererAttempts(), 1);
  // A new pipeline with a volume that fits gets its renderer.
  state.beginPipeline();
  EXPECT_NE(state.makeRenderer(&fits, 64, 64), nullptr);
  EXPECT_EQ(state.rendererAttempts(), 2);
}

TEST_F(RendererTest, VolumeIsUploadedAsOneChannel) {
  struct Case {
    DataType type;
    int bytes;
  } cases[] = {{DATA_8BIT, 1}, {DATA_16BIT, 2}};
  for (const Case& c : cases) {
    auto v = rt::makeVolume(9, 7, 5, c.type, [](int x, int, int) { return x; });
    start(&v, 64);
    EXPECT_EQ(renderer->volumeBytesPerVoxel(), c.bytes);
  }
  // Unrenderable records are refused with a message instead of uploaded.
  auto shortBuffer = rt::makeVolume(9, 7, 5, DATA_16BIT, [](int, int, int) { return 1; });
  shortBuffer.buffer.resize(10);
  VolumeRenderer r;
  std::string error;
  EXPECT_FALSE(r.init(&shortBuffer, lib, 64, 64, &error));
  EXPECT_FALSE(error.empty());
  auto floats = rt::makeVolume(4, 4, 4, DATA_8BIT, [](int, int, int) { return 1; });
  floats.dataType = DATA_FLOAT;
  error.clear();
  EXPECT_FALSE(r.init(&floats, lib, 64, 64, &error));
  EXPECT_FALSE(error.empty());
}

// A slice pixel shows transfer function A of the volume sampled under it.
// On a display scaled by two the view letters are drawn twice as large, so
// that they read as at scale 1 (bitmaps would stay at their pixel size).
TEST_F(RendererTest, ViewLettersGrowWithThePixelScale) {
  auto v = solidCube(16, 0);
  start(&v, 400);
  _ShaderParams params = rt::defaultParams();
  // Rows and columns of the left letter (yellow pixels in the left fifth).
  auto letterBox = [&](float scale, int n, int* rows, int* cols) {
    renderer->setPixelScale(scale);
    ASSERT_TRUE(renderer->renderSlice(SAGITTAL, n, n, params, &back, nullptr, 0));
    const auto pixels = rt::readPixels(n, n);
    int top = -1, bottom = n, left = n, right = -1;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n / 5; ++x) {
        const uint8_t* p = &pixels[rt::px(n, x, y)];
        if (p[0] > 180 && p[1] > 180 && p[2] < 90) {
          top = std::max(top, y);
          bottom = std::min(bottom, y);
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    *rows = top >= bottom ? top - bottom + 1 : 0;
    *cols = right >= left ? right - left + 1 : 0;
  };
  int rows1 = 0, cols1 = 0, rows2 = 0, cols2 = 0;
  letterBox(1.0f, 200, &rows1, &cols1);
  letterBox(2.0f, 400, &rows2, &cols2);
  ASSERT_GT(rows1, 8);
  ASSERT_GT(cols1, 5);
  EXPECT_NEAR(double(rows2) / rows1, 2.0, 0.4) << rows1 << " rows at scale 1, " << rows2 << " at scale 2";
  EXPECT_NEAR(double(cols2) / cols1, 2.0, 0.6) << cols1 << " columns at scale 1, " << cols2 << " at scale 2";
  renderer->setPixelScale(1.0f);
}

TEST_F(RendererTest, SlicePixelIsTransferFunctionOfTheVoxelUnderIt) {
  // Not cubic, anisotropic spacing, 16 bits: axis or extent mix-ups show.
  auto v = rt::makeVolume(
      33, 41, 27, DATA_16BIT, [](int x, int y, int z) { return 40 * x + 25 * y + 31 * z + 100; }, 1.0f, 1.0f, 1.5f);
  const int n = 200;
  start(&v, n);
  const auto table = ref::colourTable(2048);
  setTF(0, table);
  setTF(1, solidTable(2048, 1, 0, 0));
  const float ex = v.normalizedExtent[0], ey = v.normalizedExtent[1], ez = v.normalizedExtent[2];
  _ShaderParams params = rt::defaultParams();
  params.floatParams.cursorPosition[0] = 0.37f;
  params.floatParams.cursorPosition[1] = 0.61f;
  params.floatParams.cursorPosition[2] = 0.45f;
  for (int view : {SAGITTAL, CORONAL, AXIAL}) {
    ASSERT_TRUE(renderer->renderSlice(view, n, n, params, &back, nullptr, 0));
    auto pixels = rt::readPixels(n, n);
    int checked = 0;
    for (int py = 2; py < n; py += 7) {
      for (int px = 3; px < n; px += 7) {
        const float X = orthoCoord(px, n), Y = orthoCoord(py, n);
        float tex[3];
        if (view == SAGITTAL) {
          float u = X + ex / 2, w = Y + ey / 2;
          tex[0] = u / ex;
          tex[1] = w / ey;
          tex[2] = params.floatParams.cursorPosition[0];
        } else if (view == CORONAL) {
          float u = Y + ey / 2, w = ez / 2 - X;
          tex[0] = params.floatParams.cursorPosition[1];
          tex[1] = u / ey;
          tex[2] = w / ez;
        } else {
          float u = ex / 2 - Y, w = ez / 2 - X;
          tex[0] = u / ex;
          tex[1] = params.floatParams.cursorPosition[2];
          tex[2] = w / ez;
        }
        bool inside = true, nearEdge = false;
        for (float t : tex) {
          inside = inside && t >= 0 && t <= 1;
          nearEdge = nearEdge || t < 0.02f || t > 0.98f;
        }
        const uint8_t* p = &pixels[rt::px(n, px, py)];
        if (nearEdge) continue;
        if (!inside) {
          EXPECT_EQ(p[0], 128) << "view " << view << " pixel " << px << "," << py;
          continue;
        }
        const float value = ref::sampleTrilinear(v, tex[0], tex[1], tex[2]);
        float rgba[4];
        ref::lookupTable(table, value / float(v.maxScalarValue), rgba);
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(p[k], rgba[k] * 255.0f, 3.0f)
              << "view " << view << " pixel " << px << "," << py << " channel " << k;
        ++checked;
      }
    }
    EXPECT_GT(checked, 150) << "view " << view;
  }
}

TEST_F(RendererTest, SliceOutsideTheVolumeShowsNothingAndDepthIsHandedBackOnlyWithTheCursorOrProbe) {
  auto v = solidCube(16, 200);
  const int n = 64;
  start(&v, n);
  _ShaderParams params = rt::defaultParams();
  std::vector<float> sliceDepth(size_t(n) * n, -1.0f);
  ASSERT_TRUE(renderer->renderSlice(AXIAL, n, n, params, &back, sliceDepth.data(), sliceDepth.size()));
  EXPECT_FALSE(back.depthImageWritten);
  EXPECT_EQ(sliceDepth[0], -1.0f);
  EXPECT_EQ(back.viewport[2], n);
  EXPECT_EQ(back.viewport[3], n);

  params.renderVars.useCursor3D = true;
  ASSERT_TRUE(renderer->renderSlice(AXIAL, n, n, params, &back, sliceDepth.data(), sliceDepth.size()));
  EXPECT_TRUE(back.depthImageWritten);
  EXPECT_FLOAT_EQ(sliceDepth[0], 1.0f);                                    // corner: cleared
  EXPECT_NEAR(sliceDepth[size_t(n / 2 + 5) * n + n / 2 + 5], 0.5f, 1e-3);  // the slice at z = 0
  // Too small a buffer: nothing written, the size needed reported.
  std::vector<float> small(10, -1.0f);
  ASSERT_TRUE(renderer->renderSlice(AXIAL, n, n, params, &back, small.data(), small.size()));
  EXPECT_FALSE(back.depthImageWritten);
  EXPECT_EQ(back.depthPixels, size_t(n) * n);
  EXPECT_EQ(small[0], -1.0f);

  // The probe's slice picks read the same depth.
  params.renderVars.useCursor3D = false;
  params.probeVars.useProbe3D = true;
  std::fill(sliceDepth.begin(), sliceDepth.end(), -1.0f);
  ASSERT_TRUE(renderer->renderSlice(CORONAL, n, n, params, &back, sliceDepth.data(), sliceDepth.size()));
  EXPECT_TRUE(back.depthImageWritten);
  EXPECT_FLOAT_EQ(sliceDepth[0], 1.0f);
  EXPECT_NEAR(sliceDepth[size_t(n / 2 + 5) * n + n / 2 + 5], 0.5f, 1e-3);

  params.probeVars.useProbe3D = false;
  params.floatParams.cursorPosition[2] = 1.3f;  // beyond the last slice
  ASSERT_TRUE(renderer->renderSlice(AXIAL, n, n, params, &back, nullptr, 0));
  auto pixels = rt::readPixels(n, n);
  const uint8_t* centre = &pixels[rt::px(n, n / 2, n / 2)];
  EXPECT_EQ(centre[0], 128);
  EXPECT_EQ(centre[1], 128);
}

TEST_F(RendererTest, BackgroundKeepsTheClearColour) {
  // An empty corner region inside the box: rays there meet nothing.
  auto v = rt::makeVolume(32, 32, 32, DATA_8BIT, [](int x, int y, int z) {
    float dx = x - 15.5f, dy = y - 15.5f, dz = z - 15.5f;
    return dx * dx + dy * dy + dz * dz < 12.0f * 12.0f ? 180 : 0;
  });
  const int n = 128;
  start(&v, n);
  auto pixels = draw3D(rt::defaultView(n, n), rt::defaultParams());
  const int inBoxCorner = pixelAt(-0.47f, n);  // inside the box (half size 0.5), outside the ball
  for (auto xy : {std::make_pair(0, 0), std::make_pair(n - 1, n - 1), std::make_pair(inBoxCorner, inBoxCorner),
                  std::make_pair(n - 1 - inBoxCorner, inBoxCorner)}) {
    EXPECT_TRUE(isBackground3D(&pixels[rt::px(n, xy.first, xy.second)])) << xy.first << "," << xy.second;
    EXPECT_FLOAT_EQ(depth[size_t(xy.second) * n + xy.first], 1.0f);
  }
  EXPECT_FALSE(isBackground3D(&pixels[rt::px(n, n / 2, n / 2)]));
  EXPECT_LT(depth[size_t(n / 2) * n + n / 2], 1.0f);
}

// Clipping on a side removes exactly the volume on that side of the plane.
TEST_F(RendererTest, ClipPlaneRemovesExactlyItsHalf) {
  auto v = solidCube(32, 200);
  const int n = 128;
  start(&v, n);
  struct Case {
    int plane;
    float position;
    bool side1, side2, flip;
    bool keepBelow;  // which side of the plane must remain
  } cases[] = {
      {1, 0.5f, true, false, false, true}, {1, 0.5f, true, false, true, false}, {1, 0.3f, false, true, false, false},
      {1, 0.3f, false, true, true, true},  {2, 0.7f, true, false, false, true},
  };
  for (const Case& c : cases) {
    _ShaderParams params = rt::defaultParams();
    params.floatParams.cursorPosition[c.plane] = c.position;
    params.intParams.clippingPlaneSide1[c.plane] = c.side1;
    params.intParams.clippingPlaneSide2[c.plane] = c.side2;
    params.renderVars.flipPlaneSide1 = c.flip;
    auto pixels = draw3D(rt::defaultView(n, n), params);
    int kept = 0, removed = 0;
    for (int i = 2; i < n - 2; ++i) {
      // Identity view: screen x is object x - 0.5, screen y object y - 0.5.
      const float along = orthoCoord(i, n) + 0.5f;  // object coordinate across the plane
      if (along < 0.02f || along > 0.98f || std::abs(along - c.position) < 0.02f) continue;
      const bool shouldKeep = c.keepBelow ? along < c.position : along > c.position;
      const int x = c.plane == 1 ? i : n / 2, y = c.plane == 1 ? n / 2 : i;
      const bool background = isBackground3D(&pixels[rt::px(n, x, y)]);
      EXPECT_EQ(background, !shouldKeep) << "plane " << c.plane << " at " << c.position << " pixel " << i;
      (shouldKeep ? kept : removed)++;
    }
    EXPECT_GT(kept, 10);
    EXPECT_GT(removed, 10);
  }
  // Clipping along the viewing axis moves the visible surface to the plane.
  _ShaderParams params = rt::defaultParams();
  params.floatParams.cursorPosition[0] = 0.5f;
  params.intParams.clippingPlaneSide1[0] = 1;
  draw3D(rt::defaultView(n, n), params);
  // Window depth of object z: eye z = z - 0.5, depth = 0.5 - eye z / 6 for glOrtho(..., -3, 3).
  EXPECT_NEAR(depth[size_t(n / 2) * n + n / 2], 0.5f, 0.01f);
  draw3D(rt::defaultView(n, n), rt::defaultParams());
  EXPECT_NEAR(depth[size_t(n / 2) * n + n / 2], 0.5f - 0.5f / 6.0f, 0.01f);
}

TEST_F(RendererTest, DrawnPlaneShowsTheSliceOnTheCutFace) {
  auto v = rt::makeVolume(32, 32, 32, DATA_8BIT, [](int x, int, int) { return 60 + 5 * x; });
  const int n = 128;
  start(&v, n);
  _ShaderParams params = rt::defaultParams();
  params.floatParams.cursorPosition[0] = 0.5f;  // sagittal plane, along z
  params.intParams.clippingPlaneSide1[0] = 1;
  params.intParams.drawPlaneSide1[0] = 1;
  auto pixels = draw3D(rt::defaultView(n, n), params);
  // The ray arrives from the larger z side: the plane is drawn opaque with TF A.
  const auto gray = ref::defaultTable(v.maxScalarValue);
  for (int px : {n / 4 + 3, n / 2, 3 * n / 4 - 3}) {
    const float s = orthoCoord(px, n) + 0.5f;
    float rgba[4];
    ref::lookupTable(gray, ref::sampleTrilinear(v, s, 0.5f, 0.5f) / float(v.maxScalarValue), rgba);
    EXPECT_NEAR(pixels[rt::px(n, px, n / 2)], rgba[0] * 255.0f, 3.0f) << px;
    EXPECT_NEAR(depth[size_t(n / 2) * n + px], 0.5f, 0.01f);
  }
}

TEST_F(RendererTest, ControlVolumeTagsHideAndColourVoxels) {
  auto v = solidCube(32, 200);
  const int n = 128;
  for (int z = 0; z < 32; ++z)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        uint8_t* tag = &v.controlVolume[size_t(DCMData_voxelIndex(v, x, y, z)) * 4];
        if (x < 6)
          tag[0] = 1;  // erased
        else if (x < 10)
          tag[0] = 6;  // being erased
        else if (x >= 16 && x < 22)
          tag[0] = 2;                         // painted
        if (x >= 24 && z >= 24) tag[1] = 10;  // a peeled layer near the viewer
      }
  start(&v, n);
  auto column = [&](float objectX) { return pixelAt(objectX - 0.5f, n); };
  _ShaderParams params = rt::defaultParams();
  auto pixels = draw3D(rt::defaultView(n, n), params);
  EXPECT_TRUE(isBackground3D(&pixels[rt::px(n, column(3.0f / 32), n / 2)]));
  EXPECT_TRUE(isBackground3D(&pixels[rt::px(n, column(8.0f / 32), n / 2)]));
  const uint8_t* painted = &pixels[rt::px(n, column(19.0f / 32), n / 2)];
  EXPECT_GT(painted[0], painted[2] + 100) << "painted voxels are orange";
  const uint8_t* plain = &pixels[rt::px(n, column(13.0f / 32), n / 2)];
  EXPECT_GT(plain[0], 240);
  EXPECT_GT(plain[2], 240);
  // Layer 10 stays while depth_slicing is below it and goes once it is reached.
  const size_t layered = size_t(n / 2) * n + column(28.0f / 32);
  const float surface = 0.5f - 0.5f / 6.0f;
  EXPECT_NEAR(depth[layered], surface, 0.01f);
  params.floatParams.depthSlicing = 9.0f / 255.0f;
  draw3D(rt::defaultView(n, n), params);
  EXPECT_NEAR(depth[layered], surface, 0.01f);
  params.floatParams.depthSlicing = 10.0f / 255.0f;
  draw3D(rt::defaultView(n, n), params);
  EXPECT_NEAR(depth[layered], 0.5f - (24.0f / 32 - 0.5f) / 6.0f, 0.01f);
}

// Measurement marks on opaque voxels: points of reference green, points of
// interest magenta, lines yellow, in the 3D view and in a slice.
TEST_F(RendererTest, MeasurementMarksShowTheirColours) {
  auto v = solidCube(32, 200);
  const struct {
    int from, to;  // voxel columns along x
    uint8_t tag;
    uint8_t rgb[3];
  } marks[] = {{4, 10, TAG_POR, {0, 255, 0}}, {12, 18, TAG_POI, {255, 0, 255}}, {20, 26, TAG_LINE, {255, 255, 0}}};
  for (int z = 0; z < 32; ++z)
    for (int y = 0; y < 32; ++y)
      for (const auto& m : marks)
        for (int x = m.from; x < m.to; ++x) v.controlVolume[size_t(DCMData_voxelIndex(v, x, y, z)) * 4] = m.tag;
  const int n = 128;
  start(&v, n);
  setTF(0, solidTable(256, 1.0f, 1.0f, 1.0f));
  _ShaderParams params = rt::defaultParams();
  const auto view3D = draw3D(rt::defaultView(n, n), params);
  ASSERT_TRUE(renderer->renderSlice(SAGITTAL, n, n, params, &back, nullptr, 0));
  const auto slice = rt::readPixels(n, n);
  for (const auto& m : marks) {
    SCOPED_TRACE(int(m.tag));
    const float x = (m.from + m.to) / 2.0f / 32.0f - 0.5f;
    const uint8_t* shown = &view3D[rt::px(n, pixelAt(x, n), n / 2)];
    const uint8_t* cut = &slice[rt::px(n, pixelAt(x, n), pixelAt(0.0f, n))];
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(shown[c], m.rgb[c], 3) << c;
      EXPECT_NEAR(cut[c], m.rgb[c], 3) << c;
    }
  }
  // Between the marks the voxels keep the transfer function's white.
  const uint8_t* plain = &view3D[rt::px(n, pixelAt(11.0f / 32 - 0.5f, n), n / 2)];
  EXPECT_GT(plain[0], 240);
  EXPECT_GT(plain[1], 240);
}

// Skipping empty space (and the programs without unused features) must give
// the picture and depth of the plain march from the box face.
TEST_F(RendererTest, EmptySpaceSkippingDoesNotChangeThePicture) {
  for (DataType type : {DATA_16BIT, DATA_8BIT}) {
    _DCMDataStruct v = rt::smallHead(type);
    ASSERT_GT(v.width, 0);
    for (int z = 20; z < 40; ++z)
      for (int y = 30; y < 40; ++y)
        for (int x = 0; x < 61; ++x) v.controlVolume[size_t(DCMData_voxelIndex(v, x, y, z)) * 4] = 2;
    const int n = 160;
    start(&v, n);
    _ViewState view = rt::turnedView(n, n, 0.6f);
    struct Case {
      bool tags, clip, draw;
      float noise;
    } cases[] = {{false, false, false, 0.0f},
                 {true, false, false, 0.0f},
                 {false, true, false, 0.1f},
                 {true, true, true, 0.0f},
                 {true, false, false, 0.3f}};
    for (const Case& k : cases) {
      if (!k.tags) std::fill(v.controlVolume.begin(), v.controlVolume.end(), 0);
      std::string error;
      ASSERT_TRUE(renderer->uploadControlVolume(&error)) << error;
      _ShaderParams params = rt::defaultParams();
      params.floatParams.noiseThreshold = k.noise;
      params.floatParams.cursorPosition[2] = 0.6f;
      params.intParams.clippingPlaneSide1[2] = k.clip;
      params.intParams.drawPlaneSide2[1] = k.draw;
      renderer->setEmptySpaceSkipping(true);
      auto fast = draw3D(view, params);
      auto fastDepth = depth;
      renderer->setEmptySpaceSkipping(false);
      auto plain = draw3D(view, params);
      int worst = 0;
      for (size_t i = 0; i < fast.size(); ++i) worst = std::max(worst, std::abs(int(fast[i]) - int(plain[i])));
      EXPECT_LE(worst, 1) << "type " << type << " tags " << k.tags << " clip " << k.clip << " draw " << k.draw
                          << " noise " << k.noise;
      float worstDepth = 0;
      for (size_t i = 0; i < depth.size(); ++i) worstDepth = std::max(worstDepth, std::abs(depth[i] - fastDepth[i]));
      EXPECT_LT(worstDepth, 1e-4f) << "type " << type;
    }
  }
}

TEST_F(RendererTest, SliceShowsProbeAndTags) {
  auto v = solidCube(32, 200);
  // Erased voxels on the far side of the plane's x range, painted ones next to them.
  for (int y = 0; y < 32; ++y)
    for (int x = 24; x < 32; ++x) v.controlVolume[size_t(DCMData_voxelIndex(v, x, y, 16)) * 4] = 1;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) v.controlVolume[size_t(DCMData_voxelIndex(v, x, y, 16)) * 4] = 2;
  const int n = 128;
  start(&v, n);
  setTF(1, solidTable(256, 1.0f, 0.0f, 0.0f));
  _ShaderParams params = rt::defaultParams();
  params.probeVars.useProbe3D = true;
  params.probeVars.probeRadius = 0.15f;
  params.probeVars.probe3DPosition[0] = 0.3f;  // object x (horizontal in the sagittal view)
  params.probeVars.probe3DPosition[1] = 0.5f;
  params.probeVars.probe3DPosition[2] = 0.5f;  // on the slice plane
  ASSERT_TRUE(renderer->renderSlice(SAGITTAL, n, n, params, &back, nullptr, 0));
  auto pixels = rt::readPixels(n, n);
  const uint8_t* inside = &pixels[rt::px(n, pixelAt(0.3f - 0.5f + 0.05f, n), pixelAt(0.05f, n))];
  const uint8_t* outside = &pixels[rt::px(n, pixelAt(0.6f - 0.5f, n), pixelAt(0.0f, n))];
  EXPECT_GT(inside[0], 240);
  EXPECT_LT(inside[1], 20);
  EXPECT_GT(outside[1], 240);
  // Plane 0 at z = 16.5 / 32 runs through the tagged voxels.
  params.probeVars.useProbe3D = false;
  params.floatParams.cursorPosition[0] = 16.5f / 32.0f;
  ASSERT_TRUE(renderer->renderSlice(SAGITTAL, n, n, params, &back, nullptr, 0));
  pixels = rt::readPixels(n, n);
  const uint8_t* erased = &pixels[rt::px(n, pixelAt(28.0f / 32 - 0.5f, n), pixelAt(0.0f, n))];
  const uint8_t* painted = &pixels[rt::px(n, pixelAt(4.0f / 32 - 0.5f, n), pixelAt(4.0f / 32 - 0.5f, n))];
  const uint8_t* plain = &pixels[rt::px(n, pixelAt(12.0f / 32 - 0.5f, n), pixelAt(0.0f, n))];
  EXPECT_NEAR(erased[1], 0.3 * 255, 3) << "erased voxels are dimmed";
  EXPECT_GT(painted[0], painted[2] + 100) << "painted voxels are orange";
  EXPECT_GT(plain[2], 240);
}

// Measurement and sphere marks show in their colours wherever they are, also
// on voxels that the transfer function makes transparent and below the noise
// threshold, with and without empty-space skipping, in the 3D view and a
// slice; the depth image finds them for picking.
TEST_F(RendererTest, MarksShowInTheirColoursOnTransparentVoxels) {
  // Air (0) everywhere but a wall at the far side (z < 6) behind the marks.
  auto v = rt::makeVolume(32, 32, 32, DATA_8BIT, [](int, int, int z) { return z < 6 ? 200 : 0; });
  struct Mark {
    uint8_t tag;
    int x0;  // columns x0 .. x0 + 3, rows 12 .. 19, layers 14 .. 17
  } marks[] = {{TAG_POR, 2}, {TAG_POI, 8}, {TAG_LINE, 14}, {TAG_SPHERE, 20}};
  for (const Mark& m : marks)
    for (int z = 14; z < 18; ++z)
      for (int y = 12; y < 20; ++y)
        for (int x = m.x0; x < m.x0 + 4; ++x) v.controlVolume[size_t(DCMData_voxelIndex(v, x, y, z)) * 4] = m.tag;
  const int n = 128;
  start(&v, n);
  setTF(0, solidTable(256, 1.0f, 1.0f, 1.0f));  // value 0: white with opacity 0
  auto at = [&](const std::vector<uint8_t>& pixels, int x0) {
    return &pixels[rt::px(n, pixelAt((x0 + 2.0f) / 32 - 0.5f, n), n / 2)];
  };
  auto expectMarks = [&](const std::vector<uint8_t>& pixels, const std::string& what) {
    const uint8_t* por = at(pixels, 2);
    const uint8_t* poi = at(pixels, 8);
    const uint8_t* line = at(pixels, 14);
    const uint8_t* sphere = at(pixels, 20);
    const int expected[3][3] = {{0, 255, 0}, {255, 0, 255}, {255, 255, 0}};
    const uint8_t* opaque[3] = {por, poi, line};
    for (int m = 0; m < 3; ++m)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(opaque[m][k], expected[m][k], 3) << what << " mark " << m << " channel " << k;
    // The sphere mark tints towards (0, 0.6, 1).
    EXPECT_GT(sphere[2], 200) << what;
    EXPECT_LT(sphere[0], sphere[1]) << what;
    EXPECT_LT(sphere[1], sphere[2]) << what;
  };
  const float markSurface = 0.5f - (18.0f / 32 - 0.5f) / 6.0f;
  for (bool skipping : {true, false}) {
    renderer->setEmptySpaceSkipping(skipping);
    for (float noise : {0.0f, 0.9f}) {
      const std::string what = std::string("skipping ") + (skipping ? "on" : "off") + " noise " + std::to_string(noise);
      _ShaderParams params = rt::defaultParams();
      params.floatParams.noiseThreshold = noise;
      auto pixels = draw3D(rt::defaultView(n, n), params);
      expectMarks(pixels, what);
      EXPECT_NEAR(depth[size_t(n / 2) * n + pixelAt(4.0f / 32 - 0.5f, n)], markSurface, 0.01f) << what;
      // Beside the marks the wall shows, unless the noise threshold hides it.
      const uint8_t* wall = at(pixels, 26);
      if (noise > 0)
        EXPECT_TRUE(isBackground3D(wall)) << what;
      else
        EXPECT_GT(wall[0], 200) << what;
    }
  }
  _ShaderParams params = rt::defaultParams();
  params.floatParams.cursorPosition[0] = 15.5f / 32;  // the sagittal plane through the marks
  ASSERT_TRUE(renderer->renderSlice(SAGITTAL, n, n, params, &back, nullptr, 0));
  expectMarks(rt::readPixels(n, n), "sagittal slice");
}

// The probe and the volume depth start their rays at the entry image of the
// occupied blocks: with skipping off they must not read an old one.
TEST_F(RendererTest, ProbeAndVolumeDepthIgnoreAStaleBlockEntryWithSkippingOff) {
  _DCMDataStruct v = rt::smallHead();
  ASSERT_GT(v.width, 0);
  const int n = 160;
  start(&v, n);
  setTF(1, solidTable(2048, 1.0f, 0.0f, 0.0f));
  auto turned = [&](float angle) {
    _ViewState view = rt::turnedView(n, n, angle);
    view.queryToolType = QUERY_PROBE;
    return view;
  };
  _ShaderParams params = rt::defaultParams();
  params.probeVars.probe3DPosition[0] = params.probeVars.probe3DPosition[1] = 0.4f;
  params.probeVars.probe3DPosition[2] = 0.4f;
  renderer->setEmptySpaceSkipping(true);
  const auto expected = draw3D(turned(-1.2f), params);
  const auto expectedDepth = depth;
  draw3D(turned(0.8f), params);  // leaves the entry image of another view
  renderer->setEmptySpaceSkipping(false);
  const auto pixels = draw3D(turned(-1.2f), params);
  int worst = 0;
  for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(int(pixels[i]) - int(expected[i])));
  EXPECT_LE(worst, 1);
  float worstDepth = 0;
  for (size_t i = 0; i < depth.size(); ++i) worstDepth = std::max(worstDepth, std::abs(depth[i] - expectedDepth[i]));
  EXPECT_LT(worstDepth, 1e-4f);
}

// Each slice view marks the cursor and the probe with a cross of the two
// axes it shows (x red, y green, z blue) where they lie on the slice.
TEST_F(RendererTest, SlicesMarkTheCursorAndTheProbe) {
  auto v = solidCube(32, 200);
  const int n = 128;
  start(&v, n);
  const float point[3] = {0.3f, 0.45f, 0.7f};
  struct Case {
    int kind, ia, ib;
    bool red, green, blue;
  } cases[] = {
      {SAGITTAL, 0, 1, true, true, false}, {CORONAL, 1, 2, false, true, true}, {AXIAL, 0, 2, true, false, true}};
  // Tool 0: the cursor, 1: the probe, 2: neither.
  for (int tool = 0; tool < 3; ++tool) {
    _ShaderParams params = rt::defaultParams();
    params.renderVars.useCursor3D = tool == 0;
    params.probeVars.useProbe3D = tool == 1;
    std::copy(point, point + 3, params.floatParams.cursor3DPosition);
    std::copy(point, point + 3, params.probeVars.probe3DPosition);
    for (const Case& c : cases) {
      SCOPED_TRACE("tool " + std::to_string(tool) + " view " + std::to_string(c.kind));
      ASSERT_TRUE(renderer->renderSlice(c.kind, n, n, params, &back, nullptr, 0));
      const auto pixels = rt::readPixels(n, n);
      double mv[16], pr[16], wx, wy, wz;
      for (int i = 0; i < 16; ++i) {
        mv[i] = back.modelViewMatrix[i];
        pr[i] = back.projectionMatrix[i];
      }
      ASSERT_TRUE(gluProject(point[c.ia], point[c.ib], 0.0, mv, pr, back.viewport, &wx, &wy, &wz));
      int counts[3] = {0, 0, 0};
      for (int y = std::max(0, int(wy) - 12); y <= std::min(n - 1, int(wy) + 12); ++y)
        for (int x = std::max(0, int(wx) - 12); x <= std::min(n - 1, int(wx) + 12); ++x) {
          const uint8_t* p = &pixels[rt::px(n, x, y)];
          for (int ch = 0; ch < 3; ++ch)
            if (p[ch] > 200 && p[(ch + 1) % 3] < 110 && p[(ch + 2) % 3] < 110) ++counts[ch];
        }
      const bool expected[3] = {c.red && tool < 2, c.green && tool < 2, c.blue && tool < 2};
      for (int ch = 0; ch < 3; ++ch) {
        if (expected[ch])
          EXPECT_GT(counts[ch], 3) << "channel " << ch;
        else
          EXPECT_EQ(counts[ch], 0) << "channel " << ch;
      }
    }
  }
}

// The voxels under the mesh are handed out, also for a surface seen edge-on
// from the view's own direction.
TEST_F(RendererTest, VoxelizationTagsTheVoxelsUnderTheMesh) {
  auto v = solidCube(32, 100);
  const int n = 128;
  start(&v, n);
  std::vector<float> d0(size_t(n) * n), d1(size_t(n) * n), d2(size_t(n) * n);
  float* images[3] = {d0.data(), d1.data(), d2.data()};
  struct Case {
    int fixedAxis;  // the square lies in the plane (this axis) = 0.5
  } cases[] = {{2}, {1}};
  for (const Case& c : cases) {
    // A square over texture coordinates 0.25 .. 0.75 of the two other axes.
    const int u = (c.fixedAxis + 1) % 3, w = (c.fixedAxis + 2) % 3;
    const float corners[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    std::vector<float> triangles;
    for (int k : order) {
      float q[3];
      q[c.fixedAxis] = 0.5f;
      q[u] = corners[k][0];
      q[w] = corners[k][1];
      triangles.insert(triangles.end(), q, q + 3);
    }
    std::vector<int> counts(32 * 32 * 32, 0);
    int outside = 0, total = 0;
    ASSERT_TRUE(renderer->renderVoxelize(rt::defaultView(n, n), rt::defaultParams(), triangles.data(), 6, images,
                                         d0.size(), [&](int x, int y, int z) {
                                           ++total;
                                           const int q[3] = {x, y, z};
                                           bool off = std::abs(q[c.fixedAxis] - 16) > 1;
                                           for (int a : {u, w}) off = off || q[a] < 7 || q[a] > 24;
                                           outside += off;
                                           if (!off) counts[size_t((z * 32 + y) * 32 + x)]++;
                                         }));
    EXPECT_GT(total, 500) << "axis " << c.fixedAxis;
    EXPECT_EQ(outside, 0) << "axis " << c.fixedAxis;
    // Every voxel column of the square is reached.
    int covered = 0;
    for (int a = 9; a < 23; ++a)
      for (int b = 9; b < 23; ++b) {
        bool hit = false;
        for (int f = 15; f <= 17; ++f) {
          int q[3];
          q[c.fixedAxis] = f;
          q[u] = a;
          q[w] = b;
          hit = hit || counts[size_t((q[2] * 32 + q[1]) * 32 + q[0])] > 0;
        }
        covered += hit;
      }
    EXPECT_EQ(covered, 14 * 14) << "axis " << c.fixedAxis;
  }
  // No mesh: nothing tagged, depth images stay cleared.
  int calls = 0;
  ASSERT_TRUE(renderer->renderVoxelize(rt::defaultView(n, n), rt::defaultParams(), nullptr, 0, images, d0.size(),
                                       [&](int, int, int) { ++calls; }));
  EXPECT_EQ(calls, 0);
  EXPECT_FLOAT_EQ(d1[size_t(n / 2) * n + n / 2], 1.0f);
}

// The control volume's own upload goes through the renderer, which then
// draws with the tag lookups: erased voxels disappear, and reappear after
// the eraser reset.
TEST_F(RendererTest, ControlVolumeUploadsThroughTheRenderer) {
  auto v = solidCube(32, 200);
  const int n = 128;
  start(&v, n);
  ControlVolume cv(&v, renderer->getControlVolumeTextureID(), renderer.get());
  const int centre = pixelAt(0.0f, n);
  auto pixels = draw3D(rt::defaultView(n, n), rt::defaultParams());
  ASSERT_FALSE(isBackground3D(&pixels[rt::px(n, centre, centre)]));
  // No tag yet: no texture of the volume's size on the card.
  EXPECT_EQ(renderer->controlBytesPerVoxel(), 0);
  for (int z = 0; z < 32; ++z)
    for (int y = 12; y < 20; ++y)
      for (int x = 12; x < 20; ++x) v.controlVolume[size_t(DCMData_voxelIndex(v, x, y, z)) * 4] = 1;
  ASSERT_TRUE(cv.LoadControlVolume());
  EXPECT_EQ(renderer->controlBytesPerVoxel(), 4);
  pixels = draw3D(rt::defaultView(n, n), rt::defaultParams());
  EXPECT_TRUE(isBackground3D(&pixels[rt::px(n, centre, centre)]));
  cv.clearControlVolume(0, 1);
  EXPECT_EQ(renderer->controlBytesPerVoxel(), 0);
  pixels = draw3D(rt::defaultView(n, n), rt::defaultParams());
  EXPECT_FALSE(isBackground3D(&pixels[rt::px(n, centre, centre)]));
}

TEST_F(RendererTest, NoiseThresholdHidesLowValues) {
  auto v = rt::makeVolume(32, 32, 32, DATA_8BIT, [](int x, int, int) { return x < 16 ? 40 : 200; });
  v.maxScalarValue = 200;
  const int n = 128;
  start(&v, n);
  _ShaderParams params = rt::defaultParams();
  auto pixels = draw3D(rt::defaultView(n, n), params);
  const int low = pixelAt(-0.25f, n), high = pixelAt(0.25f, n);
  EXPECT_FALSE(isBackground3D(&pixels[rt::px(n, low, n / 2)]));
  params.floatParams.noiseThreshold = 100.0f / 255.0f;
  pixels = draw3D(rt::defaultView(n, n), params);
  EXPECT_TRUE(isBackground3D(&pixels[rt::px(n, low, n / 2)]));
  EXPECT_FALSE(isBackground3D(&pixels[rt::px(n, high, n / 2)]));
}

// With fewer stored bits than the element has, the enhanced values still span
// the element's range, and the threshold is a fraction of that range.
TEST_F(RendererTest, NoiseThresholdIsAFractionOfTheWholeRange) {
  auto v = rt::makeVolume(32, 32, 32, DATA_16BIT, [](int x, int, int) { return x < 16 ? 20000 : 60000; });
  v.bitsStored = 12;
  v.highBit = 11;
  const int n = 128;
  start(&v, n);
  _ShaderParams params = rt::defaultParams();
  const int low = pixelAt(-0.25f, n), high = pixelAt(0.25f, n);
  const struct {
    float fraction;
    bool lowShown, highShown;
  } cases[] = {{0.0f, true, true}, {0.25f, true, true}, {0.5f, false, true}, {1.0f, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    params.floatParams.noiseThreshold = c.fraction;
    auto pixels = draw3D(rt::defaultView(n, n), params);
    EXPECT_EQ(!isBackground3D(&pixels[rt::px(n, low, n / 2)]), c.lowShown);
    EXPECT_EQ(!isBackground3D(&pixels[rt::px(n, high, n / 2)]), c.highShown);
  }
}

// The depth image under a pixel un-projects onto the volume's surface.
TEST_F(RendererTest, DepthUnprojectsOntoTheVolumeSurface) {
  const int dim = 64;
  const float radius = 24.0f;
  auto v = rt::makeVolume(dim, dim, dim, DATA_8BIT, [&](int x, int y, int z) {
    float dx = x + 0.5f - 32, dy = (y + 0.5f - 32) * 1.3f, dz = z + 0.5f - 32;
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= radius ? 150 : 0;
  });
  const int n = 160;
  start(&v, n);
  _ViewState view = rt::defaultView(n, n);
  // Rotation of 50 degrees about (1, 2, 0.5), column-major.
  float ax[3] = {1, 2, 0.5f};
  float len = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
  for (float& a : ax) a /= len;
  const float c = std::cos(0.8727f), s = std::sin(0.8727f), t = 1 - c;
  const float r[9] = {t * ax[0] * ax[0] + c,         t * ax[0] * ax[1] + s * ax[2], t * ax[0] * ax[2] - s * ax[1],
                      t * ax[0] * ax[1] - s * ax[2], t * ax[1] * ax[1] + c,         t * ax[1] * ax[2] + s * ax[0],
                      t * ax[0] * ax[2] + s * ax[1], t * ax[1] * ax[2] - s * ax[0], t * ax[2] * ax[2] + c};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) view.rotationMatrix[col * 4 + row] = r[col * 3 + row];
  view.scale = 1.2f;
  view.translation[0] = 0.04f;
  view.translation[1] = -0.03f;
  draw3D(view, rt::defaultParams());
  ASSERT_TRUE(back.depthImageWritten);
  double mv[16], pr[16];
  for (int i = 0; i < 16; ++i) {
    mv[i] = back.modelViewMatrix[i];
    pr[i] = back.projectionMatrix[i];
  }
  int hits = 0;
  for (int y = 0; y < n; y += 5) {
    for (int x = 0; x < n; x += 5) {
      const float d = depth[size_t(y) * n + x];
      if (d >= 1.0f) continue;
      double ox, oy, oz;
      ASSERT_TRUE(gluUnProject(x + 0.5, y + 0.5, d, mv, pr, back.viewport, &ox, &oy, &oz));
      // Object to voxel coordinates (cube: extents 1, 64 voxels per unit).
      const double vx = ox * dim - 32, vy = (oy * dim - 32) * 1.3, vz = oz * dim - 32;
      const double distance = std::sqrt(vx * vx + vy * vy + vz * vz);
      EXPECT_NEAR(distance, radius, 1.6) << "pixel " << x << "," << y;
      ++hits;
    }
  }
  EXPECT_GT(hits, 100);
}

TEST_F(RendererTest, ResizeFollowsTheViewAndBoundsTheDepthCopy) {
  auto v = solidCube(16, 200);
  start(&v, 64);
  for (auto size : {std::make_pair(64, 48), std::make_pair(200, 100), std::make_pair(31, 77)}) {
    ASSERT_TRUE(renderer->resize(size.first, size.second));
    _ViewState view = rt::defaultView(size.first, size.second);
    std::vector<float> d(size_t(size.first) * size.second, -1.0f);
    ASSERT_TRUE(renderer->render3D(view, rt::defaultParams(), &back, d.data(), d.size()));
    EXPECT_EQ(renderer->getOffscreenWidth(), size.first);
    EXPECT_EQ(renderer->getOffscreenHeight(), size.second);
    EXPECT_EQ(back.viewport[2], size.first);
    EXPECT_EQ(back.viewport[3], size.second);
    EXPECT_TRUE(back.depthImageWritten);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    EXPECT_LT(d[size_t(size.second / 2) * size.first + size.first / 2], 1.0f);
    EXPECT_GE(d.back(), 0.0f);
  }
  // A drawing at a new size without a resize first still matches the view.
  std::vector<float> d(size_t(90) * 90, -1.0f);
  ASSERT_TRUE(renderer->render3D(rt::defaultView(90, 90), rt::defaultParams(), &back, d.data(), d.size()));
  EXPECT_EQ(renderer->getOffscreenWidth(), 90);
  // A buffer too small for the view is left alone.
  std::vector<float> small(100, -1.0f);
  ASSERT_TRUE(renderer->render3D(rt::defaultView(90, 90), rt::defaultParams(), &back, small.data(), small.size()));
  EXPECT_FALSE(back.depthImageWritten);
  EXPECT_EQ(back.depthPixels, size_t(90) * 90);
  EXPECT_EQ(small[0], -1.0f);
}

TEST_F(RendererTest, ProbeClassifiesItsInsideWithTransferFunctionB) {
  auto v = solidCube(32, 200);
  const int n = 128;
  start(&v, n);
  setTF(1, solidTable(256, 1.0f, 0.0f, 0.0f));
  _ViewState view = rt::defaultView(n, n);
  view.queryToolType = QUERY_PROBE;
  _ShaderParams params = rt::defaultParams();
  // Sphere around the centre of the face the viewer sees (object z = 1).
  params.probeVars.probe3DPosition[0] = 0.5f;
  params.probeVars.probe3DPosition[1] = 0.5f;
  params.probeVars.probe3DPosition[2] = 1.0f;
  params.probeVars.probeRadius = 0.2f;
  auto pixels = draw3D(view, params);
  const uint8_t* inside = &pixels[rt::px(n, n / 2, n / 2)];
  const uint8_t* outside = &pixels[rt::px(n, pixelAt(0.4f, n), n / 2)];
  EXPECT_GT(inside[0], 200);
  EXPECT_LT(inside[1], 60);
  EXPECT_GT(outside[1], 200) << "outside the probe transfer function A (gray)";
  // The depth image comes from the plain classification with a tool too.
  EXPECT_NEAR(depth[size_t(n / 2) * n + n / 2], 0.5f - 0.5f / 6.0f, 0.01f);
  // The wireframe only when asked for.
  params.probeVars.selectionGeometryVisible = true;
  auto withSphere = draw3D(view, params);
  EXPECT_NE(withSphere, pixels);
}

TEST_F(RendererTest, LensMagnifiesOnlyInsideItsOutline) {
  _DCMDataStruct v;
  _PhantomOptions options;
  options.width = options.height = options.depth = 48;
  options.dataType = DATA_8BIT;
  options.maxValue = 255;
  ASSERT_TRUE(RenderPhantom_makeHead(v, options));
  const int n = 128;
  start(&v, n);
  _ViewState view = rt::defaultView(n, n);
  _ShaderParams params = rt::defaultParams();
  auto plain = draw3D(view, params);
  view.queryToolType = QUERY_LENS;
  for (int k = 0; k < 3; ++k) params.lensVars.lensPosition[k] = v.normalizedExtent[k] / 2;
  params.lensVars.lensPosition[2] = v.normalizedExtent[2];
  params.lensVars.lensRadius = 0.15f;
  params.lensVars.lensZooming = 1.0f;
  for (int k = 0; k < 3; ++k) params.lensVars.focalPoint[k] = params.lensVars.lensPosition[k];
  params.lensVars.focalPoint[2] = 0.0f;
  auto lens = draw3D(view, params);
  int changedInside = 0, changedOutside = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float X = orthoCoord(x, n), Y = orthoCoord(y, n);
      const float r = std::sqrt(X * X + Y * Y);
      bool differs = false;
      for (int k = 0; k < 3; ++k)
        differs = differs || std::abs(lens[rt::px(n, x, y) + k] - plain[rt::px(n, x, y) + k]) > 2;
      if (r < 0.13f) changedInside += differs;
      if (r > 0.17f) changedOutside += differs;
    }
  EXPECT_GT(changedInside, 50);
  EXPECT_EQ(changedOutside, 0);
}

TEST_F(RendererTest, CursorStrokesAndBoxOutlineAreDrawn) {
  auto v = solidCube(16, 0);  // nothing visible: the strokes are not behind anything
  const int n = 128;
  start(&v, n);
  _ViewState view = rt::defaultView(n, n);
  _ShaderParams params = rt::defaultParams();
  for (int k = 0; k < 3; ++k) params.floatParams.cursor3DPosition[k] = 0.5f;
  params.renderVars.useCursor3D = true;
  auto none = draw3D(view, params);
  view.queryToolType = QUERY_CURSOR3D;
  auto cursor = draw3D(view, params);
  const int along = pixelAt(0.06f, n), centre = pixelAt(0.0f, n);
  const uint8_t* xStroke = &cursor[rt::px(n, along, centre)];
  const uint8_t* yStroke = &cursor[rt::px(n, centre, along)];
  EXPECT_GT(xStroke[0], 200);
  EXPECT_LT(xStroke[1], 80);
  EXPECT_GT(yStroke[1], 200);
  EXPECT_LT(yStroke[0], 80);
  EXPECT_TRUE(isBackground3D(&none[rt::px(n, along, centre)])) << "no strokes without the cursor tool";

  view.queryToolType = QUERY_NONE;
  view.boundingBoxChecked = true;
  auto boxed = draw3D(view, params);
  bool red = false;
  for (int dx = -1; dx <= 1; ++dx) {
    const uint8_t* p = &boxed[rt::px(n, pixelAt(-0.5f, n) + dx, n / 2)];
    red = red || (p[0] > 200 && p[1] < 50 && p[2] < 50);
  }
  EXPECT_TRUE(red);
}

// The box outline lies under the volume: seen obliquely, its hidden edges
// show through empty space but never across visible tissue.
TEST_F(RendererTest, BoxOutlineIsHiddenByTheVolumeInFrontOfIt) {
  const int n = 160;
  _ViewState view = rt::defaultView(n, n);
  view.boundingBoxChecked = true;
  // 30 degrees about y, then 25 about x: every edge of the box projects
  // inside its silhouette or onto it.
  const float a = 30.0f * float(M_PI) / 180.0f, b = 25.0f * float(M_PI) / 180.0f;
  const float ry[9] = {std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a)};
  const float rx[9] = {1, 0, 0, 0, std::cos(b), std::sin(b), 0, -std::sin(b), std::cos(b)};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += rx[k * 3 + r] * ry[c * 3 + k];
      view.rotationMatrix[c * 4 + r] = sum;
    }
  _ShaderParams params = rt::defaultParams();
  auto isRed = [](const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; };

  struct Case {
    int value;
    bool edgesInsideShow;
  } cases[] = {{0, true}, {255, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto v = solidCube(16, c.value);
    start(&v, n);
    setTF(0, solidTable(256, 0.1f, 0.9f, 0.2f));
    view.boundingBoxChecked = false;
    const auto plain = draw3D(view, params);
    view.boundingBoxChecked = true;
    const auto boxed = draw3D(view, params);
    // Red inside the silhouette of the box (away from its outer outline):
    // pixels with background on none of their neighbours two steps away.
    int redInside = 0, redTotal = 0;
    for (int y = 2; y < n - 2; ++y)
      for (int x = 2; x < n - 2; ++x) {
        if (!isRed(&boxed[rt::px(n, x, y)])) continue;
        ++redTotal;
        bool inner = true;
        for (int dy = -2; dy <= 2 && inner; dy += 4)
          for (int dx = -2; dx <= 2 && inner; dx += 4) inner = !isBackground3D(&boxed[rt::px(n, x + dx, y + dy)]);
        if (inner && !isBackground3D(&plain[rt::px(n, x, y)])) ++redInside;
      }
    if (c.edgesInsideShow) {
      // Nothing visible: the far edges show through the empty box.
      EXPECT_GT(redTotal, 4 * n / 3);
    } else {
      // An opaque cube covers every edge inside its silhouette.
      EXPECT_EQ(redInside, 0);
      EXPECT_GT(redTotal, 0) << "the outline still shows where the volume does not";
    }
  }
}

// Odd widths: rows of 181 bytes or 181 shorts are not 4-byte aligned.
TEST_F(RendererTest, OddWidthVolumesUploadAndRenderCorrectly) {
  struct Case {
    DataType type;
    std::function<int(int, int, int)> value;
  } cases[] = {
      {DATA_8BIT, [](int x, int y, int) { return (x + 3 * y) % 256; }},
      {DATA_16BIT, [](int x, int y, int z) { return 300 * x + 7 * y + z; }},
  };
  const int n = 256;
  for (const Case& c : cases) {
    auto v = rt::makeVolume(181, 120, 7, c.type, c.value);
    start(&v, n);
    const auto gray = ref::defaultTable(v.maxScalarValue);
    _ShaderParams params = rt::defaultParams();
    params.floatParams.cursorPosition[0] = 3.5f / 7.0f;
    ASSERT_TRUE(renderer->renderSlice(SAGITTAL, n, n, params, &back, nullptr, 0));
    auto pixels = rt::readPixels(n, n);
    const float ex = v.normalizedExtent[0], ey = v.normalizedExtent[1];
    int checked = 0;
    for (int py = 0; py < n; py += 3)
      for (int px = 0; px < n; px += 3) {
        const float s = (orthoCoord(px, n) + ex / 2) / ex, t = (orthoCoord(py, n) + ey / 2) / ey;
        if (s < 0.01f || s > 0.99f || t < 0.01f || t > 0.99f) continue;
        const float value = ref::sampleTrilinear(v, s, t, params.floatParams.cursorPosition[0]);
        float rgba[4];
        ref::lookupTable(gray, value / float(v.maxScalarValue), rgba);
        ASSERT_NEAR(pixels[rt::px(n, px, py)], rgba[0] * 255.0f, 4.0f) << px << "," << py;
        ++checked;
      }
    EXPECT_GT(checked, 500);
  }
}

}  // namespace

namespace {

// A head phantom turned about y, for the level-of-detail and jitter tests.
struct TurnedHead {
  _DCMDataStruct volume;
  _ViewState view;
  explicit TurnedHead(int n) : volume(rt::smallHead()), view(rt::turnedView(n, n, 0.6f)) {}
};

}  // namespace

// Frames drawn at a reduced resolution while the user interacts leave no
// trace: the still frame after them equals one drawn without them, for each
// tool; a reduced frame hands back no depth image and says when the kept one
// no longer matches the view.
TEST_F(RendererTest, StillFrameAfterReducedFramesEqualsAFrameWithout) {
  const int n = 160;
  TurnedHead head(n);
  for (int tool : {QUERY_NONE, QUERY_CURSOR3D, QUERY_PROBE, QUERY_LENS}) {
    SCOPED_TRACE(tool);
    start(&head.volume, n);
    _ShaderParams params = rt::defaultParams();
    params.renderVars.useCursor3D = tool == QUERY_CURSOR3D;
    params.probeVars.selectionGeometryVisible = tool == QUERY_PROBE;
    for (int a = 0; a < 3; ++a) {
      params.floatParams.cursor3DPosition[a] = head.volume.normalizedExtent[a] / 2;
      params.probeVars.probe3DPosition[a] = head.volume.normalizedExtent[a] / 2;
      params.lensVars.lensPosition[a] = head.volume.normalizedExtent[a] / 2;
      params.lensVars.focalPoint[a] = head.volume.normalizedExtent[a] / 2;
    }
    params.lensVars.lensZooming = 1.0f;
    _ViewState view = head.view;
    view.queryToolType = tool;
    const std::vector<uint8_t> reference = draw3D(view, params);
    const std::vector<float> referenceDepth = depth;
    ASSERT_TRUE(back.depthImageWritten);

    // Reduced frames of the same view keep the depth image; the picture is
    // the volume at a lower resolution (close to the still frame, not equal).
    for (int f : {2, 3, 4}) {
      _ViewState reduced = view;
      reduced.reduction = f;
      const std::vector<uint8_t> coarse = draw3D(reduced, params);
      EXPECT_FALSE(back.depthImageWritten) << f;
      EXPECT_FALSE(back.depthImageStale) << f;
      EXPECT_EQ(back.viewport[2], n);
      EXPECT_EQ(back.viewport[3], n);
      long sum = 0;
      for (size_t i = 0; i < coarse.size(); ++i) sum += std::abs(int(coarse[i]) - int(reference[i]));
      EXPECT_LT(double(sum) / double(coarse.size()), 12.0) << f;
    }
    // A turned view makes the kept depth stale.
    _ViewState turned = view;
    turned.reduction = 2;
    turned.rotationMatrix[0] = 1;
    turned.rotationMatrix[2] = 0;
    turned.rotationMatrix[8] = 0;
    turned.rotationMatrix[10] = 1;
    draw3D(turned, params);
    EXPECT_TRUE(back.depthImageStale);

    // The still frame equals the first, byte for byte, and so does its depth.
    EXPECT_EQ(draw3D(view, params), reference);
    EXPECT_EQ(depth, referenceDepth);
  }
}

// The depth image drawn alone for a pick equals the one a full frame hands back.
TEST_F(RendererTest, ExactDepthAloneEqualsTheFrameDepth) {
  const int n = 128;
  TurnedHead head(n);
  start(&head.volume, n);
  const _ShaderParams params = rt::defaultParams();
  draw3D(head.view, params);
  const std::vector<float> frameDepth = depth;
  const _ViewHandBack frameBack = back;
  int foreground = 0;
  for (float d : frameDepth) foreground += d < 1.0f;
  ASSERT_GT(foreground, n * n / 10);
  _ViewState reduced = head.view;
  reduced.reduction = 3;
  reduced.rotationMatrix[1] = 0.1f;  // another view first: the kept depth goes stale
  draw3D(reduced, params);
  std::vector<float> alone(frameDepth.size(), -5.0f);
  _ViewHandBack out;
  ASSERT_TRUE(renderer->renderDepth3D(head.view, params, &out, alone.data(), alone.size()));
  EXPECT_TRUE(out.depthImageWritten);
  float worst = 0;
  for (size_t i = 0; i < alone.size(); ++i) worst = std::max(worst, std::abs(alone[i] - frameDepth[i]));
  EXPECT_LT(worst, 1e-5f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out.modelViewMatrix[i], frameBack.modelViewMatrix[i]) << i;
}

// The per-pixel ray offsets: the same picture every time, and closer to a
// picture sampled four times as densely than the picture without them (the
// rings of samples on planes parallel to the entry face are gone).
TEST_F(RendererTest, JitteredFrameIsDeterministicAndCloserToAFineReference) {
  const int n = 160;
  TurnedHead head(n);
  start(&head.volume, n);
  const _ShaderParams params = rt::defaultParams();
  // A table whose opacity rises steeply, so that the sampling shows.
  std::vector<float> table = ref::defaultTable(head.volume.maxScalarValue);
  const int entries = int(table.size() / 4);
  for (int k = 0; k < entries; ++k) table[size_t(k) * 4 + 3] = k > entries / 5 ? 0.35f : 0.0f;
  setTF(0, table);
  const float step = renderer->getStepSize();

  // On by default.
  const std::vector<uint8_t> jittered = draw3D(head.view, params);
  EXPECT_EQ(draw3D(head.view, params), jittered);
  renderer->setRayJitter(true);
  EXPECT_EQ(draw3D(head.view, params), jittered);
  renderer->setRayJitter(false);
  const std::vector<uint8_t> plain = draw3D(head.view, params);
  EXPECT_NE(plain, jittered);

  // The reference: a quarter of the step, each sample's opacity corrected so
  // that a length of material is as opaque as before.
  std::vector<float> fine = table;
  for (int k = 0; k < entries; ++k) fine[size_t(k) * 4 + 3] = 1.0f - std::pow(1.0f - table[size_t(k) * 4 + 3], 0.25f);
  setTF(0, fine);
  renderer->setStepSize(step / 4);
  renderer->setRayJitter(true);
  const std::vector<uint8_t> reference = draw3D(head.view, params);
  auto rms = [&](const std::vector<uint8_t>& a) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      for (int c = 0; c < 3; ++c) sum += std::pow(double(a[i + c]) - double(reference[i + c]), 2);
    return std::sqrt(sum / double(a.size() / 4 * 3));
  };
  const double before = rms(plain), after = rms(jittered);
  RecordProperty("rms_without_jitter", std::to_string(before));
  RecordProperty("rms_with_jitter", std::to_string(after));
  std::printf("RMS from the quarter-step reference: %.3f without jitter, %.3f with\n", before, after);
  EXPECT_LT(after, before);
  renderer->setStepSize(step);
}

// Gradient shading with a light at the viewer: an opaque white sphere is
// brightest where its surface faces the viewer and darkens towards its
// outline; without shading it is evenly white, and switching shading off
// again gives the picture drawn before it was ever on.
TEST_F(RendererTest, ShadingBrightensASphereTowardsTheLight) {
  const int m = 48;
  const float radius = 0.38f * m;
  auto v = rt::makeVolume(m, m, m, DATA_8BIT, [&](int x, int y, int z) {
    const float d = std::sqrt(std::pow(x + 0.5f - m / 2.0f, 2.0f) + std::pow(y + 0.5f - m / 2.0f, 2.0f) +
                              std::pow(z + 0.5f - m / 2.0f, 2.0f));
    // A soft edge over two voxels, as scanned tissue has.
    return int(std::clamp((radius + 1.0f - d) / 2.0f, 0.0f, 1.0f) * 200.0f);
  });
  v.maxScalarValue = 200;
  const int n = 128;
  start(&v, n);
  // White, opaque from a quarter of the range up: the first sample inside
  // the edge hides all behind it.
  std::vector<float> table = solidTable(256, 1.0f, 1.0f, 1.0f);
  for (int k = 0; k < 256; ++k) table[size_t(k) * 4 + 3] = k > 64 ? 1.0f : 0.0f;
  setTF(0, table);
  setTF(1, table);
  _ShaderParams params = rt::defaultParams();
  const _ViewState view = rt::defaultView(n, n);
  const std::vector<uint8_t> plain = draw3D(view, params);
  params.renderVars.shading = true;
  const std::vector<uint8_t> shaded = draw3D(view, params);
  params.renderVars.shading = false;
  EXPECT_EQ(draw3D(view, params), plain);

  // Mean red over a few pixels at a share of the outline's radius, right of
  // the centre.
  const float outline = radius / m * v.normalizedExtent[0];
  auto at = [&](const std::vector<uint8_t>& img, float share) {
    const int x = pixelAt(share * outline, n), y = n / 2;
    double sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) sum += img[rt::px(n, x + dx, y + dy)];
    return sum / 9.0;
  };
  EXPECT_NEAR(at(plain, 0.0f), at(plain, 0.85f), 3.0);
  EXPECT_GT(at(plain, 0.0f), 240.0);
  // Facing the light the surface keeps its colour; it darkens outwards.
  EXPECT_GT(at(shaded, 0.0f), 230.0);
  EXPECT_GT(at(shaded, 0.0f), at(shaded, 0.5f) + 10.0);
  EXPECT_GT(at(shaded, 0.5f), at(shaded, 0.85f) + 30.0);
  // The background stays as it is.
  EXPECT_TRUE(isBackground3D(&shaded[rt::px(n, 2, 2)]));
}

// Where the phantom's anatomy lands in the views, and pictures of the 3D view
// compared with baselines.
// GLEW before any other GL header.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RenderTestSupport.h"
#include "render/InteractionsFrame.h"
#include "render/RenderPhantom.h"

namespace {

const int kSize = 256;

struct Mask {
  std::vector<bool> on;
  int count = 0;
  bool operator==(const Mask& o) const { return on == o.on; }
};

bool isLabel(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 60; }

// Label-coloured pixels in the columns [x0, x1) around the labels' row.
Mask labelMask(const std::vector<uint8_t>& pixels, int x0, int x1) {
  Mask m;
  for (int y = kSize / 2 - 6; y < kSize / 2 + 24; ++y)
    for (int x = x0; x < x1; ++x) {
      bool on = isLabel(&pixels[rt::px(kSize, x, y)]);
      m.on.push_back(on);
      m.count += on;
    }
  return m;
}

class OrientationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    lib = rt::shaders(&error);
    ASSERT_NE(lib, nullptr) << error;
    _PhantomOptions options;
    options.width = 91;
    options.height = 109;
    options.depth = 91;
    options.spacing[0] = options.spacing[1] = options.spacing[2] = 2.0f;
    options.dataType = DATA_16BIT;
    options.maxValue = 4095;
    ASSERT_TRUE(RenderPhantom_makeHead(volume, options));
    renderer.reset(new VolumeRenderer());
    ASSERT_TRUE(renderer->init(&volume, lib, kSize, kSize, &error)) << error;
  }
  // The letter alone, drawn where a view draws its labels.
  Mask letter(const char* text, int x, int x0, int x1) {
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer->displayLabel(text, x, kSize / 2, kSize, kSize);
    return labelMask(rt::readPixels(kSize, kSize), x0, x1);
  }

  ShaderLibrary* lib = nullptr;
  _DCMDataStruct volume;
  std::unique_ptr<VolumeRenderer> renderer;
};

// The letters name the sides they show: the marker on the patient's left is
// on the "L" side of the coronal and axial views, the face on the "F" side
// of the sagittal view.
TEST_F(OrientationTest, LettersNameTheSidesTheyShow) {
  const _PhantomLandmarks l = RenderPhantom_landmarks();
  const Mask L = letter("L", 2, 0, 20), R = letter("R", kSize - 12, kSize - 14, kSize);
  const Mask F = letter("F", 2, 0, 20), B = letter("B", kSize - 12, kSize - 14, kSize);
  ASSERT_GT(L.count, 10);
  ASSERT_GT(F.count, 10);
  ASSERT_FALSE(L == F);
  ASSERT_FALSE(R == B);

  _ShaderParams params = rt::defaultParams();
  params.floatParams.cursorPosition[0] = l.nose[2];        // sagittal plane through the nose
  params.floatParams.cursorPosition[1] = l.leftMarker[0];  // coronal plane through the marker
  params.floatParams.cursorPosition[2] = l.leftMarker[1];  // axial plane through the marker
  _ViewHandBack back;

  for (int view : {CORONAL, AXIAL}) {
    ASSERT_TRUE(renderer->renderSlice(view, kSize, kSize, params, &back, nullptr, 0));
    auto pixels = rt::readPixels(kSize, kSize);
    EXPECT_TRUE(labelMask(pixels, 0, 20) == L) << "view " << view << ": left letter is not L";
    EXPECT_TRUE(labelMask(pixels, kSize - 14, kSize) == R) << "view " << view << ": right letter is not R";
    // The marker is the brightest structure.
    double sumX = 0;
    int count = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 20; x < kSize - 14; ++x) {
        const uint8_t* p = &pixels[rt::px(kSize, x, y)];
        if (p[0] > 240 && p[1] > 240 && p[2] > 240) {
          sumX += x;
          ++count;
        }
      }
    ASSERT_GT(count, 20) << "view " << view;
    EXPECT_LT(sumX / count, kSize / 2 - 20) << "view " << view << ": marker not on the left";
  }

  ASSERT_TRUE(renderer->renderSlice(SAGITTAL, kSize, kSize, params, &back, nullptr, 0));
  auto pixels = rt::readPixels(kSize, kSize);
  EXPECT_TRUE(labelMask(pixels, 0, 20) == F);
  EXPECT_TRUE(labelMask(pixels, kSize - 14, kSize) == B);
  // Tissue on the row through the nose reaches further from the centre on the left.
  const float ex = volume.normalizedExtent[0], ey = volume.normalizedExtent[1];
  const int row = int((l.nose[1] * ey - ey / 2 + 0.6f) / 1.2f * kSize);
  const int first = int((-ex / 2 + 0.6f) / 1.2f * kSize) + 1, last = int((ex / 2 + 0.6f) / 1.2f * kSize) - 1;
  int leftmost = -1, rightmost = -1;
  for (int x = first; x <= last; ++x) {
    if (pixels[rt::px(kSize, x, row)] > 20) {
      if (leftmost < 0) leftmost = x;
      rightmost = x;
    }
  }
  ASSERT_GE(leftmost, 0);
  const int centre = kSize / 2;
  EXPECT_GT(centre - leftmost, rightmost - centre + 8) << "face not on the F side";
}

// Pictures of the 3D view. Tolerance: a pixel differs when a channel is off
// by more than 12 of 255; at most 0.5 % of the pixels may differ.
TEST_F(OrientationTest, ThreeDViewMatchesBaselines) {
  struct Case {
    const char* name;
    float m0, m2, m8, m10;  // rotation about y in the upper 3x3 (elements 0, 2, 8, 10)
    int tool;
  } cases[] = {
      {"phantom-3d-left", 1, 0, 0, 1, QUERY_NONE},   // identity: the patient's left side
      {"phantom-3d-back", 0, 1, -1, 0, QUERY_NONE},  // the reset orientation
      {"phantom-3d-front", 0, -1, 1, 0, QUERY_NONE},
  };
  for (const Case& c : cases) {
    _ViewState view = rt::turnedView(kSize, kSize, c.m0, c.m2, c.m8, c.m10);
    view.queryToolType = c.tool;
    std::vector<float> depth(size_t(kSize) * kSize);
    _ViewHandBack back;
    ASSERT_TRUE(renderer->render3D(view, rt::defaultParams(), &back, depth.data(), depth.size()));
    EXPECT_TRUE(rt::matchesBaseline(c.name, kSize, kSize, rt::readPixels(kSize, kSize), 12, 0.005));
  }
}

// The interaction state's preset sides drawn through the renderer give the
// pictures of the same sides above, and the drawn view's matrices, viewport
// and depth image land in the interaction state.
TEST_F(OrientationTest, PresetSidesOfTheInteractionStateDrawAsTheirBaselines) {
  // The frame is drawn with what the interaction state holds, as the
  // canvases draw it: its static records start as a new pipeline sets them.
  Interactions::resetStaticParams(volume);
  Interactions::floatParams.noiseThreshold = 0.0f;
  Interactions::floatParams.depthSlicing = 0.0f;
  Interactions interactions(&volume);
  struct Case {
    const char* baseline;
    void (Interactions::*preset)();
  } cases[] = {
      {"phantom-3d-back", &Interactions::resetTransformations},
      {"phantom-3d-front", &Interactions::setFrontVolumeSide},
      {"phantom-3d-left", &Interactions::setLeftVolumeSide},
  };
  std::vector<float> depth(size_t(kSize) * kSize);
  for (const Case& c : cases) {
    (interactions.*c.preset)();
    _ViewState view;
    _ShaderParams params;
    RenderFrame_fromInteractions(interactions, kSize, kSize, &view, &params);
    ASSERT_EQ(view.queryToolType, QUERY_NONE);  // the baselines show no tool
    for (int plane = 0; plane < 3; ++plane) EXPECT_NEAR(params.floatParams.cursorPosition[plane], 0.5f, 0.02f);
    _ViewHandBack back;
    ASSERT_TRUE(renderer->render3D(view, params, &back, depth.data(), depth.size()));
    EXPECT_TRUE(rt::matchesBaseline(c.baseline, kSize, kSize, rt::readPixels(kSize, kSize), 12, 0.005));
    EXPECT_TRUE(RenderFrame_handBack(interactions, VOLUME3D, back, depth.data()));
    EXPECT_EQ(interactions.getViewport(VOLUME3D)[2], kSize);
    EXPECT_EQ(interactions.getDepthBufferWidth(VOLUME3D), kSize);
    EXPECT_EQ(interactions.getDepthBufferHeight(VOLUME3D), kSize);
    EXPECT_FLOAT_EQ(interactions.getModelViewMatrix(VOLUME3D)[14], back.modelViewMatrix[14]);
  }
}

}  // namespace

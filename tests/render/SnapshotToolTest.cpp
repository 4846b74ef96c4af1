// nyra-snapshot run on a phantom series and on a project header: its PNG is
// the renderer's own picture of the same view, size, side and noise
// threshold, drawn here from explicitly set state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DicomFixture.h"
#include "RenderTestSupport.h"
#include "TestPaths.h"
#include "data/Import.h"
#include "data/VolumeLoad.h"
#include "interaction/Interactions.h"
#include "project/ProjectFiles.h"
#include "render/PngImage.h"

namespace {

// A 24 x 20 x 16 box with a bright cube off its centre: the sides differ.
std::string writeSeries() {
  dicomfixture::Anatomy head = dicomfixture::makeBox(24, 20, 16, 1.0, 1.0, 1.0, 600);
  for (int k = 2; k < 9; ++k)
    for (int j = 5; j < 15; ++j)
      for (int i = 4; i < 14; ++i) head.at(i, j, k) = 3000;
  dicomfixture::Layout layout;
  layout.rowAxis = dicomfixture::AXIS_X;
  layout.columnAxis = dicomfixture::AXIS_Y;
  layout.bitsStored = 12;
  const std::string dir = testpaths::scratchDir("SnapshotTool") + "/series";
  EXPECT_TRUE(dicomfixture::writeSeries(head, layout, dir));
  return dir;
}

// Runs the tool; the picture it wrote (rows from the top), or empty.
std::vector<uint8_t> runTool(const std::string& input, const std::string& name, const std::string& options, int* width,
                             int* height) {
  const std::string out = testpaths::outputDir() + "/" + name + ".png";
  std::remove(out.c_str());
  const std::string command = testpaths::programDir() + "/nyra-snapshot " + input + " " + out + " " + options;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<uint8_t> rgba;
  std::string error;
  EXPECT_TRUE(PngImage_read(out, width, height, &rgba, &error)) << error;
  return rgba;
}

// Channels of the two pictures (the tool's from the top, ours from the
// bottom) differing by more than 1.
int differences(const std::vector<uint8_t>& top, const std::vector<uint8_t>& bottomUp, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        n += std::abs(int(top[rt::px(w, x, h - 1 - y) + c]) - int(bottomUp[rt::px(w, x, y) + c])) > 1;
  return n;
}

// The plane positions after a view reset: the middle slice of each plane.
void middlePlanes(const _DCMDataStruct& v, _ShaderParams* p) {
  Interactions::resetStaticParams(v);
  Interactions state(const_cast<_DCMDataStruct*>(&v));
  state.resetTransformations();
  for (int i = 0; i < 3; ++i) p->floatParams.cursorPosition[i] = Interactions::floatParams.cursorPosition[i];
}

TEST(SnapshotToolTest, PicturesAreTheRenderersOwnForSeriesAndProjects) {
  std::string error;
  ShaderLibrary* lib = rt::shaders(&error);
  ASSERT_NE(lib, nullptr) << error;
  const std::string series = writeSeries();
  const std::unique_ptr<Import> import = VolumeLoad_import(series);
  ASSERT_TRUE(import->isValid()) << import->errorMessage();
  _DCMDataStruct* data = import->getDataStruct();

  // A project of the same volume whose saved noise threshold hides the box
  // but not the cube.
  int box = 1 << 30, cube = 0;
  for (int z = 0; z < data->depth; ++z)
    for (int y = 0; y < data->height; ++y)
      for (int x = 0; x < data->width; ++x) {
        box = std::min(box, ref::voxel(*data, x, y, z));
        cube = std::max(cube, ref::voxel(*data, x, y, z));
      }
  ASSERT_LT(box + 2, cube);
  const int noise = (box + cube) / 2;
  const std::string project = testpaths::scratchDir("SnapshotToolProject") + "/phantom";
  ASSERT_TRUE(Project_write(project, *data, noise, &error)) << error;
  const float noiseFraction = float(double(noise) / (std::pow(2.0, data->bitsStored) - 1.0));

  struct Case {
    const char* name;
    std::string input, options;
    int view, width, height;
    float rotation[4];  // elements 0, 2, 8, 10 of the rotation about the vertical axis
    float noise;
  } cases[] = {
      {"snapshot-3d-left", series, "--view 3d --side left --size 120x96", VOLUME3D, 120, 96, {1, 0, 0, 1}, 0},
      {"snapshot-3d-front", series, "--side front --size 100x100", VOLUME3D, 100, 100, {0, -1, 1, 0}, 0},
      // (Sizes where no box edge falls on a pixel centre: rasterisation of
      // such ties may differ between drawables.)
      {"snapshot-axial", series, "--view axial --size 93x107", AXIAL, 93, 107, {1, 0, 0, 1}, 0},
      {"snapshot-project",
       project + ".dat",
       "--view 3d --side front --size 100x100",
       VOLUME3D,
       100,
       100,
       {0, -1, 1, 0},
       noiseFraction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int w = 0, h = 0;
    const std::vector<uint8_t> tool = runTool(c.input, c.name, c.options, &w, &h);
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);

    VolumeRenderer renderer;
    ASSERT_TRUE(renderer.init(data, lib, w, h, &error)) << error;
    _ShaderParams params = rt::defaultParams();
    middlePlanes(*data, &params);
    params.floatParams.noiseThreshold = c.noise;
    _ViewHandBack back;
    std::vector<float> depth(size_t(w) * h);
    if (c.view == VOLUME3D) {
      _ViewState view = rt::defaultView(w, h);
      view.rotationMatrix[0] = c.rotation[0];
      view.rotationMatrix[2] = c.rotation[1];
      view.rotationMatrix[8] = c.rotation[2];
      view.rotationMatrix[10] = c.rotation[3];
      ASSERT_TRUE(renderer.render3D(view, params, &back, depth.data(), depth.size()));
    } else {
      ASSERT_TRUE(renderer.renderSlice(c.view, w, h, params, &back, depth.data(), depth.size()));
    }
    const std::vector<uint8_t> ours = rt::readPixels(w, h);
    EXPECT_EQ(differences(tool, ours, w, h), 0);
    if (c.noise > 0) {
      // The saved threshold matters: without it the picture differs.
      params.floatParams.noiseThreshold = 0;
      _ViewState view = rt::defaultView(w, h);
      view.rotationMatrix[0] = c.rotation[0];
      view.rotationMatrix[2] = c.rotation[1];
      view.rotationMatrix[8] = c.rotation[2];
      view.rotationMatrix[10] = c.rotation[3];
      ASSERT_TRUE(renderer.render3D(view, params, &back, depth.data(), depth.size()));
      EXPECT_GT(differences(tool, rt::readPixels(w, h), w, h), w * h / 20);
    }
  }
}

// --scale draws the same view finer: a 60 x 48 view at twice its size is
// the 120 x 96 view. --turntable writes its frames of a full turn and no more.
TEST(SnapshotToolTest, ScaleAndTurntable) {
  const std::string series = writeSeries();
  int w = 0, h = 0, sw = 0, sh = 0;
  const std::vector<uint8_t> big = runTool(series, "snapshot-big", "--side left --size 120x96", &w, &h);
  const std::vector<uint8_t> scaled =
      runTool(series, "snapshot-scaled", "--side left --size 60x48 --scale 2", &sw, &sh);
  ASSERT_EQ(sw, 120);
  ASSERT_EQ(sh, 96);
  EXPECT_TRUE(scaled == big);

  const std::string dir = testpaths::scratchDir("SnapshotTurntable");
  const std::string command =
      testpaths::programDir() + "/nyra-snapshot " + series + " " + dir + "/turn.png --size 64x48 --turntable 4";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 1; i <= 4; ++i) {
    std::vector<uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(PngImage_read(dir + "/turn-00" + std::to_string(i) + ".png", &w, &h, &rgba, &error)) << error;
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    frames.push_back(rgba);
  }
  std::FILE* fifth = std::fopen((dir + "/turn-005.png").c_str(), "rb");
  EXPECT_EQ(fifth, nullptr);
  if (fifth) std::fclose(fifth);
  const std::vector<uint8_t> still = runTool(series, "snapshot-still", "--size 64x48", &w, &h);
  EXPECT_TRUE(frames[0] == still);
  EXPECT_FALSE(frames[1] == frames[0]);
  // A turntable is of the 3D view; bad counts are refused.
  for (const char* bad : {"--view axial --turntable 3", "--turntable 0", "--turntable x", "--scale 3"})
    EXPECT_NE(std::system((testpaths::programDir() + "/nyra-snapshot " + series + " " + dir + "/bad.png " + bad +
                           " 2>/dev/null")
                              .c_str()),
              0)
        << bad;
}

}  // namespace

// Pictures of the views from the File menu: a view at its size is the
// picture the user sees, larger ones are the same picture drawn finer, and a
// turntable writes its frames of a full turn, stops when cancelled and puts
// the view back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "render/PictureRender.h"
#include "render/PngImage.h"
#include "render/wxGLVolumeRender.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Picture readPng(const std::string& path) {
  Picture p;
  std::string error;
  EXPECT_TRUE(PngImage_read(path, &p.width, &p.height, &p.rgba, &error)) << error;
  return p;
}

// What a canvas shows now, rows from the top, alpha 255.
Picture shown(wxGLVolumeRender* canvas) {
  Picture p;
  std::vector<uint8_t> bottomUp;
  EXPECT_TRUE(canvas->renderAndRead(&bottomUp, &p.width, &p.height));
  p.rgba.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(p.width) * 4;
  for (int y = 0; y < p.height; ++y)
    std::memcpy(&p.rgba[y * row], &bottomUp[static_cast<size_t>(p.height - 1 - y) * row], row);
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

bool sameMatrix(const _Matrix16& a, const _Matrix16& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int foreground(const Picture& p) {
  int n = 0;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    n += std::abs(p.rgba[i] - 127) > 8 || std::abs(p.rgba[i + 1] - 127) > 8 || std::abs(p.rgba[i + 2] - 127) > 8;
  return n;
}

class PictureTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    const std::string series = gui::writeBoxPhantom("picture_phantom");
    ASSERT_FALSE(series.empty());
    openWindows();
    ASSERT_TRUE(importSeries(series));
    dir = testpaths::scratchDir("pictures");
  }
  void menu(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(event);
    gui::pump(50);
  }
  PictureChoice choice(int view, int scale, const std::string& name, int frames = 36) {
    PictureChoice c;
    c.chosen = true;
    c.view = view;
    c.scale = scale;
    c.frames = frames;
    c.path = wxString::FromUTF8(dir + "/" + name);
    return c;
  }
  std::string dir;
};

TEST_F(PictureTest, AViewAtItsSizeIsWhatTheUserSeesAndLargerOnesAreTheSamePictureFiner) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  for (int view : {VOLUME3D, AXIAL, SAGITTAL, CORONAL}) {
    SCOPED_TRACE(view);
    const Picture screen = shown(main->getCanvas(view));
    ASSERT_GT(foreground(screen), 0);
    prompts.nextPicture = choice(view, 1, "view" + std::to_string(view) + ".png");
    menu(ID_MENU_SAVE_PICTURE);
    const Picture saved = readPng(dir + "/view" + std::to_string(view) + ".png");
    ASSERT_EQ(saved.width, screen.width);
    ASSERT_EQ(saved.height, screen.height);
    EXPECT_TRUE(saved.rgba == screen.rgba) << "the picture differs from the view on screen";
  }
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(main->GetStatusBar()->GetStatusText(0).StartsWith("Picture saved: " + wxString::FromUTF8(dir)));

  // Two and four times: each block of the larger picture averages to about
  // the pixel of the view (edges differ, the whole does not).
  const Picture screen = shown(main->getCanvas(VOLUME3D));
  for (int scale : {2, 4}) {
    SCOPED_TRACE(scale);
    prompts.nextPicture = choice(VOLUME3D, scale, "big.png");
    menu(ID_MENU_SAVE_PICTURE);
    const Picture big = readPng(dir + "/big.png");
    ASSERT_EQ(big.width, screen.width * scale);
    ASSERT_EQ(big.height, screen.height * scale);
    double difference = 0;
    int far = 0;
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x)
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) sum += big.at(x * scale + dx, y * scale + dy)[c];
          const int d = std::abs(sum / (scale * scale) - screen.at(x, y)[c]);
          difference += d;
          far += d > 64;
        }
    const double pixels = 3.0 * screen.width * screen.height;
    EXPECT_LT(difference / pixels, 3.0);
    EXPECT_LT(far / pixels, 0.02);
  }
  // The views still draw as before.
  EXPECT_TRUE(shown(main->getCanvas(VOLUME3D)).rgba == screen.rgba);
}

TEST_F(PictureTest, TurntableWritesItsFramesStopsWhenCancelledAndPutsTheViewBack) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  Interactions* in = main->getInteractions();
  const _Matrix16 rotation = in->getRotationMatrix();
  const Picture screen = shown(main->getCanvas(VOLUME3D));

  // Eight frames from the menu, at the view's size.
  prompts.nextPicture = choice(VOLUME3D, 1, "turn.png", 8);
  menu(ID_MENU_SAVE_TURNTABLE);
  EXPECT_TRUE(prompts.messages.empty());
  std::vector<Picture> frames;
  for (int i = 0; i < 8; ++i) {
    const std::string name = dir + "/turn-00" + std::to_string(i + 1) + ".png";
    ASSERT_TRUE(fs::exists(name)) << name;
    EXPECT_EQ(PictureRender_turntableFrameName(dir + "/turn.png", i), name);
    frames.push_back(readPng(name));
  }
  EXPECT_FALSE(fs::exists(dir + "/turn-009.png"));
  // The first frame is the view; the others are turned, half a turn most of all.
  EXPECT_TRUE(frames[0].rgba == screen.rgba);
  // (The phantom is a box: half a turn shows it as it was.)
  for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_FALSE(frames[i].rgba == frames[0].rgba) << i;
  EXPECT_TRUE(sameMatrix(in->getRotationMatrix(), rotation));
  EXPECT_TRUE(shown(main->getCanvas(VOLUME3D)).rgba == screen.rgba);

  // Cancelled half way: four frames, then nothing more, and the view is back.
  std::vector<int> asked;
  std::string error;
  const int written = main->saveTurntable(
      dir + "/half.png", 8, 2,
      [&](int done, int total) {
        asked.push_back(done);
        EXPECT_EQ(total, 8);
        return done < 4;
      },
      &error);
  EXPECT_EQ(written, 4);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fs::exists(dir + "/half-00" + std::to_string(i + 1) + ".png"), i < 4) << i;
  EXPECT_EQ(readPng(dir + "/half-001.png").width, 2 * screen.width);
  EXPECT_TRUE(sameMatrix(in->getRotationMatrix(), rotation));

  // A frame that cannot be written stops the turntable with its reason.
  prompts.nextPicture = choice(VOLUME3D, 1, "missing-folder/turn.png", 3);
  menu(ID_MENU_SAVE_TURNTABLE);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_TRUE(prompts.messages[0].text.StartsWith("The turntable stopped after 0 of 3 frames:"))
      << prompts.messages[0].text;
}

}  // namespace

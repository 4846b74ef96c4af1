// The transfer-function editor as the user reaches it: the frame with the
// canvas of a small 16-bit volume, driven by mouse events on the canvas and
// command events on the controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include <wx/evtloop.h>
#include <wx/image.h>

#include "GuiHarness.h"
#include "TestPaths.h"
#include "VolumeBuilder.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "interaction/Interactions.h"
#include "tf/NyraframeTF1D.h"
#include "tf/Transfer1D.h"

namespace {

// Counts the repaint requests Interactions sends to a view canvas.
class CountingView : public CanvasView {
 public:
  int refreshes = 0;
  void refresh() override { ++refreshes; }
  void makeCurrent() override {}
  void setFocus() override {}
  void setCursorShape(CanvasCursorShape) override {}
};

std::vector<int> xs(const ControlPointList& list) {
  std::vector<int> out;
  for (const auto& n : list) out.push_back(n.position.x);
  return out;
}

class TFEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Toolkit events (paints among them) are dispatched only while an event
    // loop is active.
    activeLoop = std::make_unique<wxEventLoopActivator>(&loop);
    Interactions::renderVars.useSelTF = false;
    Interactions::renderVars.useCursor3D = false;
    Interactions::intParams.sampleValue = 0;
    // An 8 x 8 x 8 volume of 16-bit values up to 1000: M = 1000, N = 2048,
    // H = 500, handles 35 x 35, gap 3.
    data = testdata::VolumeBuilder(8, 8, 8)
               .type(DATA_16BIT)
               .values([](int x, int y, int z) { return ((x + 8 * (y + 8 * z)) * 1000) / 511; })
               .largestValue()
               .build();
    ASSERT_EQ(data.maxScalarValue, 1000);
    data.histogram.assign(1001, 1.0f / 1001.0f);
    interactions = std::make_unique<Interactions>(&data);
    interactions->setCanvas(VOLUME3D, &view3D);

    frame = new NyraframeTF1D(nullptr);
    frame->CleanEnvironment();
    frame->InitializeVariables(interactions.get());
    frame->GenerateCanvasTF1D(args, &data, [this](const TFTable& a, const TFTable& b) {
      ++uploads;
      lastA = a;
      lastB = b;
    });
    canvas = frame->getCanvas();
    canvas->keepFrames(true);
    frame->Show(true);
    frame->Raise();
    gui::pump(300);
  }
  void TearDown() override {
    frame->CleanEnvironment();
    frame->Destroy();
    gui::pump(50);
    Interactions::renderVars.useSelTF = false;
    Interactions::renderVars.useCursor3D = false;
    activeLoop.reset();
  }

  TransferFunctionModel& model() { return canvas->model(); }
  const ControlPointList& list(bool sel, int c) { return *model().getList(sel, c); }

  void mouse(wxEventType type, TFPoint p, bool leftDown = false) {
    const wxSize size = canvas->GetClientSize();
    int mx = 0, my = 0;
    TransferFunction_workspaceToWindow(model().workspace(), size.x, size.y, p, &mx, &my);
    wxMouseEvent ev(type);
    ev.SetPosition(wxPoint(mx, my));
    ev.SetLeftDown(leftDown);
    ev.SetEventObject(canvas);
    ev.SetId(canvas->GetId());
    canvas->GetEventHandler()->ProcessEvent(ev);
  }
  void command(wxWindow* control, wxEventType type) {
    wxCommandEvent ev(type, control->GetId());
    ev.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(ev);
  }
  void pickRadio(int entry) {
    frame->radioBoxChannels->SetSelection(entry);
    command(frame->radioBoxChannels, wxEVT_RADIOBOX);
  }
  void chooseMap(int entry) {
    frame->choiceColorMap->SetSelection(entry);
    command(frame->choiceColorMap, wxEVT_CHOICE);
  }
  void setCheck(wxCheckBox* box, bool value) {
    box->SetValue(value);
    command(box, wxEVT_CHECKBOX);
  }
  // Repaints the canvas and waits until it has drawn.
  void repaint() {
    const int before = canvas->renderCount();
    canvas->Refresh(false);
    for (int i = 0; i < 40 && canvas->renderCount() == before; ++i) gui::pump(25);
    ASSERT_GT(canvas->renderCount(), before) << "the canvas did not repaint";
  }
  // What the canvas drew in its last repaint (row 0 at the top); also saved
  // as PNG under the test output directory.
  wxImage canvasImage(const std::string& name) {
    const int w = canvas->frameWidth(), h = canvas->frameHeight();
    const std::vector<unsigned char>& rgb = canvas->lastFrame();
    if (w <= 0 || h <= 0 || rgb.size() != static_cast<size_t>(w) * h * 3) {
      ADD_FAILURE() << "no frame kept";
      return wxImage(1, 1);
    }
    wxImage image(w, h);
    for (int y = 0; y < h; ++y)
      std::copy_n(&rgb[static_cast<size_t>(h - 1 - y) * w * 3], w * 3,
                  image.GetData() + static_cast<size_t>(y) * w * 3);
    image.SaveFile(testpaths::outputDir() + "/" + name + ".png", wxBITMAP_TYPE_PNG);
    return image;
  }
  // The colour shown at a workspace point.
  wxColour pixelAt(const wxImage& image, TFPoint p) {
    int mx = 0, my = 0;
    TransferFunction_workspaceToWindow(model().workspace(), image.GetWidth(), image.GetHeight(), p, &mx, &my);
    mx = std::min(std::max(mx, 0), image.GetWidth() - 1);
    my = std::min(std::max(my, 0), image.GetHeight() - 1);
    return wxColour(image.GetRed(mx, my), image.GetGreen(mx, my), image.GetBlue(mx, my));
  }
  // Table entry of a scalar value.
  static int entry(int value) { return static_cast<int>(value * (2047.0f / 1000.0f)); }

  wxGUIEventLoop loop;
  std::unique_ptr<wxEventLoopActivator> activeLoop;
  _DCMDataStruct data;
  std::unique_ptr<Interactions> interactions;
  CountingView view3D;
  NyraframeTF1D* frame = nullptr;
  Transfer1D* canvas = nullptr;
  int uploads = 0;
  TFTable lastA, lastB;
};

TEST_F(TFEditorTest, CanvasStartsWithDefaultCurvesAndUploadsWhenTheTableChanges) {
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(interactions->getCanvasTF() != nullptr, true);
  EXPECT_EQ(frame->textPosX->GetValue(), "0");
  EXPECT_EQ(frame->textPosY->GetValue(), "0.00");
  EXPECT_EQ(model().workspace().entries, 2048);
  EXPECT_EQ(model().getRenderMode(), TF_MODE_GRAY);
  EXPECT_EQ(model().getColorComponent(), TF_INTENSITY);
  EXPECT_FALSE(frame->checkTFSelection->IsEnabled());
  // The canvas fills the panel of at least 512 x 152 pixels.
  EXPECT_GE(canvas->GetClientSize().x, 500);
  EXPECT_GE(canvas->GetClientSize().y, 140);

  ASSERT_GE(uploads, 1);  // at least the upload at construction
  ASSERT_EQ(lastA.size(), 2048u);
  ASSERT_EQ(lastB.size(), 2048u);
  EXPECT_EQ(lastA[0][3], 0);
  EXPECT_EQ(lastA[2047][3], 255);
  EXPECT_EQ(lastA[1024][0], lastA[1024][1]);  // gray: intensity in red, green and blue

  // A repaint that changes no table uploads nothing and redraws no view; a
  // plain motion over the canvas does not even repaint it.
  int uploadsBefore = uploads;
  int viewRefreshes = view3D.refreshes;
  repaint();
  EXPECT_EQ(uploads, uploadsBefore);
  EXPECT_EQ(view3D.refreshes, viewRefreshes);
  const int rendersBefore = canvas->renderCount();
  mouse(wxEVT_MOTION, {400, 200});
  mouse(wxEVT_MOTION, {420, 210});
  gui::pump(100);
  EXPECT_EQ(canvas->renderCount(), rendersBefore);
  EXPECT_EQ(view3D.refreshes, viewRefreshes);
  gui::screenshot(frame, "tf_editor_start");

  // The canvas: background outside the workspace, the gray colour bar, the
  // handles of the intensity curve drawn over those of alpha.
  const wxImage image = canvasImage("tf_canvas_start");
  const wxColour outside = pixelAt(image, {-45, -45});
  EXPECT_EQ(outside.Red(), 255);
  EXPECT_NEAR(outside.Green(), 128, 2);
  EXPECT_EQ(outside.Blue(), 255);
  const wxColour dark = pixelAt(image, {100, 250}), bright = pixelAt(image, {900, 250});
  EXPECT_NEAR(dark.Red(), 25, 12);
  EXPECT_EQ(dark.Red(), dark.Blue());
  EXPECT_NEAR(bright.Red(), 229, 12);
  const wxColour handle = pixelAt(image, {1000, 500});
  EXPECT_NEAR(handle.Red(), 128, 2);
  EXPECT_NEAR(handle.Green(), 128, 2);

  // An edit uploads the new table once and redraws the views once.
  uploadsBefore = uploads;
  viewRefreshes = view3D.refreshes;
  mouse(wxEVT_LEFT_DOWN, {1000, 500}, true);  // the last intensity node
  mouse(wxEVT_MOTION, {1000, 300}, true);
  mouse(wxEVT_LEFT_UP, {1000, 300});
  gui::pump(150);
  EXPECT_EQ(uploads, uploadsBefore + 1);
  EXPECT_EQ(view3D.refreshes, viewRefreshes + 1);
}

TEST_F(TFEditorTest, DraggingAnAlphaNodeToZeroClearsThatRangeInTheUploadedTable) {
  pickRadio(0);  // "Alpha" in gray mode
  ASSERT_EQ(model().getColorComponent(), TF_ALPHA);
  ASSERT_EQ(frame->radioBoxChannels->GetSelection(), 0);

  // A double click on the curve inserts a node near (500, 250).
  mouse(wxEVT_LEFT_DCLICK, {500, 250});
  const ControlPointList& alpha = list(false, TF_ALPHA);
  ASSERT_EQ(alpha.size(), 3u);
  const _control_point& inner = *std::next(alpha.begin());
  EXPECT_NEAR(inner.position.x, 500, 5);
  EXPECT_NEAR(inner.position.y, 250, 5);
  EXPECT_EQ(list(false, TF_INTENSITY).size(), 2u);

  // Press on it, drag it below the workspace (clamped to 0), release.
  mouse(wxEVT_LEFT_DOWN, {inner.position.x, inner.position.y}, true);
  EXPECT_TRUE(inner.selected);
  EXPECT_EQ(frame->textPosX->GetValue(), wxString::Format("%d", inner.position.x));
  repaint();
  // The held handle is white (beside the intensity line crossing it).
  const TFPoint inHandle = {inner.position.x + 10, inner.position.y - 10};
  EXPECT_EQ(pixelAt(canvasImage("tf_canvas_alpha_pressed"), inHandle), *wxWHITE);
  mouse(wxEVT_MOTION, {600, -200}, true);
  EXPECT_EQ(inner.position.y, 0);
  EXPECT_NEAR(inner.position.x, 600, 5);
  EXPECT_EQ(frame->textPosY->GetValue(), "0.00");
  EXPECT_EQ(frame->textPosX->GetValue(), wxString::Format("%d", inner.position.x));
  mouse(wxEVT_LEFT_UP, {600, -200});
  EXPECT_FALSE(inner.selected);
  // Moving after the release changes nothing.
  mouse(wxEVT_MOTION, {300, 300}, true);
  EXPECT_EQ(inner.position.y, 0);

  repaint();
  const int at = entry(inner.position.x);
  ASSERT_EQ(lastA.size(), 2048u);
  EXPECT_EQ(lastA[at][3], 0);  // transparent at the dragged value
  EXPECT_EQ(lastA[entry(0)][3], 0);
  EXPECT_EQ(lastA[2047][3], 255);
  EXPECT_LT(lastA[entry(inner.position.x / 2)][3], 2);  // and on the way there
  EXPECT_GT(lastA[entry(800)][3], 100);
  // The intensity ramp is untouched.
  EXPECT_EQ(lastA[1024][0], static_cast<uint8_t>(255.0f * (1024.0f / 2047.0f)));
  const wxColour released = pixelAt(canvasImage("tf_canvas_alpha_dragged"), inner.position);
  EXPECT_EQ(released, *wxBLACK);  // alpha's colour once released
}

TEST_F(TFEditorTest, LeavingTheCanvasEndsTheDrag) {
  mouse(wxEVT_LEFT_DOWN, {1000, 500}, true);  // the last intensity node
  const _control_point& last = list(false, TF_INTENSITY).back();
  ASSERT_TRUE(last.selected);
  EXPECT_EQ(frame->textPosX->GetValue(), "1000");
  EXPECT_EQ(frame->textPosY->GetValue(), "1.00");
  mouse(wxEVT_MOTION, {700, 300}, true);
  EXPECT_EQ(last.position.x, 1000);  // the end node keeps its x
  EXPECT_NEAR(last.position.y, 300, 5);
  const int y = last.position.y;
  mouse(wxEVT_LEAVE_WINDOW, {1100, 300});
  EXPECT_FALSE(last.selected);
  mouse(wxEVT_ENTER_WINDOW, {900, 100});
  mouse(wxEVT_MOTION, {900, 100}, true);
  EXPECT_EQ(last.position.y, y);
}

TEST_F(TFEditorTest, DoubleClicksAtTheEndsShowTheMessages) {
  gui::PromptScope scope;
  auto& prompts = scope.prompts();
  mouse(wxEVT_LEFT_DCLICK, {0, 0});       // on the first node
  mouse(wxEVT_LEFT_DCLICK, {1040, 250});  // right of the last node
  ASSERT_EQ(prompts.messages.size(), 2u);
  for (const auto& m : prompts.messages) {
    EXPECT_EQ(m.text, "An error occurred when inserting new Node: \n\nPlease, Insert control point between two Nodes.");
    EXPECT_EQ(m.caption, "Error inserting Control Points to Transfer Function");
    EXPECT_EQ(m.style & (wxOK | wxICON_EXCLAMATION), wxOK | wxICON_EXCLAMATION);
  }
  EXPECT_EQ(list(false, TF_INTENSITY).size(), 2u);

  mouse(wxEVT_RIGHT_DCLICK, {1000, 500});  // the last node
  ASSERT_EQ(prompts.messages.size(), 3u);
  EXPECT_EQ(prompts.messages[2].text,
            "An error occurred when Removing the Node: \n\nimpossible to eliminate, first o last control point.");
  EXPECT_EQ(prompts.messages[2].caption, "Error removing Control Points of Trasfer Function");
  EXPECT_EQ(list(false, TF_INTENSITY).size(), 2u);

  // An inner node goes without a word; empty workspace is no error.
  mouse(wxEVT_LEFT_DCLICK, {400, 200});
  ASSERT_EQ(list(false, TF_INTENSITY).size(), 3u);
  const TFPoint inner = std::next(list(false, TF_INTENSITY).begin())->position;
  mouse(wxEVT_RIGHT_DCLICK, {700, 100});
  mouse(wxEVT_RIGHT_DCLICK, inner);
  EXPECT_EQ(xs(list(false, TF_INTENSITY)), (std::vector<int>{0, 1000}));
  EXPECT_EQ(prompts.messages.size(), 3u);
}

TEST_F(TFEditorTest, ColourMapsAndChannelsFollowTheControls) {
  chooseMap(1);  // "Color"
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_RED);
  EXPECT_EQ(model().getRenderMode(), TF_MODE_COLOR);
  EXPECT_EQ(model().getColorComponent(), TF_RED);
  pickRadio(TF_INTENSITY);  // no intensity in colour mode: back to alpha
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_ALPHA);
  EXPECT_EQ(model().getColorComponent(), TF_ALPHA);
  pickRadio(TF_GREEN);
  // Pull green down to 0 at the top end: the uploaded table has no green there.
  mouse(wxEVT_LEFT_DOWN, {1000, 500}, true);
  mouse(wxEVT_MOTION, {1000, -100}, true);
  mouse(wxEVT_LEFT_UP, {1000, -100});
  repaint();
  EXPECT_EQ(lastA[2047][1], 0);
  EXPECT_EQ(lastA[2047][0], 255);
  EXPECT_EQ(lastA[2047][2], 255);

  chooseMap(2);  // "Hot Iron": the fixed map, radio unchanged
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_GREEN);
  EXPECT_EQ(frame->getColorMapMode(), TF_MODE_FIXED);
  pickRadio(TF_BLUE);  // keeps the edited channel
  EXPECT_EQ(model().getColorComponent(), TF_GREEN);
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_GREEN);
  repaint();
  EXPECT_EQ(lastA, model().getTableFixed());
  EXPECT_EQ(lastA[0], (std::array<uint8_t, 4>{0, 0, 255, 0}));
  // The bar shows the fixed map, blue to red, and no curve is drawn.
  const wxImage hot = canvasImage("tf_canvas_hot_iron");
  const wxColour low = pixelAt(hot, {30, 250}), high = pixelAt(hot, {970, 250}), end = pixelAt(hot, {1000, 500});
  EXPECT_GT(low.Blue(), 200);
  EXPECT_LT(low.Red(), 30);
  EXPECT_GT(high.Red(), 200);
  EXPECT_LT(high.Blue(), 30);
  EXPECT_FALSE(end.Red() == end.Green() && end.Green() == end.Blue()) << "a gray handle is drawn";

  chooseMap(0);  // "Gray scale" selects "Intensity"
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_INTENSITY);
  pickRadio(TF_BLUE);
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_INTENSITY);
  setCheck(frame->checkShowHideChannels, false);
  EXPECT_FALSE(model().getShowAllChannels());

  // "Reset Current" restores the intensity curve only; "Reset All" everything.
  mouse(wxEVT_LEFT_DCLICK, {500, 100});
  pickRadio(TF_ALPHA);
  mouse(wxEVT_LEFT_DCLICK, {500, 100});
  command(frame->buttonResetCurrent, wxEVT_BUTTON);
  EXPECT_EQ(list(false, TF_ALPHA).size(), 2u);
  EXPECT_EQ(list(false, TF_INTENSITY).size(), 3u);
  setCheck(frame->checkShowHideChannels, true);
  command(frame->buttonResetAll, wxEVT_BUTTON);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(list(false, c).size(), 2u) << c;
  EXPECT_EQ(list(false, TF_GREEN).back().position.y, 500);
  EXPECT_EQ(frame->choiceColorMap->GetSelection(), 0);
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_INTENSITY);
  EXPECT_FALSE(frame->checkShowHideChannels->GetValue());
  EXPECT_FALSE(model().getShowAllChannels());
  EXPECT_EQ(model().getRenderMode(), TF_MODE_GRAY);
}

TEST_F(TFEditorTest, SelectionTransferFunctionKeepsItsOwnCurvesAndControls) {
  // The query tools reach the frame through the interaction state.
  ASSERT_EQ(interactions->getFrameTF1D(), static_cast<TFFrameView*>(frame));
  interactions->getFrameTF1D()->enableTFSwitchingControls(true);
  ASSERT_TRUE(frame->checkTFSelection->IsEnabled());
  const int renders = canvas->renderCount();
  interactions->getFrameTF1D()->refreshCanvasTF();
  for (int i = 0; i < 40 && canvas->renderCount() == renders; ++i) gui::pump(25);
  EXPECT_GT(canvas->renderCount(), renders);
  chooseMap(1);
  pickRadio(TF_BLUE);
  setCheck(frame->checkShowHideChannels, false);

  setCheck(frame->checkTFSelection, true);  // to B
  EXPECT_TRUE(Interactions::renderVars.useSelTF);
  EXPECT_EQ(frame->choiceColorMap->GetSelection(), 0);
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_INTENSITY);
  EXPECT_TRUE(frame->checkShowHideChannels->GetValue());
  EXPECT_TRUE(model().getShowAllChannels());
  // Edit B's intensity: pull its top end to half.
  mouse(wxEVT_LEFT_DOWN, {1000, 500}, true);
  mouse(wxEVT_MOTION, {1000, 250}, true);
  mouse(wxEVT_LEFT_UP, {1000, 250});
  repaint();
  EXPECT_NEAR(lastB[2047][0], 127, 3);
  EXPECT_EQ(lastA[2047][0], 255);  // A as before
  EXPECT_EQ(list(false, TF_INTENSITY).back().position.y, 500);

  setCheck(frame->checkTFSelection, false);  // back to A
  EXPECT_FALSE(Interactions::renderVars.useSelTF);
  EXPECT_EQ(frame->choiceColorMap->GetSelection(), 1);
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_BLUE);
  EXPECT_FALSE(frame->checkShowHideChannels->GetValue());
  EXPECT_FALSE(model().getShowAllChannels());
  EXPECT_EQ(model().getColorComponent(), TF_BLUE);
  repaint();
  EXPECT_NEAR(lastB[2047][0], 127, 3);  // B keeps what was uploaded for it
  EXPECT_EQ(lastA[2047][2], 255);

  setCheck(frame->checkTFSelection, true);  // and B's controls come back
  EXPECT_EQ(frame->choiceColorMap->GetSelection(), 0);
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_INTENSITY);
}

TEST_F(TFEditorTest, SampleValueLabelOnlyWithThe3DCursor) {
  Interactions::renderVars.useCursor3D = true;
  Interactions::intParams.sampleValue = 321;
  repaint();
  EXPECT_TRUE(frame->staticDataValue->IsShown());
  EXPECT_EQ(frame->staticDataValue->GetLabel(), "Data Value = 321");
  EXPECT_EQ(pixelAt(canvasImage("tf_canvas_sample_value"), {321, 0}), *wxGREEN);
  Interactions::renderVars.useCursor3D = false;
  repaint();
  EXPECT_FALSE(frame->staticDataValue->IsShown());
  EXPECT_NE(pixelAt(canvasImage("tf_canvas_no_sample_value"), {321, 0}), *wxGREEN);
}

TEST_F(TFEditorTest, ClosingHidesAndCleaningForgetsTheCanvas) {
  frame->Close();
  gui::pump(50);
  EXPECT_FALSE(frame->IsShown());
  frame->CleanEnvironment();
  EXPECT_EQ(frame->getCanvas(), nullptr);
  EXPECT_EQ(interactions->getCanvasTF(), nullptr);
  EXPECT_EQ(frame->radioBoxChannels->GetSelection(), TF_INTENSITY);
  EXPECT_EQ(frame->textPosX->GetValue(), "");
  // The frame still works for the next volume.
  frame->InitializeVariables(interactions.get());
  frame->GenerateCanvasTF1D(args, &data, nullptr);
  canvas = frame->getCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(interactions->getCanvasTF() != nullptr, true);
  frame->Show(true);
  repaint();
}

}  // namespace

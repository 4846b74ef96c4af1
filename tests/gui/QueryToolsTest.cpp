// The query tools through the real windows: the main window with an imported
// phantom, the query-tools frame switching the cursor, the probe and the
// lens, the transfer-function frame following them, and the views drawing
// what the tools set.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "control/Point3D.h"
#include "data/DCMDataStruct.h"
#include "interaction/InteractionMath.h"
#include "interaction/Interactions.h"
#include "interaction/NyraframeQueryTools.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"
#include "tf/Transfer1D.h"

namespace {

// The main window with the widgets this test reads made reachable.
class MainWindow : public NyraMainWindows {
 public:
  using MainWindows::labelDataValue;
  using MainWindows::labelPos3D;
  using MainWindows::scrollAxial;
  using MainWindows::scrollCoronal;
  using MainWindows::scrollSagittal;
  using MainWindows::textSliceAxial;
  using MainWindows::textSliceCoronal;
  using MainWindows::textSliceSagittal;
  using NyraMainWindows::NyraMainWindows;
};

using ref::Picture;

// Pixels of the cursor's red (x axis) and blue (z axis) strokes within
// `radius` pixels of (cx, cy) (y from the bottom).
void countMarks(const Picture& picture, double cx, double cy, int radius, int* red, int* blue) {
  *red = *blue = 0;
  for (int y = std::max(0, int(cy) - radius); y <= std::min(picture.height - 1, int(cy) + radius); ++y)
    for (int x = std::max(0, int(cx) - radius); x <= std::min(picture.width - 1, int(cx) + radius); ++x) {
      const uint8_t* p = picture.at(x, y);
      if (p[0] > 200 && p[1] < 90 && p[2] < 90) ++*red;
      if (p[2] > 200 && p[0] < 120 && p[1] < 160) ++*blue;
    }
}

// A click on a check box of the query-tools or transfer-function frame.
void check(wxCheckBox* box, bool value) {
  box->SetValue(value);
  wxCommandEvent ev(wxEVT_CHECKBOX, box->GetId());
  ev.SetEventObject(box);
  ev.SetInt(value ? 1 : 0);
  box->GetEventHandler()->ProcessEvent(ev);
}
// A slider released at `value`.
void slide(wxSlider* slider, int value) {
  slider->SetValue(value);
  wxScrollEvent ev(wxEVT_SCROLL_CHANGED, slider->GetId(), value);
  ev.SetEventObject(slider);
  slider->GetEventHandler()->ProcessEvent(ev);
}
void savePicture(const Picture& p, const std::string& name) {
  wxImage image(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* q = p.at(x, p.height - 1 - y);
      image.SetRGB(x, y, q[0], q[1], q[2]);
    }
  image.SaveFile(testpaths::outputDir() + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

class QueryToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A bright block inside a dimmer box; after import the volume is
    // 20 x 16 x 24 voxels (width x height x depth), so no two extents agree.
    dicomfixture::Anatomy head = dicomfixture::makeBox(24, 20, 16, 1.0, 1.0, 1.0, 600);
    for (int k = 3; k < 13; ++k)
      for (int j = 4; j < 16; ++j)
        for (int i = 5; i < 19; ++i) head.at(i, j, k) = 3000;
    dicomfixture::Layout layout;
    layout.rowAxis = dicomfixture::AXIS_X;
    layout.columnAxis = dicomfixture::AXIS_Y;
    layout.bitsStored = 12;
    const std::string dir = testpaths::scratchDir("query_tools_phantom") + "/series";
    ASSERT_TRUE(dicomfixture::writeSeries(head, layout, dir));

    tf = new NyraframeTF1D(nullptr);
    qt = new NyraframeQueryTools(nullptr);
    main = new MainWindow(nullptr, tf, qt);
    main->Show(true);
    gui::pump(100);
    {
      gui::PromptScope scope;
      ASSERT_TRUE(main->importDICOMDirectoryCommand(dir));
    }
    main->refreshViews();
    qt->Show(true);
    gui::pump(300);
    in = main->getInteractions();
    ASSERT_NE(in, nullptr);
    data = main->getVolumeData();
    ASSERT_EQ(data->width, 20);
    ASSERT_EQ(data->height, 16);
    ASSERT_EQ(data->depth, 24);
  }
  void TearDown() override {
    if (main) main->Destroy();
    if (tf) tf->Destroy();
    if (qt) qt->Destroy();
    gui::pump(50);
  }

  // One of the main window's slice scroll bars dragged to `position`.
  void scrollTo(wxScrollBar* bar, int position) {
    bar->SetThumbPosition(position);
    wxScrollEvent ev(wxEVT_SCROLL_THUMBTRACK, bar->GetId(), position);
    ev.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(ev);
  }
  // The slice planes (and the cursor or probe that follows them) to the
  // middle of the volume.
  void planesToTheMiddle() {
    scrollTo(main->scrollAxial, data->height / 2);
    scrollTo(main->scrollSagittal, data->depth / 2);
    scrollTo(main->scrollCoronal, data->width / 2);
  }
  static void mouse(wxWindow* canvas, wxEventType type, int x, int y, bool rightDown) {
    wxMouseEvent ev(type);
    ev.m_x = x;
    ev.m_y = y;
    ev.m_rightDown = rightDown;
    ev.SetEventObject(canvas);
    ev.SetId(canvas->GetId());
    canvas->GetEventHandler()->ProcessEvent(ev);
  }
  Picture render(int kind) { return gui::draw(main->getCanvas(kind)); }
  // Window position (x, y from the bottom) of a normalised object point in the
  // 3D view as it was last drawn.
  bool project3D(const float* point, double window[3]) const {
    float w[3];
    if (!in->getWindowsCoordinate(point, w)) return false;
    for (int a = 0; a < 3; ++a) window[a] = w[a];
    return true;
  }
  // Window position of the point's spot on slice view `kind` (the slice
  // quad's two axes) as it was last drawn.
  bool projectSlice(int kind, const float* point, double window[3]) const {
    const int ia = kind == CORONAL ? 1 : 0, ib = kind == SAGITTAL ? 1 : 2;
    const double object[3] = {point[ia], point[ib], 0.0};
    return Picking_project(object, in->getModelViewMatrix(kind), in->getProjectionMatrix(kind), in->getViewport(kind),
                           window);
  }
  // Pixels per normalised object unit in the 3D view (orthographic): the
  // projections of three orthogonal unit vectors have squared lengths that
  // sum to twice the squared scale.
  double pixelsPerUnit(const float* at) const {
    double c[3], squares = 0.0;
    if (!project3D(at, c)) return 0.0;
    for (int a = 0; a < 3; ++a) {
      float q[3] = {at[0], at[1], at[2]};
      q[a] += 1.0f;
      double w[3];
      if (!project3D(q, w)) return 0.0;
      squares += (w[0] - c[0]) * (w[0] - c[0]) + (w[1] - c[1]) * (w[1] - c[1]);
    }
    return std::sqrt(squares / 2.0);
  }
  // The largest voxel diagonal in pixels of the 3D view.
  double voxelDiagonalPixels(const float* at) const {
    double squares = 0.0;
    const int dims[3] = {data->width, data->height, data->depth};
    for (int a = 0; a < 3; ++a) squares += std::pow(1.0 / (dims[a] * data->inverseExtent[a]), 2);
    return std::sqrt(squares) * pixelsPerUnit(at);
  }
  // The value line for a sample: the phantom's value in the file (one of
  // its three), not the enhanced sample.
  wxString fileValueLabel(int sample) const {
    const double v = DCMData_fileValue(*data, sample);
    EXPECT_TRUE(v == 0 || v == 600 || v == 3000) << v;
    return wxString::Format("Data Value = %g", v);
  }
  int sliceField(int kind) const {
    wxTextCtrl* field = kind == AXIAL      ? main->textSliceAxial
                        : kind == SAGITTAL ? main->textSliceSagittal
                                           : main->textSliceCoronal;
    long value = -1;
    EXPECT_TRUE(field->GetValue().ToLong(&value)) << field->GetValue();
    return static_cast<int>(value);
  }

  NyraframeTF1D* tf = nullptr;
  NyraframeQueryTools* qt = nullptr;
  MainWindow* main = nullptr;
  Interactions* in = nullptr;
  _DCMDataStruct* data = nullptr;
};

TEST_F(QueryToolsTest, ProbeReplacesTheCursorAndSwitchesTheSelectionFunctionOn) {
  EXPECT_FALSE(tf->IsShown());
  check(qt->checkCursor3D, true);
  EXPECT_TRUE(qt->cursorOn);
  EXPECT_EQ(in->getQueryToolType(), QUERY_CURSOR3D);
  EXPECT_TRUE(Interactions::renderVars.useCursor3D);
  EXPECT_TRUE(main->labelPos3D->IsShown());
  EXPECT_TRUE(main->labelDataValue->IsShown());
  // The cursor starts in the middle of the volume, with the value there.
  EXPECT_EQ(main->labelPos3D->GetLabel(), "Pos3D = 10,8,12");
  int middle = -1;
  Point3D centre;
  centre.x = centre.y = centre.z = 0.5f;
  ASSERT_TRUE(Interactions::getSampleData(data, centre, &middle));
  // The bright cube of the phantom, as the file holds it (not the enhanced sample).
  EXPECT_EQ(main->labelDataValue->GetLabel(), "Data Value = 3000");
  EXPECT_EQ(DCMData_fileValue(*data, middle), 3000);
  EXPECT_FALSE(tf->getChkTFSelectionPointer()->IsEnabled());

  check(qt->checkProbe, true);
  EXPECT_FALSE(qt->checkCursor3D->GetValue());
  EXPECT_FALSE(qt->cursorOn);
  EXPECT_FALSE(Interactions::renderVars.useCursor3D);
  EXPECT_FALSE(main->labelDataValue->IsShown());
  EXPECT_TRUE(main->labelPos3D->IsShown());  // the probe's position line
  EXPECT_TRUE(qt->probeOn);
  EXPECT_EQ(in->getQueryToolType(), QUERY_PROBE);
  EXPECT_TRUE(Interactions::probeVars.useProbe3D);
  EXPECT_TRUE(qt->sliderProbeRadius->IsEnabled());
  EXPECT_TRUE(qt->checkProbeVisible->IsEnabled());
  EXPECT_TRUE(qt->checkProbeVisible->GetValue());
  EXPECT_TRUE(Interactions::probeVars.selectionGeometryVisible);
  EXPECT_EQ(qt->labelProbeRadius->GetLabel(), "0.40");
  EXPECT_TRUE(tf->IsShown());
  EXPECT_TRUE(tf->getChkTFSelectionPointer()->IsEnabled());
  EXPECT_TRUE(tf->getChkTFSelectionPointer()->GetValue());
  EXPECT_TRUE(Interactions::renderVars.useSelTF);

  // Back to the cursor: the probe goes with its selection function.
  check(qt->checkCursor3D, true);
  EXPECT_FALSE(qt->checkProbe->GetValue());
  EXPECT_FALSE(Interactions::probeVars.useProbe3D);
  EXPECT_FALSE(qt->sliderProbeRadius->IsEnabled());
  EXPECT_FALSE(Interactions::probeVars.selectionGeometryVisible);
  EXPECT_FALSE(tf->getChkTFSelectionPointer()->GetValue());
  EXPECT_FALSE(tf->getChkTFSelectionPointer()->IsEnabled());
  EXPECT_FALSE(Interactions::renderVars.useSelTF);
  EXPECT_EQ(in->getQueryToolType(), QUERY_CURSOR3D);
  EXPECT_TRUE(main->labelDataValue->IsShown());
}

TEST_F(QueryToolsTest, UncheckingTheLensLeavesNoToolAndTheSelectionBoxOffAndDisabled) {
  check(qt->checkProbe, true);
  ASSERT_TRUE(Interactions::renderVars.useSelTF);
  check(qt->checkLens, true);
  EXPECT_FALSE(qt->checkProbe->GetValue());
  EXPECT_FALSE(Interactions::probeVars.useProbe3D);
  EXPECT_EQ(in->getQueryToolType(), QUERY_LENS);
  EXPECT_TRUE(Interactions::lensVars.useLens);
  for (wxWindow* w : {static_cast<wxWindow*>(qt->sliderLensRadius), static_cast<wxWindow*>(qt->sliderLensZoom),
                      static_cast<wxWindow*>(qt->checkLensComposition)})
    EXPECT_TRUE(w->IsEnabled());
  EXPECT_FALSE(qt->sliderProbeRadius->IsEnabled());
  // The lens starts with the normal function, the box ready for the user.
  EXPECT_TRUE(tf->getChkTFSelectionPointer()->IsEnabled());
  EXPECT_FALSE(tf->getChkTFSelectionPointer()->GetValue());
  EXPECT_FALSE(Interactions::renderVars.useSelTF);
  // The lens went to the surface at the centre of the 3D view.
  const float* lens = Interactions::lensVars.lensPosition;
  EXPECT_TRUE(Picking_insideBox(lens, data->normalizedExtent));
  EXPECT_GT(lens[0] + lens[1] + lens[2], 0.0f);

  check(tf->getChkTFSelectionPointer(), true);  // the user picks B for the lens
  EXPECT_TRUE(Interactions::renderVars.useSelTF);

  check(qt->checkLens, false);
  EXPECT_EQ(in->getQueryToolType(), QUERY_NONE);
  EXPECT_FALSE(qt->lensOn);
  EXPECT_FALSE(Interactions::lensVars.useLens);
  EXPECT_FALSE(tf->getChkTFSelectionPointer()->GetValue());
  EXPECT_FALSE(tf->getChkTFSelectionPointer()->IsEnabled());
  EXPECT_FALSE(Interactions::renderVars.useSelTF);
  for (wxWindow* w : {static_cast<wxWindow*>(qt->sliderLensRadius), static_cast<wxWindow*>(qt->sliderLensZoom),
                      static_cast<wxWindow*>(qt->checkLensComposition)})
    EXPECT_FALSE(w->IsEnabled());
}

TEST_F(QueryToolsTest, SlidersSetRadiiAndZoomAndTheirLabels) {
  struct Case {
    wxCheckBox* tool;  // switched on first: the slider is enabled with it
    wxSlider* slider;
    int value;
    const char* label;
    wxStaticText* shown;
    const float* field;
    float expected;
  } cases[] = {
      {qt->checkProbe, qt->sliderProbeRadius, 100, "1.00", qt->labelProbeRadius, &Interactions::probeVars.probeRadius,
       0.5f},
      {qt->checkProbe, qt->sliderProbeRadius, 0, "0.00", qt->labelProbeRadius, &Interactions::probeVars.probeRadius,
       0.0f},
      {qt->checkLens, qt->sliderLensRadius, 100, "1.00", qt->labelLensRadius, &Interactions::lensVars.lensRadius, 0.5f},
      {qt->checkLens, qt->sliderLensRadius, 13, "0.13", qt->labelLensRadius, &Interactions::lensVars.lensRadius,
       0.065f},
      {qt->checkLens, qt->sliderLensZoom, 35, "4.50", qt->labelLensZoom, &Interactions::lensVars.lensZooming, 3.5f},
      {qt->checkLens, qt->sliderLensZoom, 0, "1.00", qt->labelLensZoom, &Interactions::lensVars.lensZooming, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " from " + std::to_string(c.value));
    if (!c.tool->GetValue()) check(c.tool, true);
    ASSERT_TRUE(c.slider->IsEnabled());
    slide(c.slider, c.value);
    EXPECT_EQ(c.shown->GetLabel(), c.label);
    EXPECT_FLOAT_EQ(*c.field, c.expected);
  }
  // Zoom 3.5: the focal point lies behind the lens on its viewing ray.
  slide(qt->sliderLensZoom, 35);
  double lens[3], focal[3];
  ASSERT_TRUE(project3D(Interactions::lensVars.lensPosition, lens));
  ASSERT_TRUE(project3D(Interactions::lensVars.focalPoint, focal));
  EXPECT_NEAR(focal[0], lens[0], 1.0);
  EXPECT_NEAR(focal[1], lens[1], 1.0);
  EXPECT_NEAR(focal[2], lens[2] * (1.0 + 1.0 / 3.5), 1e-3);
}

TEST_F(QueryToolsTest, TheLensFollowsTheRightDragAndMagnifiesInsideItsOutline) {
  const Picture plain = render(VOLUME3D);
  auto background = [](const uint8_t* p) {
    return std::abs(p[0] - 128) <= 2 && std::abs(p[1] - 128) <= 2 && std::abs(p[2] - 128) <= 2;
  };
  // The volume's right edge on the middle row of the view.
  const int row = plain.height / 2;
  int edge = plain.width / 2;
  ASSERT_FALSE(background(plain.at(edge, row)));
  while (edge < plain.width - 1 && !background(plain.at(edge + 1, row))) ++edge;
  int left = plain.width / 2;
  while (left > 0 && !background(plain.at(left - 1, row))) --left;
  ASSERT_LT(edge, plain.width - 60);

  check(qt->checkLens, true);
  slide(qt->sliderLensRadius, 40);  // radius 0.2
  slide(qt->sliderLensZoom, 35);    // magnified 4.5 times
  wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
  const int h = in->getViewport(VOLUME3D)[3];
  // Drag the lens onto the volume 15 pixels inside its right edge.
  mouse(canvas, wxEVT_RIGHT_DOWN, plain.width / 2, h - row, true);
  mouse(canvas, wxEVT_MOTION, edge - 15, h - row, true);
  mouse(canvas, wxEVT_RIGHT_UP, edge - 15, h - row, false);
  double lens[3];
  ASSERT_TRUE(project3D(Interactions::lensVars.lensPosition, lens));
  EXPECT_NEAR(lens[0], edge - 15, 1.5);
  EXPECT_NEAR(lens[1], row, 1.5);
  const double outline = 0.2 * pixelsPerUnit(Interactions::lensVars.lensPosition);
  ASSERT_GT(outline, 40.0);

  const Picture magnified = render(VOLUME3D);
  // 20 pixels past the edge the plain view shows background; the lens shows
  // what lies 35 / 4.5 pixels from its centre, the volume.
  ASSERT_TRUE(background(plain.at(edge + 20, row)));
  EXPECT_FALSE(background(magnified.at(edge + 20, row)));
  // Far outside the outline nothing changes.
  ASSERT_GT(edge - 15 - (left + 3), outline + 4);
  EXPECT_NEAR(magnified.luminance(left + 3, row), plain.luminance(left + 3, row), 3);
  savePicture(magnified, "query_tools_lens");
}

// "Reset transformations" with a tool switched on: the tool stays on, keeps
// the sizes its sliders show, and keeps working.
TEST_F(QueryToolsTest, ResetKeepsTheActiveToolWorkingWithTheSizesOfItsSliders) {
  auto reset = [&] {
    wxCommandEvent ev(wxEVT_MENU, ID_MENU_RESET);
    ev.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(ev);
    gui::pump(60);
    render(VOLUME3D);  // the reset view hands back what picks read
  };
  wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
  const int h = in->getViewport(VOLUME3D)[3];
  // A right drag from the tool's place 30 pixels to the right: true when the
  // tool followed.
  auto dragMoves = [&](const float* tool) {
    double at[3];
    if (!project3D(tool, at)) return false;
    const int x = int(at[0]), y = h - int(at[1]);
    mouse(canvas, wxEVT_RIGHT_DOWN, x, y, true);
    mouse(canvas, wxEVT_MOTION, x + 30, y, true);
    mouse(canvas, wxEVT_RIGHT_UP, x + 30, y, false);
    double moved[3];
    return project3D(tool, moved) && moved[0] > at[0] + 20;
  };

  // The cursor: still drawn, labelled, and moving.
  check(qt->checkCursor3D, true);
  planesToTheMiddle();
  render(VOLUME3D);
  ASSERT_TRUE(dragMoves(Interactions::floatParams.cursor3DPosition));
  reset();
  EXPECT_EQ(in->getQueryToolType(), QUERY_CURSOR3D);
  EXPECT_TRUE(Interactions::renderVars.useCursor3D);
  EXPECT_TRUE(main->labelPos3D->IsShown());
  EXPECT_TRUE(main->labelDataValue->IsShown());
  EXPECT_EQ(main->labelPos3D->GetLabel(), "Pos3D = 10,8,12");
  EXPECT_TRUE(dragMoves(Interactions::floatParams.cursor3DPosition));

  // The probe with the radius of its slider.
  check(qt->checkProbe, true);
  slide(qt->sliderProbeRadius, 60);
  reset();
  EXPECT_EQ(in->getQueryToolType(), QUERY_PROBE);
  EXPECT_TRUE(Interactions::probeVars.useProbe3D);
  EXPECT_FLOAT_EQ(Interactions::probeVars.probeRadius, 0.3f);
  EXPECT_EQ(qt->labelProbeRadius->GetLabel(), "0.60");
  EXPECT_TRUE(main->labelPos3D->IsShown());
  EXPECT_TRUE(dragMoves(Interactions::probeVars.probe3DPosition));

  // The lens with its radius and zoom, back at the centre of the view.
  check(qt->checkLens, true);
  slide(qt->sliderLensRadius, 30);
  slide(qt->sliderLensZoom, 20);
  // The lens dragged away from the centre first.
  const int* vp = in->getViewport(VOLUME3D);
  mouse(canvas, wxEVT_RIGHT_DOWN, vp[2] / 2, vp[3] / 2, true);
  mouse(canvas, wxEVT_MOTION, vp[2] / 2 + 40, vp[3] / 2 + 20, true);
  mouse(canvas, wxEVT_RIGHT_UP, vp[2] / 2 + 40, vp[3] / 2 + 20, false);
  double away[3];
  ASSERT_TRUE(project3D(Interactions::lensVars.lensPosition, away));
  ASSERT_NEAR(away[0], vp[2] / 2.0 + 40, 1.5);
  reset();
  gui::pump(100);
  EXPECT_EQ(in->getQueryToolType(), QUERY_LENS);
  EXPECT_TRUE(Interactions::lensVars.useLens);
  EXPECT_FLOAT_EQ(Interactions::lensVars.lensRadius, 0.15f);
  EXPECT_FLOAT_EQ(Interactions::lensVars.lensZooming, 2.0f);
  double lens[3];
  ASSERT_TRUE(project3D(Interactions::lensVars.lensPosition, lens));
  EXPECT_NEAR(lens[0], vp[2] / 2.0, 1.5);
  EXPECT_NEAR(lens[1], vp[3] / 2.0, 1.5);
  double focal[3];
  ASSERT_TRUE(project3D(Interactions::lensVars.focalPoint, focal));
  EXPECT_NEAR(focal[2], lens[2] * 1.5, 1e-3);  // window depth wz (1 + 1 / zoom)
}

// Keys B and F move the cursor along the view only while the cursor tool is
// on, and never past the volume: slice fields and labels stay on its voxels.
TEST_F(QueryToolsTest, KeysBAndFMoveOnlyTheSwitchedOnCursorAndStopAtTheVolume) {
  wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
  auto key = [&](int code) {
    for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP}) {
      wxKeyEvent ev(type);
      ev.m_keyCode = code;
      ev.SetEventObject(canvas);
      canvas->GetEventHandler()->ProcessEvent(ev);
    }
  };
  const float* cursor = Interactions::floatParams.cursor3DPosition;
  const std::vector<float> start(cursor, cursor + 3);
  for (int code : {'B', 'F', 'b', 'f'}) key(code);
  EXPECT_EQ(std::vector<float>(cursor, cursor + 3), start) << "the cursor moved without its tool";
  check(qt->checkCursor3D, true);
  key('F');
  EXPECT_NE(std::vector<float>(cursor, cursor + 3), start);
  const int ranges[3] = {data->depth, data->width, data->height};
  for (const char code : {'F', 'B'}) {
    for (int n = 0; n < 150; ++n) key(code);
    ASSERT_TRUE(Picking_insideBox(cursor, data->normalizedExtent)) << code;
    for (int kind : {SAGITTAL, CORONAL, AXIAL}) {
      EXPECT_GE(sliceField(kind), 0) << code << kind;
      EXPECT_LT(sliceField(kind), ranges[kind]) << code << kind;
    }
    int i = -1, j = -1, k = -1;
    ASSERT_EQ(std::sscanf(main->labelPos3D->GetLabel().utf8_str(), "Pos3D = %d,%d,%d", &i, &j, &k), 3);
    EXPECT_TRUE(i >= 0 && i < data->width && j >= 0 && j < data->height && k >= 0 && k < data->depth)
        << main->labelPos3D->GetLabel();
    Point3D p;
    p.x = cursor[0] * data->inverseExtent[0];
    p.y = cursor[1] * data->inverseExtent[1];
    p.z = cursor[2] * data->inverseExtent[2];
    int value = -1;
    ASSERT_TRUE(Interactions::getSampleData(data, p, &value));
    EXPECT_EQ(main->labelDataValue->GetLabel(), fileValueLabel(value));
  }
}

TEST_F(QueryToolsTest, RightDragMovesTheCursorAndTheSlicesFollow) {
  check(qt->checkCursor3D, true);
  planesToTheMiddle();
  const float* cursor = Interactions::floatParams.cursor3DPosition;
  EXPECT_EQ(sliceField(AXIAL), 8);
  EXPECT_EQ(sliceField(SAGITTAL), 12);
  EXPECT_EQ(sliceField(CORONAL), 10);
  render(VOLUME3D);  // the view hands back what picking needs
  wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
  const int h = in->getViewport(VOLUME3D)[3];
  double start[3];
  ASSERT_TRUE(project3D(cursor, start));

  // Drag from the cursor 40 pixels right and 25 up, in two steps.
  const int x0 = static_cast<int>(start[0]), y0 = h - static_cast<int>(start[1]);
  const int x1 = x0 + 40, y1 = y0 - 25;
  const int before[3] = {sliceField(AXIAL), sliceField(SAGITTAL), sliceField(CORONAL)};
  mouse(canvas, wxEVT_RIGHT_DOWN, x0, y0, true);
  mouse(canvas, wxEVT_MOTION, x0 + 20, y0 - 12, true);
  double halfway[3];
  ASSERT_TRUE(project3D(cursor, halfway));
  // Snapping to the slice grid moves it by less than a voxel.
  const double snap = voxelDiagonalPixels(cursor);
  ASSERT_GT(snap, 1.0);
  EXPECT_NEAR(halfway[0], x0 + 20, snap);
  EXPECT_NEAR(h - halfway[1], y0 - 12, snap);
  mouse(canvas, wxEVT_MOTION, x1, y1, true);
  mouse(canvas, wxEVT_RIGHT_UP, x1, y1, false);

  // The point under the pointer at the cursor's window depth, as the user sees
  // it.
  float target[3];
  ASSERT_TRUE(in->getWorldCoordinate(x1, y1, static_cast<float>(halfway[2]), target));
  ASSERT_TRUE(Picking_insideBox(target, data->normalizedExtent));
  for (int kind : {AXIAL, SAGITTAL, CORONAL}) {
    SCOPED_TRACE(kind);
    const int axis = Planes_axisOf(kind);
    const int expected = Planes_indexOf(target[axis], data->inverseExtent[axis], in->getSliceRange(kind));
    EXPECT_EQ(sliceField(kind), expected);
    EXPECT_EQ(in->getPlaneIndex(kind), expected);
  }
  const int after[3] = {sliceField(AXIAL), sliceField(SAGITTAL), sliceField(CORONAL)};
  EXPECT_FALSE(std::equal(before, before + 3, after)) << "the drag moved no plane";
  // The cursor (snapped to the slice grid) is still under the pointer.
  double moved[3];
  ASSERT_TRUE(project3D(cursor, moved));
  EXPECT_NEAR(moved[0], x1, snap);
  EXPECT_NEAR(h - moved[1], y1, snap);
  // Labels: the voxel of the cursor and its value.
  Point3D p;
  p.x = cursor[0] * data->inverseExtent[0];
  p.y = cursor[1] * data->inverseExtent[1];
  p.z = cursor[2] * data->inverseExtent[2];
  int value = -1;
  ASSERT_TRUE(Interactions::getSampleData(data, p, &value));
  EXPECT_EQ(main->labelDataValue->GetLabel(), fileValueLabel(value));
  EXPECT_EQ(Interactions::intParams.sampleValue, value);
  EXPECT_EQ(main->labelPos3D->GetLabel(), wxString::Format("Pos3D = %d,%d,%d", int(data->width * p.x),
                                                           int(data->height * p.y), int(data->depth * p.z)));

  // Each slice view marks the cursor with its two strokes; without the
  // cursor the marks are gone.
  for (int kind : {AXIAL, SAGITTAL, CORONAL}) {
    SCOPED_TRACE(kind);
    const Picture slice = render(kind);
    savePicture(slice, "query_tools_cursor_slice_" + std::to_string(kind));
    double at[3];
    ASSERT_TRUE(projectSlice(kind, cursor, at));
    int red = 0, blue = 0;
    countMarks(slice, at[0], at[1], 30, &red, &blue);
    if (kind == CORONAL)
      EXPECT_EQ(red, 0);  // coronal: y and z strokes
    else
      EXPECT_GT(red, 4);
    if (kind == SAGITTAL)
      EXPECT_EQ(blue, 0);  // sagittal: x and y strokes
    else
      EXPECT_GT(blue, 4);
  }
  check(qt->checkCursor3D, false);
  EXPECT_FALSE(main->labelDataValue->IsShown());
  int red = 0, blue = 0;
  const Picture axial = render(AXIAL);
  double at[3];
  ASSERT_TRUE(projectSlice(AXIAL, cursor, at));
  countMarks(axial, at[0], at[1], 30, &red, &blue);
  EXPECT_EQ(red + blue, 0);
}

TEST_F(QueryToolsTest, InsideTheProbeTheVolumeIsClassifiedByTheSelectionFunction) {
  const Picture plain = render(VOLUME3D);
  check(qt->checkProbe, true);
  planesToTheMiddle();  // the probe follows the planes to the middle
  slide(qt->sliderProbeRadius, 60);
  ASSERT_FLOAT_EQ(Interactions::probeVars.probeRadius, 0.3f);
  check(qt->checkProbeVisible, false);  // no wire sphere over the pixels compared
  const float* centre = Interactions::probeVars.probe3DPosition;
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(centre[a], 0.5f * data->normalizedExtent[a], 0.01f) << a;
  const Picture sameTF = render(VOLUME3D);

  // Edit B in the editor the probe opened: its intensity's first node up to
  // the top, so that B shows every value white.
  Transfer1D* canvas = tf->getCanvas();
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(tf->IsShown());
  gui::pump(100);
  const wxSize size = canvas->GetClientSize();
  auto tfMouse = [&](wxEventType type, TFPoint p, bool leftDown) {
    int mx = 0, my = 0;
    TransferFunction_workspaceToWindow(canvas->model().workspace(), size.x, size.y, p, &mx, &my);
    wxMouseEvent ev(type);
    ev.SetPosition(wxPoint(mx, my));
    ev.SetLeftDown(leftDown);
    ev.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(ev);
  };
  const TFPoint first = canvas->model().getList(true, TF_INTENSITY)->front().position;
  const TFPoint top = canvas->model().getList(true, TF_INTENSITY)->back().position;
  ASSERT_LT(first.y, top.y);
  tfMouse(wxEVT_LEFT_DOWN, first, true);
  tfMouse(wxEVT_MOTION, {first.x, top.y + 100}, true);
  tfMouse(wxEVT_LEFT_UP, {first.x, top.y + 100}, false);
  EXPECT_EQ(canvas->model().getList(true, TF_INTENSITY)->front().position.y, top.y);
  EXPECT_EQ(canvas->model().getList(false, TF_INTENSITY)->front().position.y,
            first.y);  // A untouched
  // The editor uploads its tables when it repaints.
  const int renders = canvas->renderCount();
  canvas->Refresh(false);
  for (int i = 0; i < 40 && canvas->renderCount() == renders; ++i) gui::pump(25);
  ASSERT_GT(canvas->renderCount(), renders);
  const Picture probe = render(VOLUME3D);
  ASSERT_EQ(probe.width, plain.width);
  ASSERT_EQ(probe.height, plain.height);

  // The probe's centre, and the volume pixel farthest outside the sphere's
  // outline (orthographic view: the outline's radius is r times the scale).
  double c[3];
  ASSERT_TRUE(project3D(centre, c));
  const double outline = 0.3 * pixelsPerUnit(centre);
  ASSERT_GT(outline, 10.0);
  auto background = [](const uint8_t* p) {
    return std::abs(p[0] - 128) <= 2 && std::abs(p[1] - 128) <= 2 && std::abs(p[2] - 128) <= 2;
  };
  int ox = -1, oy = -1;
  double farthest = outline + 4.0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x) {
      const double d = std::hypot(x - c[0], y - c[1]);
      if (d > farthest && !background(plain.at(x, y))) {
        farthest = d;
        ox = x;
        oy = y;
      }
    }
  ASSERT_GE(ox, 0) << "no volume pixel outside the probe's outline (radius " << outline << " px)";
  const int cx = static_cast<int>(c[0]), cy = static_cast<int>(c[1]);
  // With B still equal to A the probe changes nothing; with B white the
  // volume inside the sphere brightens and the outside stays as A draws it.
  EXPECT_NEAR(sameTF.luminance(cx, cy), plain.luminance(cx, cy), 3);
  // B white: the sphere's inside turns white, well above A's grey.
  EXPECT_GE(probe.meanLuminance(cx, cy, 4), 250.0);
  EXPECT_GT(probe.meanLuminance(cx, cy, 4), plain.meanLuminance(cx, cy, 4) + 25.0);
  EXPECT_NEAR(probe.luminance(ox, oy), plain.luminance(ox, oy), 3);
  EXPECT_NEAR(sameTF.luminance(ox, oy), plain.luminance(ox, oy), 3);
  savePicture(plain, "query_tools_probe_plain");
  savePicture(probe, "query_tools_probe_b_white");

  // The slice views mark the probe's centre.
  const Picture axial = render(AXIAL);
  double at[3];
  ASSERT_TRUE(projectSlice(AXIAL, centre, at));
  int red = 0, blue = 0;
  countMarks(axial, at[0], at[1], 30, &red, &blue);
  EXPECT_GT(red, 4);
  EXPECT_GT(blue, 4);

  check(qt->checkProbeVisible, true);
  main->refreshViews();
  gui::pump(300);
  for (wxFrame* frame : {static_cast<wxFrame*>(main), static_cast<wxFrame*>(qt), static_cast<wxFrame*>(tf)}) {
    frame->Raise();
    gui::pump(100);
    gui::screenshot(frame, frame == main ? "query_tools_probe_main"
                           : frame == qt ? "query_tools_probe_frame"
                                         : "query_tools_probe_tf");
  }
}

// "Single slice mode" of the lens on a striped ball: inside the lens the
// slice through the lens centre (the picked surface point), facing the
// viewer, magnified by the zoom.
class LensSliceTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    // A ball of radius 15 voxels in a dark box; inside it slabs of 3 voxels
    // along x alternate between two bright values.
    dicomfixture::Anatomy head = dicomfixture::makeBox(40, 40, 40, 1.0, 1.0, 1.0, 200);
    for (int k = 0; k < 40; ++k)
      for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 40; ++i)
          if ((i - 19.5) * (i - 19.5) + (j - 19.5) * (j - 19.5) + (k - 19.5) * (k - 19.5) < 15 * 15)
            head.at(i, j, k) = (i / 3) % 2 ? 3000 : 1500;
    dicomfixture::Layout layout;
    layout.rowAxis = dicomfixture::AXIS_X;
    layout.columnAxis = dicomfixture::AXIS_Y;
    layout.bitsStored = 12;
    const std::string dir = testpaths::scratchDir("lens_slice_phantom") + "/series";
    ASSERT_TRUE(dicomfixture::writeSeries(head, layout, dir));
    openWindows();
    ASSERT_TRUE(importSeries(dir));
    in = main->getInteractions();
    ASSERT_NE(in, nullptr);
  }
  Picture render() { return gui::draw(main->getCanvas(VOLUME3D)); }
  static bool background(const uint8_t* p) {
    return std::abs(p[0] - 128) <= 2 && std::abs(p[1] - 128) <= 2 && std::abs(p[2] - 128) <= 2;
  }
  Interactions* in = nullptr;
};

TEST_F(LensSliceTest, SingleSliceShowsTheSliceThroughTheLensCentreMagnified) {
  check(qt->checkLens, true);
  const Picture plain = render();
  savePicture(plain, "lens_single_slice_plain");
  const int w = plain.width, h = plain.height;
  // The ball's outline on the middle row; the lens goes halfway between the
  // ball's centre and its right edge, where its surface faces partly away.
  int right = w - 1;
  while (right > w / 2 && background(plain.at(right, h / 2))) --right;
  ASSERT_GT(right - w / 2, 40);
  const int lx = (w / 2 + right) / 2;
  wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
  auto mouse = [&](wxEventType type, int x, int y, bool down) {
    wxMouseEvent ev(type);
    ev.m_x = x;
    ev.m_y = y;
    ev.m_rightDown = down;
    ev.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(ev);
  };
  mouse(wxEVT_RIGHT_DOWN, w / 2, h / 2, true);
  mouse(wxEVT_MOTION, lx, h / 2, true);
  mouse(wxEVT_RIGHT_UP, lx, h / 2, false);
  slide(qt->sliderLensRadius, 30);  // radius 0.15
  check(qt->checkLensComposition, true);
  ASSERT_TRUE(Interactions::lensVars.lensComposition);

  float window[3];
  ASSERT_TRUE(in->getWindowsCoordinate(Interactions::lensVars.lensPosition, window));
  const double cx = window[0], cy = window[1];
  EXPECT_NEAR(cx, lx, 1.5);
  // Pixels per object unit (orthographic): the projections of three
  // orthogonal unit vectors have squared lengths summing to twice its square.
  double squares = 0.0;
  for (int a = 0; a < 3; ++a) {
    float unit[3] = {Interactions::lensVars.lensPosition[0], Interactions::lensVars.lensPosition[1],
                     Interactions::lensVars.lensPosition[2]};
    unit[a] += 1.0f;
    float other[3];
    ASSERT_TRUE(in->getWindowsCoordinate(unit, other));
    squares += std::pow(other[0] - cx, 2) + std::pow(other[1] - cy, 2);
  }
  const double outline = 0.15 * std::sqrt(squares / 2.0);
  ASSERT_GT(outline, 25.0);

  // Zoom factor 1: the disc shows the striped slice through its centre over
  // much of its area (the half where the ball lies behind that plane).
  slide(qt->sliderLensZoom, 0);
  const Picture flat = render();
  savePicture(flat, "lens_single_slice_zoom1");
  int inside = 0, ball = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::hypot(x - cx, y - cy) < 0.9 * outline) {
        ++inside;
        ball += flat.luminance(x, y) > 20;  // the slice's air is black
      }
  EXPECT_GT(ball, inside / 3) << "the lens shows an empty disc";

  // Zoom factor 2: what showed at offset v from the centre shows at 2 v.
  slide(qt->sliderLensZoom, 10);
  const Picture zoomed = render();
  savePicture(zoomed, "lens_single_slice_zoom2");
  int compared = 0, same = 0, changed = 0;
  for (int dy = -24; dy <= 24; dy += 2)
    for (int dx = -24; dx <= 24; dx += 2) {
      if (std::hypot(dx, dy) > 0.8 * outline) continue;
      const int zx = int(std::lround(cx + dx)), zy = int(std::lround(cy + dy));
      const int px = int(std::lround(cx + dx / 2.0)), py = int(std::lround(cy + dy / 2.0));
      ++compared;
      same += std::abs(zoomed.luminance(zx, zy) - flat.luminance(px, py)) <= 12;
      changed += std::abs(zoomed.luminance(zx, zy) - flat.luminance(zx, zy)) > 12;
    }
  ASSERT_GT(compared, 100);
  EXPECT_GT(same, compared * 85 / 100) << same << " of " << compared;
  EXPECT_GT(changed, compared / 10) << "the zoom changed nothing";
  gui::screenshot(main, "lens_single_slice_main");
}

}  // namespace

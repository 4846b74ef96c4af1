// After an import through the main window, the four canvases draw the volume:
// a slice pixel shows transfer function A of the voxel under it, also while
// the 3D view is hidden behind a maximised slice view.
// GLEW before any other GL header.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <wx/filename.h>

#include <GL/glu.h>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "gui/MainWindows.h"
#include "interaction/Interactions.h"
#include "interaction/NyraframeQueryTools.h"
#include "interaction/SliceView.h"
#include "render/VolumeRenderer.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"
#include "tf/TransferFunctionModel.h"

namespace {

// The texture coordinates under pixel (px, py) (rows from the bottom) of a
// slice view. The view's geometry: orthographic as the view handed it back,
// the volume box centred, sagittal showing (x, y), coronal (y, z) turned a
// quarter, axial (x, z) turned and mirrored.
void sliceTexture(const ref::Picture& p, int view, int px, int py, const _DCMDataStruct& v, const Interactions& in,
                  float tex[3]) {
  const _FloatParams& f = Interactions::floatParams;
  // An orthographic projection: ndc = P[0] X + P[12] (and P[5], P[13] for Y).
  const float* P = in.getProjectionMatrix(view);
  const float X = (-1.0f + 2.0f * (px + 0.5f) / p.width - P[12]) / P[0];
  const float Y = (-1.0f + 2.0f * (py + 0.5f) / p.height - P[13]) / P[5];
  const float ex = v.normalizedExtent[0], ey = v.normalizedExtent[1], ez = v.normalizedExtent[2];
  if (view == SAGITTAL) {
    tex[0] = (X + ex / 2) / ex;
    tex[1] = (Y + ey / 2) / ey;
    tex[2] = f.cursorPosition[0];
  } else if (view == CORONAL) {
    tex[0] = f.cursorPosition[1];
    tex[1] = (Y + ey / 2) / ey;
    tex[2] = (ez / 2 - X) / ez;
  } else {
    tex[0] = (ex / 2 - Y) / ex;
    tex[1] = f.cursorPosition[2];
    tex[2] = (ez / 2 - X) / ez;
  }
}

// Checks pixel (px, py) of a slice view against table A of the volume
// sampled under it.
void expectSlicePixel(const ref::Picture& p, int view, int px, int py, const _DCMDataStruct& v,
                      const std::vector<uint8_t>& table, const Interactions& in) {
  ASSERT_NE(in.getProjectionMatrix(view)[0], 0.0f);
  float tex[3];
  sliceTexture(p, view, px, py, v, in, tex);
  for (float t : tex) ASSERT_TRUE(t > 0.02f && t < 0.98f) << "view " << view << ": pick a pixel inside the volume";
  float rgb[4];
  ref::lookupTable(
      table, ref::sampleTrilinear(v, tex[0], tex[1], tex[2]) / TransferFunction_workspace(v.maxScalarValue).maxValue,
      rgb);
  const uint8_t* got = p.at(px, py);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], rgb[c], 3.0f) << "view " << view << " channel " << c;
}

class ViewsTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    // A 24 x 20 x 16 box whose values rise along every axis, with a bright
    // cube inside it.
    dicomfixture::Anatomy head = dicomfixture::makeBox(24, 20, 16, 1.0, 1.0, 1.0, 200);
    for (int k = 0; k < 16; ++k)
      for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 24; ++i) head.at(i, j, k) = 200 + 40 * i + 25 * j + 60 * k;
    dicomfixture::fillBlock(head, {6, 5, 4}, {18, 15, 12}, 3000);
    dir = phantom::writeSeries(head, "views_phantom");
    ASSERT_FALSE(dir.empty());

    openWindows();
    clickSettleMs = 100;
  }
  void import() { ASSERT_TRUE(importSeries(dir)); }
  // Table A as the transfer-function editor hands it over (B keeps the
  // same length).
  std::vector<uint8_t> sendTableA() {
    const _DCMDataStruct& v = *main->getVolumeData();
    const std::vector<uint8_t> table =
        ref::tableBytes(ref::colourTable(TransferFunction_workspace(v.maxScalarValue).entries));
    wxGLVolumeRender::setTransferFunction(0, table);
    return table;
  }

  // A mouse event on a view canvas as the toolkit delivers it.
  void mouse(int kind, wxEventType type, int x, int y, bool left, bool middle, bool control, int wheel = 0) {
    gui::Held held;
    held.left = left;
    held.middle = middle;
    held.control = control;
    gui::mouse(main->getCanvas(kind), type, x, y, held, wheel);
  }
  // A drag of one button from (x, y) by (dx, dy) in four steps.
  void drag(int kind, int x, int y, int dx, int dy, bool middle, bool control) {
    mouse(kind, middle ? wxEVT_MIDDLE_DOWN : wxEVT_LEFT_DOWN, x, y, !middle, middle, control);
    for (int step = 1; step <= 4; ++step)
      mouse(kind, wxEVT_MOTION, x + dx * step / 4, y + dy * step / 4, !middle, middle, control);
    mouse(kind, middle ? wxEVT_MIDDLE_UP : wxEVT_LEFT_UP, x + dx, y + dy, false, false, control);
    gui::pump(100);
  }
  // The strip label that shows a slice view's zoom and window/level.
  wxStaticText* viewCaption(int kind) {
    const int scrollId = kind == AXIAL ? ID_SCROLL_AXIAL : kind == SAGITTAL ? ID_SCROLL_SAGITTAL : ID_SCROLL_CORONAL;
    wxWindow* bar = wxWindow::FindWindowById(scrollId, main);
    for (wxWindow* child : bar->GetParent()->GetChildren())
      if (auto* label = dynamic_cast<wxStaticText*>(child))
        if (label->GetToolTipText().StartsWith("Ctrl + wheel")) return label;
    return nullptr;
  }

  std::string dir;
};

// Mouse position (origin top left) of the pixel over which an object point
// of a slice view lies, from the view's last hand-back.
wxPoint pixelOf(const Interactions& in, int kind, const float object[3]) {
  double m[16], pr[16], w[3];
  for (int i = 0; i < 16; ++i) {
    m[i] = in.getModelViewMatrix(kind)[i];
    pr[i] = in.getProjectionMatrix(kind)[i];
  }
  const int* vp = in.getViewport(kind);
  gluProject(object[0], object[1], object[2], m, pr, vp, &w[0], &w[1], &w[2]);
  return wxPoint(int(std::floor(w[0])), vp[3] - 1 - int(std::floor(w[1])));
}

// Slice views show their slice as large as the canvas allows, in its
// proportions: it spans the canvas along one axis and is centred along the
// other.
TEST_F(ViewsTest, SliceViewsFillTheirCanvas) {
  import();
  sendTableA();
  main->refreshViews();
  gui::pump(100);
  const _DCMDataStruct& v = *main->getVolumeData();
  for (int kind : {SAGITTAL, CORONAL, AXIAL}) {
    SCOPED_TRACE(kind);
    ref::Picture p = gui::draw(main->getCanvas(kind));
    auto isVolume = [&](int x, int y) {
      const uint8_t* c = p.at(x, y);
      return std::abs(int(c[0]) - 127) > 8 || std::abs(int(c[1]) - 127) > 8;
    };
    // A row and a column off the middle, clear of the orientation letters.
    int across = 0, up = 0;
    for (int x = 0; x < p.width; ++x) across += isVolume(x, p.height / 2 + p.height / 5);
    for (int y = 0; y < p.height; ++y) up += isVolume(p.width / 2 + p.width / 5, y);
    // The slice's width and height on the canvas (before the view's turn).
    float cw = kind == SAGITTAL ? v.normalizedExtent[0] : v.normalizedExtent[2];
    float ch = kind == AXIAL ? v.normalizedExtent[0] : v.normalizedExtent[1];
    const float scale = std::min(p.width / cw, p.height / ch);
    EXPECT_NEAR(across, cw * scale, 2.0);
    EXPECT_NEAR(up, ch * scale, 2.0);
    EXPECT_TRUE(across >= p.width - 2 || up >= p.height - 2) << across << " x " << up << " of " << p.width;
  }
}

// Ctrl + wheel zooms a slice view about the pointer and a middle drag pans
// it: the picture moves as the gestures say, a point picked before lands on
// the same voxel after, and each pixel still shows the voxel under it. View >
// Reset gives the fit back.
TEST_F(ViewsTest, ZoomAndPanKeepPicksOnTheirVoxels) {
  import();
  const std::vector<uint8_t> table = sendTableA();
  Interactions* in = main->getInteractions();
  in->setCursor3D(true);  // the slice views hand back their depth
  main->refreshViews();
  gui::pump(100);
  const _DCMDataStruct& v = *main->getVolumeData();
  for (int kind : {AXIAL, CORONAL}) {
    SCOPED_TRACE(kind);
    ref::Picture before = gui::draw(main->getCanvas(kind));
    // A voxel centre off the middle: (7, -, 5) axial, (-, 6, 5) coronal.
    float point[3];
    if (kind == AXIAL) {
      point[0] = 7.5f / v.width / v.inverseExtent[0];
      point[1] = 5.5f / v.depth / v.inverseExtent[2];
    } else {
      point[0] = 6.5f / v.height / v.inverseExtent[1];
      point[1] = 5.5f / v.depth / v.inverseExtent[2];
    }
    point[2] = 0.0f;
    const wxPoint P = pixelOf(*in, kind, point);
    float picked[3];
    ASSERT_TRUE(in->getFragment2DPosition(P.x, P.y, picked, kind));
    const float pixelBefore = 1.0f / (in->getProjectionMatrix(kind)[0] * before.width / 2.0f);
    EXPECT_NEAR(picked[0], point[0], 1.5f * pixelBefore);
    EXPECT_NEAR(picked[1], point[1], 1.5f * pixelBefore);

    // Two notches in about a point away from the pick, then a pan.
    const wxPoint Z(before.width / 3, before.height / 4);
    mouse(kind, wxEVT_MOUSEWHEEL, Z.x, Z.y, false, false, true, 120);
    mouse(kind, wxEVT_MOUSEWHEEL, Z.x, Z.y, false, false, true, 120);
    const wxPoint D(-23, 17);
    drag(kind, before.width / 2, before.height / 2, D.x, D.y, true, false);
    EXPECT_NEAR(in->getSliceView(kind).zoom, 1.5625f, 1e-4f);
    EXPECT_EQ(viewCaption(kind)->GetLabel(), "") << "no window/level";
    ref::Picture after = gui::draw(main->getCanvas(kind));
    // Where the picked point must be now, from the gestures alone.
    const float f = 1.5625f;
    const wxPoint Q(int(std::lround(Z.x + f * (P.x - Z.x) + D.x)), int(std::lround(Z.y + f * (P.y - Z.y) + D.y)));
    float again[3];
    ASSERT_TRUE(in->getFragment2DPosition(Q.x, Q.y, again, kind));
    const float pixelAfter = 1.0f / (in->getProjectionMatrix(kind)[0] * after.width / 2.0f);
    EXPECT_NEAR(pixelAfter * f, pixelBefore, 1e-4f);
    EXPECT_NEAR(again[0], picked[0], 1.5f * f * pixelAfter + 1e-4f);
    EXPECT_NEAR(again[1], picked[1], 1.5f * f * pixelAfter + 1e-4f);
    // Same voxel: within half a voxel of its centre on both axes.
    EXPECT_NEAR(again[0], point[0],
                0.5f / (kind == AXIAL ? v.width * v.inverseExtent[0] : v.height * v.inverseExtent[1]));
    EXPECT_NEAR(again[1], point[1], 0.5f / (v.depth * v.inverseExtent[2]));
    // What the pixel shows is that voxel.
    expectSlicePixel(after, kind, Q.x, after.height - 1 - Q.y, v, table, *in);
    expectSlicePixel(after, kind, after.width / 2, after.height / 2, v, table, *in);
  }
  gui::screenshot(main, "views_zoomed_and_panned");

  wxCommandEvent reset(wxEVT_MENU, ID_MENU_RESET);
  reset.SetEventObject(main);
  main->GetEventHandler()->ProcessEvent(reset);
  gui::pump(100);
  for (int kind : {SAGITTAL, CORONAL, AXIAL}) {
    EXPECT_EQ(in->getSliceView(kind).zoom, 1.0f);
    EXPECT_EQ(viewCaption(kind)->GetLabel(), "");
  }
  ref::Picture fit = gui::draw(main->getCanvas(AXIAL));
  float ortho[4];
  SliceView_ortho(AXIAL, v.normalizedExtent, fit.width, fit.height, _SliceView(), ortho);
  EXPECT_NEAR(in->getProjectionMatrix(AXIAL)[0], 2.0f / (ortho[1] - ortho[0]), 1e-4f) << "the fit again";
  EXPECT_NEAR(in->getProjectionMatrix(AXIAL)[12], 0.0f, 1e-4f) << "centred again";
  in->setCursor3D(false);
}

// Ctrl + left drag windows a slice view: each pixel is the grey of its voxel
// under the window and level the strip shows; the other slice views and the
// 3D view keep the transfer function; View > Reset ends the windowing.
TEST_F(ViewsTest, WindowLevelGreysTheSliceByItsVoxels) {
  import();
  const std::vector<uint8_t> table = sendTableA();
  main->refreshViews();
  gui::pump(100);
  const _DCMDataStruct& v = *main->getVolumeData();
  ref::Picture volumeBefore = gui::draw(main->getCanvas(VOLUME3D));
  ref::Picture axial = gui::draw(main->getCanvas(AXIAL));
  drag(AXIAL, axial.width / 2, axial.height / 2, -120, -60, false, true);
  const _SliceView& view = main->getInteractions()->getSliceView(AXIAL);
  ASSERT_TRUE(view.windowed);
  const int maxValue = TransferFunction_workspace(v.maxScalarValue).maxValue;
  EXPECT_LT(view.window, maxValue + 1.0f) << "dragging left narrows the window";
  EXPECT_GT(view.level, maxValue / 2.0f) << "dragging up raises the level";
  EXPECT_EQ(viewCaption(AXIAL)->GetLabel(),
            wxString::Format("W %.0f  L %.0f", std::round(view.window), std::round(view.level)));
  EXPECT_EQ(viewCaption(SAGITTAL)->GetLabel(), "");

  ref::Picture windowed = gui::draw(main->getCanvas(AXIAL));
  int checked = 0;
  for (int py = windowed.height / 4; py < windowed.height * 3 / 4; py += windowed.height / 9)
    for (int px = windowed.width / 3; px < windowed.width * 2 / 3; px += windowed.width / 11) {
      float tex[3];
      sliceTexture(windowed, AXIAL, px, py, v, *main->getInteractions(), tex);
      if (!(tex[0] > 0.02f && tex[0] < 0.98f && tex[2] > 0.02f && tex[2] < 0.98f)) continue;
      const float grey =
          255.0f * SliceView_grey(ref::sampleTrilinear(v, tex[0], tex[1], tex[2]), view.window, view.level);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(windowed.at(px, py)[c], grey, 3.0f) << px << "," << py;
      ++checked;
    }
  EXPECT_GT(checked, 10);
  gui::screenshot(main, "views_axial_windowed");
  // The others keep their classification.
  ref::Picture sagittal = gui::draw(main->getCanvas(SAGITTAL));
  expectSlicePixel(sagittal, SAGITTAL, sagittal.width / 2 + 5, sagittal.height / 2 + 3, v, table,
                   *main->getInteractions());
  ref::Picture volumeAfter = gui::draw(main->getCanvas(VOLUME3D));
  EXPECT_EQ(volumeAfter.rgba, volumeBefore.rgba);

  wxCommandEvent reset(wxEVT_MENU, ID_MENU_RESET);
  reset.SetEventObject(main);
  main->GetEventHandler()->ProcessEvent(reset);
  gui::pump(100);
  EXPECT_FALSE(main->getInteractions()->getSliceView(AXIAL).windowed);
  EXPECT_EQ(viewCaption(AXIAL)->GetLabel(), "");
  ref::Picture back = gui::draw(main->getCanvas(AXIAL));
  expectSlicePixel(back, AXIAL, back.width / 2 + back.width / 10, back.height / 2 + back.height / 7, v, table,
                   *main->getInteractions());
}

TEST_F(ViewsTest, ImportedVolumeIsDrawnInAllFourViews) {
  import();
  for (int kind : {VOLUME3D, AXIAL, SAGITTAL, CORONAL}) {
    SCOPED_TRACE(kind);
    ref::Picture p = gui::draw(main->getCanvas(kind));
    if (kind == VOLUME3D) {
      EXPECT_EQ(p.width, p.height);  // the 3D view keeps a square aspect
    }
    const int total = p.width * p.height;
    EXPECT_GT(p.foreground(), total / 20);  // the volume shows
    EXPECT_LT(p.foreground(), total);       // and the background around it
    EXPECT_GT(wxGLVolumeRender::framesDrawn(kind), 0);
  }
  gui::screenshot(main, "views_after_import");

  // One pixel per slice view, off the centre on both axes so that a turned
  // or mirrored view, a wrong plane or a wrong table shows.
  const std::vector<uint8_t> table = sendTableA();
  main->refreshViews();
  gui::pump(100);
  for (int kind : {SAGITTAL, CORONAL, AXIAL}) {
    for (float plane : Interactions::floatParams.cursorPosition) EXPECT_NEAR(plane, 0.5f, 0.05f);
    ref::Picture p = gui::draw(main->getCanvas(kind));
    expectSlicePixel(p, kind, p.width / 2 + p.width / 10, p.height / 2 + p.height / 7, *main->getVolumeData(), table,
                     *main->getInteractions());
  }

  // Importing again rebuilds everything once; the views draw again.
  import();
  ref::Picture again = gui::draw(main->getCanvas(VOLUME3D));
  EXPECT_GT(again.foreground(), again.width * again.height / 20);
}

// While a slice view is maximised the 3D view is hidden: transfer-function
// tables and control-volume changes still reach the slice views, and a new
// import frees the old renderer's GPU objects in the shared context.
TEST_F(ViewsTest, MaximisedSliceViewFollowsUploadsAndImportsLeakNothing) {
  import();
  click(ID_BUTTON_MAXIMIZE_AXIAL);
  ASSERT_FALSE(main->getCanvas(VOLUME3D)->IsShownOnScreen());
  ASSERT_TRUE(main->getCanvas(AXIAL)->IsShownOnScreen());
  const _DCMDataStruct& v = *main->getVolumeData();

  const std::vector<uint8_t> table = sendTableA();
  main->refreshViews();
  gui::pump(100);
  ref::Picture p = gui::draw(main->getCanvas(AXIAL));
  EXPECT_FALSE(wxGLVolumeRender::uploadsPending());
  const int px = p.width / 2 + p.width / 10, py = p.height / 2 + p.height / 7;
  expectSlicePixel(p, AXIAL, px, py, v, table, *main->getInteractions());
  gui::screenshot(main, "views_axial_maximised");

  // Erase every voxel, then the eraser's Reset: the axial view dims and
  // comes back.
  ControlVolume* cv = main->getInteractions()->getControlVolume();
  ASSERT_NE(cv, nullptr);
  for (int z = 0; z < v.depth; ++z)
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) cv->setTag(x, y, z, 0, TAG_ERASED);
  cv->LoadControlVolume();
  ref::Picture erased = gui::draw(main->getCanvas(AXIAL));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(erased.at(px, py)[c], 0.3 * p.at(px, py)[c], 3) << "erased voxels are dimmed";
  click(ID_BUTTON_ERASER_RESET);
  ref::Picture reset = gui::draw(main->getCanvas(AXIAL));
  expectSlicePixel(reset, AXIAL, px, py, v, table, *main->getInteractions());

  // The transfer-function canvas draws in a context of its own, which may
  // be current when the pipeline is cleared: the old objects must not be
  // released there.
  VolumeRenderer* first = wxGLVolumeRender::currentRenderer();
  ASSERT_NE(first, nullptr);
  const std::vector<unsigned int> oldNames = first->ownedTextureNames();
  click(ID_BUTTON_TF);
  ASSERT_TRUE(tf->getCanvas() && tf->getCanvas()->IsShownOnScreen());
  wxGLContext other(tf->getCanvas());
  ASSERT_TRUE(other.SetCurrent(*tf->getCanvas()));
  main->clearCanvas();
  import();
  ASSERT_FALSE(main->getCanvas(VOLUME3D)->IsShownOnScreen()) << "the axial view stays maximised";
  // The new volume shows in the maximised view, with the editor's table.
  ref::Picture second = gui::draw(main->getCanvas(AXIAL));
  EXPECT_GT(second.foreground(), second.width * second.height / 20);
  VolumeRenderer* now = wxGLVolumeRender::currentRenderer();
  ASSERT_NE(now, nullptr);
  // draw() left the shared context current: every old texture is gone or
  // was handed out again to the new renderer.
  const std::vector<unsigned int> newNames = now->ownedTextureNames();
  int leaked = 0;
  for (unsigned int name : oldNames)
    if (name && glIsTexture(name) && std::find(newNames.begin(), newNames.end(), name) == newNames.end()) ++leaked;
  EXPECT_EQ(leaked, 0) << "of " << oldNames.size() << " textures";
  click(ID_BUTTON_MAXIMIZE_AXIAL);
  EXPECT_TRUE(main->getCanvas(VOLUME3D)->IsShownOnScreen());
}

}  // namespace

namespace {

// On a display scaled by the toolkit (GDK_SCALE=2; the test program is run
// that way too) a view draws over its whole canvas in drawable pixels, and a
// right click with the 3D cursor lands on the voxel the pixel under the
// pointer shows.
TEST_F(ViewsTest, PickAndPixelAgreeAtTheDisplayScale) {
  // Small enough for the screen at twice its size.
  main->SetSize(640, 480);
  gui::pump(100);
  import();
  const std::vector<uint8_t> table = sendTableA();
  Interactions* in = main->getInteractions();
  in->setQueryToolType(QUERY_CURSOR3D);
  in->setCursor3D(true);
  main->refreshViews();
  gui::pump(150);
  const char* env = std::getenv("GDK_SCALE");
  const double expected = env && std::string(env) == "2" ? 2.0 : 1.0;
  const _DCMDataStruct& v = *main->getVolumeData();
  for (int kind : {AXIAL, SAGITTAL, VOLUME3D}) {
    SCOPED_TRACE(kind);
    wxGLVolumeRender* canvas = main->getCanvas(kind);
    EXPECT_DOUBLE_EQ(canvas->pixelScale(), expected);
    ref::Picture p = gui::draw(canvas);
    const wxSize logical = canvas->GetClientSize();
    EXPECT_EQ(p.width, int(std::lround(logical.x * expected)));
    EXPECT_EQ(p.height, int(std::lround(logical.y * expected)));
    EXPECT_EQ(in->getViewport(kind)[2], p.width) << "the view draws over its whole canvas";
    EXPECT_EQ(in->getViewport(kind)[3], p.height);
    if (kind == VOLUME3D) continue;
    // The volume reaches into the upper right quarter of the drawable.
    int upperRight = 0;
    for (int y = p.height * 3 / 4; y < p.height; ++y)
      for (int x = p.width / 2; x < p.width; ++x) {
        const uint8_t* c = p.at(x, y);
        upperRight += std::abs(int(c[0]) - 127) > 8 || std::abs(int(c[1]) - 127) > 8;
      }
    EXPECT_GT(upperRight, 0);

    // The pointer over the centre of voxel (7, 6, 5), in logical pixels.
    float point[3] = {0.0f, 0.0f, 0.0f};
    const float x = 7.5f / v.width / v.inverseExtent[0], y = 6.5f / v.height / v.inverseExtent[1],
                z = 5.5f / v.depth / v.inverseExtent[2];
    point[0] = x;  // axial (x, z), sagittal (x, y)
    point[1] = kind == AXIAL ? z : y;
    const wxPoint physical = pixelOf(*in, kind, point);
    const int lx = int(physical.x / expected), ly = int(physical.y / expected);
    wxMouseEvent down(wxEVT_RIGHT_DOWN);
    down.SetEventObject(canvas);
    down.m_x = lx;
    down.m_y = ly;
    down.m_rightDown = true;
    canvas->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent up(wxEVT_RIGHT_UP);
    up.SetEventObject(canvas);
    up.m_x = lx;
    up.m_y = ly;
    canvas->GetEventHandler()->ProcessEvent(up);
    gui::pump(100);
    // The voxel the pixel under the pointer shows, and that it shows it.
    ref::Picture after = gui::draw(canvas);
    const int px = int(std::floor(lx * expected)), py = after.height - 1 - int(std::floor(ly * expected));
    float tex[3];
    sliceTexture(after, kind, px, py, v, *in, tex);
    expectSlicePixel(after, kind, px, py, v, table, *in);
    EXPECT_EQ(in->getPlaneIndex(CORONAL), int(tex[0] * v.width)) << "x";
    if (kind == AXIAL)
      EXPECT_EQ(in->getPlaneIndex(SAGITTAL), int(tex[2] * v.depth)) << "z";
    else
      EXPECT_EQ(in->getPlaneIndex(AXIAL), int(tex[1] * v.height)) << "y";
    EXPECT_EQ(in->getPlaneIndex(CORONAL), 7);
  }
  gui::screenshot(main, expected == 2.0 ? "views_scale_2" : "views_scale_1");
  in->setCursor3D(false);
}

}  // namespace

namespace {

// Switching the 3D cursor on and off again leaves no trace of it in any view:
// every view draws exactly the picture it drew before the cursor was used.
TEST_F(ViewsTest, ACursorSwitchedOffLeavesNoMark) {
  import();
  sendTableA();
  main->refreshViews();
  gui::pump(100);
  std::vector<ref::Picture> before;
  for (int kind : {SAGITTAL, CORONAL, AXIAL, VOLUME3D}) before.push_back(gui::draw(main->getCanvas(kind)));
  for (bool on : {true, false}) {
    qt->checkCursor3D->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, qt->checkCursor3D->GetId());
    e.SetInt(on ? 1 : 0);
    e.SetEventObject(qt->checkCursor3D);
    qt->checkCursor3D->GetEventHandler()->ProcessEvent(e);
    gui::pump(100);
    if (on) {
      ASSERT_EQ(main->getInteractions()->getQueryToolType(), QUERY_CURSOR3D);
      ref::Picture marked = gui::draw(main->getCanvas(AXIAL));
      EXPECT_NE(marked.rgba, before[2].rgba) << "the cursor shows while it is on";
    }
  }
  ASSERT_EQ(main->getInteractions()->getQueryToolType(), QUERY_NONE);
  int i = 0;
  for (int kind : {SAGITTAL, CORONAL, AXIAL, VOLUME3D}) {
    ref::Picture after = gui::draw(main->getCanvas(kind));
    EXPECT_EQ(after.rgba, before[size_t(i++)].rgba) << "view " << kind;
  }
}

}  // namespace

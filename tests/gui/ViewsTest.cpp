// After an import through the main window, the four canvases draw the volume:
// a slice pixel shows transfer function A of the voxel under it, also while
// the 3D view is hidden behind a maximised slice view.
// GLEW before any other GL header.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <wx/filename.h>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "gui/MainWindows.h"
#include "interaction/Interactions.h"
#include "interaction/NyraframeQueryTools.h"
#include "render/VolumeRenderer.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"
#include "tf/TransferFunctionModel.h"

namespace {

// Checks pixel (px, py) of a slice view against table A of the volume
// sampled under it. The view's geometry: orthographic from the interaction
// state, the volume box centred, sagittal showing (x, y), coronal (y, z)
// turned a quarter, axial (x, z) turned and mirrored.
void expectSlicePixel(const ref::Picture& p, int view, int px, int py, const _DCMDataStruct& v,
                      const std::vector<uint8_t>& table) {
  const _FloatParams& f = Interactions::floatParams;
  const float X = f.orthoLeft + (px + 0.5f) * (f.orthoRight - f.orthoLeft) / p.width;
  const float Y = f.orthoBottom + (py + 0.5f) * (f.orthoTop - f.orthoBottom) / p.height;
  const float ex = v.normalizedExtent[0], ey = v.normalizedExtent[1], ez = v.normalizedExtent[2];
  float tex[3];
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
    for (int k = 4; k < 12; ++k)
      for (int j = 5; j < 15; ++j)
        for (int i = 6; i < 18; ++i) head.at(i, j, k) = 3000;
    dicomfixture::Layout layout;
    layout.rowAxis = dicomfixture::AXIS_X;
    layout.columnAxis = dicomfixture::AXIS_Y;
    layout.bitsStored = 12;
    dir = testpaths::scratchDir("views_phantom") + "/series";
    ASSERT_TRUE(dicomfixture::writeSeries(head, layout, dir));

    openWindows();
  }
  void import() { ASSERT_TRUE(importSeries(dir)); }
  void click(int id) {
    wxWindow* target = wxWindow::FindWindowById(id, main);
    ASSERT_NE(target, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
    gui::pump(100);
  }
  // Table A as the transfer-function editor hands it over (B keeps the
  // same length).
  std::vector<uint8_t> sendTableA() {
    const _DCMDataStruct& v = *main->getVolumeData();
    const std::vector<uint8_t> table =
        ref::tableBytes(ref::colourTable(TransferFunction_workspace(v.maxScalarValue).entries));
    wxGLVolumeRender::setTransferFunction(0, table);
    return table;
  }

  std::string dir;
};

TEST_F(ViewsTest, ImportedVolumeIsDrawnInAllFourViews) {
  import();
  for (int kind : {VOLUME3D, AXIAL, SAGITTAL, CORONAL}) {
    SCOPED_TRACE(kind);
    ref::Picture p = gui::draw(main->getCanvas(kind));
    EXPECT_EQ(p.width, p.height);  // views keep a square aspect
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
    expectSlicePixel(p, kind, p.width / 2 + p.width / 10, p.height / 2 + p.height / 7, *main->getVolumeData(), table);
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
  expectSlicePixel(p, AXIAL, px, py, v, table);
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
  expectSlicePixel(reset, AXIAL, px, py, v, table);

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

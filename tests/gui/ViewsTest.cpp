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

struct Picture {
  std::vector<uint8_t> rgba;  // rows from the bottom
  int width = 0, height = 0;
  // Pixels whose colour differs from the background grey by more than a step.
  int foreground() const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
      if (std::abs(int(rgba[i]) - 127) > 8 || std::abs(int(rgba[i + 1]) - 127) > 8) ++n;
    return n;
  }
  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

Picture draw(wxGLVolumeRender* canvas) {
  Picture p;
  EXPECT_TRUE(canvas && canvas->renderAndRead(&p.rgba, &p.width, &p.height));
  return p;
}

// Stored value of a voxel of an 8- or 16-bit record.
int voxel(const _DCMDataStruct& v, int x, int y, int z) {
  const size_t i = size_t(DCMData_voxelIndex(v, x, y, z));
  if (v.dataType == DATA_16BIT) return v.buffer[2 * i] | (v.buffer[2 * i + 1] << 8);
  return v.buffer[i];
}

// Trilinear sample at texture coordinates (texel centres at (i + 0.5) / n,
// clamped at the edges), as the volume texture is filtered.
float sample(const _DCMDataStruct& v, const float tex[3]) {
  const int n[3] = {v.width, v.height, v.depth};
  int i0[3], i1[3];
  float f[3];
  for (int a = 0; a < 3; ++a) {
    const float u = std::clamp(tex[a] * n[a] - 0.5f, 0.0f, float(n[a] - 1));
    i0[a] = int(std::floor(u));
    i1[a] = std::min(i0[a] + 1, n[a] - 1);
    f[a] = u - i0[a];
  }
  float value = 0;
  for (int c = 0; c < 8; ++c) {
    const int x = c & 1 ? i1[0] : i0[0], y = c & 2 ? i1[1] : i0[1], z = c & 4 ? i1[2] : i0[2];
    const float w = (c & 1 ? f[0] : 1 - f[0]) * (c & 2 ? f[1] : 1 - f[1]) * (c & 4 ? f[2] : 1 - f[2]);
    value += w * voxel(v, x, y, z);
  }
  return value;
}

// A table A whose channels follow different curves (entries of the editor's
// length for the volume), as RGBA bytes.
std::vector<uint8_t> colourTable(int entries) {
  std::vector<uint8_t> bytes;
  for (int k = 0; k < entries; ++k) {
    const float c = float(k) / float(entries - 1);
    for (float channel : {c, c * c, 1.0f - c, c}) bytes.push_back(uint8_t(std::lround(channel * 255.0f)));
  }
  return bytes;
}

// The colour of value `value` under a byte table, entry k standing for
// value k M / (N - 1), linearly interpolated.
void lookup(const std::vector<uint8_t>& table, float value, int maxValue, float rgb[3]) {
  const int entries = int(table.size() / 4);
  const float pos = std::clamp(value / float(maxValue), 0.0f, 1.0f) * float(entries - 1);
  const int k0 = int(std::floor(pos)), k1 = std::min(k0 + 1, entries - 1);
  const float f = pos - k0;
  for (int c = 0; c < 3; ++c) rgb[c] = (1 - f) * table[size_t(k0) * 4 + c] + f * table[size_t(k1) * 4 + c];
}

// Checks pixel (px, py) of a slice view against table A of the volume
// sampled under it. The view's geometry: orthographic from the interaction
// state, the volume box centred, sagittal showing (x, y), coronal (y, z)
// turned a quarter, axial (x, z) turned and mirrored.
void expectSlicePixel(const Picture& p, int view, int px, int py, const _DCMDataStruct& v,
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
  float rgb[3];
  lookup(table, sample(v, tex), TransferFunction_workspace(v.maxScalarValue).maxValue, rgb);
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
    const std::vector<uint8_t> table = colourTable(TransferFunction_workspace(v.maxScalarValue).entries);
    wxGLVolumeRender::setTransferFunction(0, table);
    return table;
  }

  std::string dir;
};

TEST_F(ViewsTest, ImportedVolumeIsDrawnInAllFourViews) {
  import();
  for (int kind : {VOLUME3D, AXIAL, SAGITTAL, CORONAL}) {
    SCOPED_TRACE(kind);
    Picture p = draw(main->getCanvas(kind));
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
    Picture p = draw(main->getCanvas(kind));
    expectSlicePixel(p, kind, p.width / 2 + p.width / 10, p.height / 2 + p.height / 7, *main->getVolumeData(), table);
  }

  // Importing again rebuilds everything once; the views draw again.
  import();
  Picture again = draw(main->getCanvas(VOLUME3D));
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
  Picture p = draw(main->getCanvas(AXIAL));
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
  Picture erased = draw(main->getCanvas(AXIAL));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(erased.at(px, py)[c], 0.3 * p.at(px, py)[c], 3) << "erased voxels are dimmed";
  click(ID_BUTTON_ERASER_RESET);
  Picture reset = draw(main->getCanvas(AXIAL));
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
  Picture second = draw(main->getCanvas(AXIAL));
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

// The NIfTI import through the real main window: the menu command, the
// start-up argument, refusals that keep the volume on screen.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "NiftiFixture.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "gui/MainWindows.h"
#include "interaction/Interactions.h"
#include "tf/NyraframeTF1D.h"
#include "tf/Transfer1D.h"

namespace {

// Fixture that drives the NIfTI import through the real main window; `menu` sends commands the way
// a menu click would, and `writeHead` makes the files the tests load.
class NiftiCommandTest : public gui::ProgramWindowsTest {
 protected:
  // The windows must be open before any test body runs, because every test reaches the program
  // through `main`.
  void SetUp() override { openWindows(); }
  void menu(int id) {
    // The event is handled synchronously through main's own handler; `gui::pump` then lets the
    // follow-up events it queued run before the test checks the result.
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(event);
    gui::pump(50);
  }
  // A 12 (left) x 10 (posterior) x 8 (superior) head, one bright voxel near
  // the left, posterior, top corner.
  std::string writeHead(const std::string& name, niftifixture::Layout layout) {
    // Head is 12 x 10 x 8 voxels with spacing 1 x 1 x 2 and a background of 100; voxel (10, 1, 7)
    // is raised to 250 so orientation can be traced after import.
    dicomfixture::Anatomy head = dicomfixture::makeBox(12, 10, 8, 1.0, 1.0, 2.0, 100);
    head.at(10, 1, 7) = 250;
    const std::string path = testpaths::scratchDir(name) + "/head.nii.gz";
    std::string error;
    // A failed write is reported but the path is still returned, so the test then fails on the
    // import instead.
    EXPECT_TRUE(niftifixture::write(head, layout, path, &error)) << error;
    return path;
  }
};

TEST_F(NiftiCommandTest, MenuCommandImportsTheFileTheRightWayRound) {
  niftifixture::Layout sagittal;  // stored sagittally, running against two axes
  // Whatever the stored order and signs, the import must put the head's 10-voxel axis on x, its
  // 8-voxel axis on y and its 12-voxel axis on z; voxel (10, 1, 7) must then be read at (1, 7,
  // 10).
  sagittal.axisOf[0] = 1, sagittal.axisOf[1] = 2, sagittal.axisOf[2] = 0;
  sagittal.sign[0] = -1, sagittal.sign[1] = 1, sagittal.sign[2] = -1;
  const std::string path = writeHead("nifti_menu", sagittal);
  gui::PromptScope scope;
  scope.prompts().nextFile = {true, wxString::FromUTF8(path), wxFileName(wxString::FromUTF8(path)).GetPath()};
  menu(ID_MENU_IMPORT_NIFTI);
  ASSERT_EQ(scope.prompts().fileRequests.size(), 1u);
  EXPECT_EQ(scope.prompts().fileRequests[0], "Choose a NIfTI file to open");
  EXPECT_TRUE(scope.prompts().messages.empty()) << scope.prompts().messages[0].text;
  _DCMDataStruct* r = main->getVolumeData();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->path, path);
  ASSERT_EQ(r->width, 10);
  ASSERT_EQ(r->height, 8);
  ASSERT_EQ(r->depth, 12);
  // The bright voxel: x = 1 (posterior), y = 7 (superior), z = 10 (left),
  // the brightest after the enhancement.
  const uint8_t bright = r->buffer[DCMData_voxelIndex(*r, 1, 7, 10)];
  // The comparison with z = 1 catches a left-right mirror: if z were flipped, 12 - 1 - 10 = 1, so
  // the bright voxel would land at z = 1 instead.
  EXPECT_EQ(bright, *std::max_element(r->buffer.begin(), r->buffer.end()));
  EXPECT_GT(bright, r->buffer[DCMData_voxelIndex(*r, 1, 7, 1)]);
  EXPECT_NE(main->getCanvas(3), nullptr);
  EXPECT_TRUE(wxWindow::FindWindowById(ID_BUTTON_SAVE, main)->IsThisEnabled());
}

TEST_F(NiftiCommandTest, StartUpArgumentImportsAFourDimensionalFileAndSaysSo) {
  niftifixture::Layout series;
  // Two volumes make the file four-dimensional; the import keeps the first and reports one message
  // saying so.
  series.volumes = 2;
  const std::string path = writeHead("nifti_start", series);
  gui::PromptScope scope;
  ASSERT_TRUE(main->openStartupArgument(wxString::FromUTF8(path)));
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_EQ(main->getVolumeData()->width, 10);
  ASSERT_EQ(scope.prompts().messages.size(), 1u);
  EXPECT_EQ(scope.prompts().messages[0].caption, "NIfTI import");
  EXPECT_EQ(scope.prompts().messages[0].text, "The file holds 2 volumes; the first is shown.");
}

TEST_F(NiftiCommandTest, DamagedFileIsRefusedAndTheVolumeStays) {
  const std::string good = writeHead("nifti_good", niftifixture::Layout());
  ASSERT_TRUE(main->openStartupArgument(wxString::FromUTF8(good)));
  _DCMDataStruct* first = main->getVolumeData();
  ASSERT_NE(first, nullptr);

  const std::string bad = testpaths::scratchDir("nifti_bad") + "/bad.nii";
  {
    std::ofstream out(bad, std::ios::binary);
    // A 352-byte NIfTI-1 single-file header: sizeof_hdr 348 at offset 0, magic "n+1" at offset
    // 344, and dim[] at offset 40 set to {3, 64, 64, 0}, so dim[3] = 0 is the one value that must
    // be refused.
    std::string header(352, '\0');
    const int32_t size = 348;
    std::memcpy(&header[0], &size, 4);
    std::memcpy(&header[344], "n+1\0", 4);
    const int16_t dims[4] = {3, 64, 64, 0};
    std::memcpy(&header[40], dims, sizeof dims);
    out << header;
  }
  gui::PromptScope scope;
  scope.prompts().nextFile = {true, wxString::FromUTF8(bad), wxFileName(wxString::FromUTF8(bad)).GetPath()};
  menu(ID_MENU_IMPORT_NIFTI);
  ASSERT_EQ(scope.prompts().messages.size(), 1u);
  const auto& refusal = scope.prompts().messages[0];
  EXPECT_EQ(refusal.caption, "Error reading NIfTI file");
  EXPECT_TRUE(refusal.text.StartsWith(wxString::FromUTF8(bad + ": dim[3] 0 is outside 1 to 4096."))) << refusal.text;
  EXPECT_TRUE(refusal.text.EndsWith("Import operation will be cancelled.")) << refusal.text;
  // The refusal leaves the earlier volume in place, the same object rather than a reloaded copy.
  EXPECT_EQ(main->getVolumeData(), first);
}

TEST_F(NiftiCommandTest, FloatVolumeIsDisplayedAndReadsOutItsOwnValues) {
  // A box of -0.75 with a core of 2.5 around the middle of the volume.
  dicomfixture::Anatomy shape = dicomfixture::makeBox(12, 10, 8, 1.0, 1.0, 1.0, 0);
  // Every voxel is -0.75 except a 4 x 4 x 4 core (i 4..7, j 3..6, k 2..5) of 2.5.
  std::vector<double> values(shape.values.size(), -0.75);
  for (int k = 2; k < 6; ++k)
    for (int j = 3; j < 7; ++j)
      for (int i = 4; i < 8; ++i) values[shape.index(i, j, k)] = 2.5;
  niftifixture::Layout floats;
  // NIfTI datatype code 16 is 32-bit float.
  floats.datatype = 16;
  const std::string path = testpaths::scratchDir("nifti_float") + "/float.nii";
  std::string error;
  ASSERT_TRUE(niftifixture::writeValues(shape, values, floats, path, &error)) << error;
  gui::PromptScope scope;
  ASSERT_TRUE(main->openStartupArgument(wxString::FromUTF8(path)));
  EXPECT_TRUE(scope.prompts().messages.empty());
  const _DCMDataStruct* r = main->getVolumeData();
  ASSERT_NE(r, nullptr);
  // Float samples are mapped onto 16-bit samples for display; `DCMData_fileValue` maps a sample
  // back to the file's value to within 1e-4.
  EXPECT_EQ(r->dataType, DATA_16BIT);
  EXPECT_NE(main->getCanvas(3), nullptr);
  const uint16_t* samples = reinterpret_cast<const uint16_t*>(r->buffer.data());
  const uint16_t core = samples[DCMData_voxelIndex(*r, 5, 4, 6)], edge = samples[DCMData_voxelIndex(*r, 0, 0, 0)];
  EXPECT_GT(core, edge);
  EXPECT_NEAR(DCMData_fileValue(*r, core), 2.5, 1e-4);
  EXPECT_NEAR(DCMData_fileValue(*r, edge), -0.75, 1e-4);

  // The 3D cursor starts in the middle, inside the core: its value line
  // gives the file's value.
  main->getInteractions()->setCursor3D(true);
  gui::pump(50);
  wxString shown;
  // The lambda is held in a std::function so it can call itself on each child. It keeps the last
  // visible label that starts with "Data Value = ".
  std::function<void(wxWindow*)> find = [&](wxWindow* w) {
    if (auto* label = dynamic_cast<wxStaticText*>(w))
      if (label->GetLabel().StartsWith("Data Value = ") && label->IsShownOnScreen()) shown = label->GetLabel();
    for (wxWindow* child : w->GetChildren()) find(child);
  };
  find(main);
  EXPECT_EQ(shown, "Data Value = 2.5");
  main->getInteractions()->setCursor3D(false);

  // The editor's X field gives a node's place as the file's value: the last
  // node stands at the largest sample, the core's 2.5.
  Transfer1D* canvas = tf->getCanvas();
  ASSERT_NE(canvas, nullptr);
  const TFWorkspace ws = canvas->model().workspace();
  // Pressing at (maxValue, height) picks the last node, so the X field must show the largest
  // value, 2.5.
  ASSERT_TRUE(canvas->editor().press({ws.maxValue, ws.height}, false));
  canvas->UpdateTextPosition();
  EXPECT_EQ(tf->textPosX->GetValue(), "2.5");
  canvas->editor().release();

  // Saved as a project and opened again, the volume keeps the file's values.
  const std::string base = testpaths::scratchDir("nifti_float_project") + "/float";
  // wxOK answers any question the save asks; the chosen name has no suffix, and the project is
  // then opened as base + ".dat".
  scope.prompts().messageAnswer = wxOK;
  scope.prompts().nextFile = {true, wxString::FromUTF8(base), wxString::FromUTF8(base)};
  ASSERT_TRUE(main->saveNyradata());
  ASSERT_TRUE(main->openProjectCommand(base + ".dat", testpaths::scratchDir("nifti_float_unused")));
  EXPECT_TRUE(scope.prompts().messages.empty());
  r = main->getVolumeData();
  EXPECT_EQ(r->path, base + ".dat");
  // `core` and `edge` are the samples taken before the save; the reopened volume must map them
  // back to the same file values, so the mapping travels with the project.
  EXPECT_NEAR(DCMData_fileValue(*r, core), 2.5, 1e-4);
  EXPECT_NEAR(DCMData_fileValue(*r, edge), -0.75, 1e-4);
  main->getInteractions()->setCursor3D(true);
  gui::pump(50);
  shown.clear();
  find(main);
  EXPECT_EQ(shown, "Data Value = 2.5");
  main->getInteractions()->setCursor3D(false);
}

}  // namespace

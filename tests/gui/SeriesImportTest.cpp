// DICOM folders as they come from CDs and archives, through the real main
// window: stray files and subfolders, the choice among several series (the
// dialog answered by the test seam, and the dialog itself), and refusals
// that keep the volume on screen.
#include <gtest/gtest.h>

#include <wx/listctrl.h>

#include <filesystem>
#include <fstream>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "gui/SeriesDialog.h"

namespace {

class SeriesImportTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override { openWindows(); }
  void importFolder(gui::PromptScope& scope, const std::string& dir) {
    scope.prompts().nextDirectory = {true, wxString::FromUTF8(dir), wxString::FromUTF8(dir)};
    wxCommandEvent event(wxEVT_MENU, 1002);
    event.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(event);
    gui::pump(50);
  }
  // T1: 6 (left) x 5 (posterior) x 7 (superior); T2: 8 x 4 x 3, 2 mm high.
  dicomfixture::Anatomy t1 = dicomfixture::makeGradient(6, 5, 7, 1, 1, 1, 1000);
  dicomfixture::Anatomy t2 = dicomfixture::makeGradient(8, 4, 3, 1, 1, 2, 1000);
};

TEST_F(SeriesImportTest, SeveralSeriesAreOfferedAndTheChosenOneIsImported) {
  const std::string cd = testpaths::scratchDir("series_choice") + "/cd";
  std::string error;
  ASSERT_TRUE(dicomfixture::writeArchiveFolder(cd, t1, t2, &error)) << error;
  gui::PromptScope scope;

  // Cancelled: nothing is imported and nothing more is said.
  scope.prompts().seriesAnswer = -1;
  importFolder(scope, cd);
  ASSERT_EQ(scope.prompts().seriesRequests.size(), 1u);
  EXPECT_EQ(main->getVolumeData(), nullptr);
  EXPECT_EQ(scope.prompts().messages.size(), 1u);  // the warning box before the directory dialog

  const std::vector<DicomSeries>& offered = scope.prompts().seriesRequests[0];
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0].description, "localizer");
  EXPECT_FALSE(offered[0].usable);
  EXPECT_EQ(offered[0].orientation, "mixed");
  EXPECT_EQ(offered[1].description, "T1 axial");
  EXPECT_TRUE(offered[1].usable);
  EXPECT_EQ(offered[1].seriesNumber, "3");
  EXPECT_EQ(offered[1].modality, "MR");
  EXPECT_EQ(offered[1].patientName, "Phantom^Test");
  EXPECT_EQ(offered[1].rows, 5);
  EXPECT_EQ(offered[1].columns, 6);
  EXPECT_EQ(offered[1].slices, 7);
  EXPECT_EQ(offered[1].orientation, "axial");
  EXPECT_EQ(offered[2].description, "T2 sagittal");
  EXPECT_EQ(offered[2].orientation, "sagittal");

  // The second one chosen: its volume (in the fixed layout 4 x 3 x 8) is shown.
  scope.prompts().seriesAnswer = 2;
  importFolder(scope, cd);
  ASSERT_EQ(scope.prompts().seriesRequests.size(), 2u);
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_EQ(main->getVolumeData()->serieDescription, "T2 sagittal");
  EXPECT_EQ(main->getVolumeData()->width, 4);
  EXPECT_EQ(main->getVolumeData()->height, 3);
  EXPECT_EQ(main->getVolumeData()->depth, 8);
  EXPECT_FLOAT_EQ(main->getVolumeData()->dy, 2.0f);
  EXPECT_NE(main->getCanvas(3), nullptr);
  EXPECT_EQ(scope.prompts().messages.size(), 2u);  // only the warning boxes
  gui::screenshot(main, "series-choice-t2");
}

TEST_F(SeriesImportTest, StrayFilesAndSubfoldersAroundOneSeriesImportDirectly) {
  const std::string cd = testpaths::scratchDir("series_stray") + "/cd";
  std::string error;
  ASSERT_TRUE(dicomfixture::writeArchiveFolder(cd, t1, dicomfixture::Anatomy(), &error)) << error;
  std::filesystem::remove_all(cd + "/DICOM/0001");  // no localizer: one series, three stray files
  gui::PromptScope scope;
  testing::internal::CaptureStdout();
  importFolder(scope, cd);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(scope.prompts().seriesRequests.empty());
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_EQ(main->getVolumeData()->serieDescription, "T1 axial");
  EXPECT_EQ(main->getVolumeData()->width, 5);
  EXPECT_EQ(main->getVolumeData()->height, 7);
  EXPECT_EQ(main->getVolumeData()->depth, 6);
  EXPECT_EQ(scope.prompts().messages.size(), 1u);
  for (const char* stray : {"/README: ", "/thumbnail.jpg: ", "/DICOMDIR: "})
    EXPECT_NE(out.find("Import: skipped " + cd + stray), std::string::npos) << stray << "\n" << out;
}

struct Refusal {
  const char* name;
  const char* reason;
};

// Whatever is refused, the volume on screen and its pipeline stay.
TEST_F(SeriesImportTest, EveryRefusalKeepsThePreviousVolume) {
  const std::string dir = testpaths::scratchDir("series_refusals");
  std::string error;
  ASSERT_TRUE(dicomfixture::writeSeries(t1, dicomfixture::axialLayout(), dir + "/good", &error)) << error;
  // A folder of one slice, a localizer, no spacing, a mosaic, nothing but stray files.
  ASSERT_TRUE(dicomfixture::writeSeries(dicomfixture::makeBox(6, 5, 1, 1, 1, 1, 9), dicomfixture::axialLayout(),
                                        dir + "/one-slice"));
  ASSERT_TRUE(dicomfixture::writeArchiveFolder(dir + "/localizer", dicomfixture::Anatomy(), dicomfixture::Anatomy()));
  dicomfixture::Layout noSpacing = dicomfixture::axialLayout();
  noSpacing.writePixelSpacing = false;
  ASSERT_TRUE(dicomfixture::writeSeries(t1, noSpacing, dir + "/no-spacing"));
  dicomfixture::Layout mosaic = dicomfixture::axialLayout();
  mosaic.imageType = "ORIGINAL\\PRIMARY\\M\\ND\\MOSAIC";
  ASSERT_TRUE(dicomfixture::writeSeries(t1, mosaic, dir + "/mosaic"));
  std::filesystem::create_directories(dir + "/stray-only");
  std::ofstream(dir + "/stray-only/README") << "nothing here\n";
  const Refusal cases[] = {
      {"one-slice", "a single slice is not a 3D volume"},
      {"localizer", "different orientations"},
      {"no-spacing", "voxel spacing"},
      {"mosaic", "mosaics are not supported"},
      {"stray-only", "holds no DICOM images"},
  };
  gui::PromptScope scope;
  importFolder(scope, dir + "/good");
  _DCMDataStruct* first = main->getVolumeData();
  Interactions* state = main->getInteractions();
  ASSERT_NE(first, nullptr);
  std::size_t messages = scope.prompts().messages.size();
  for (const Refusal& c : cases) {
    importFolder(scope, dir + "/" + c.name);
    ASSERT_EQ(scope.prompts().messages.size(), messages + 2) << c.name;
    const wxString text = scope.prompts().messages.back().text;
    EXPECT_TRUE(text.Contains(wxString::FromUTF8(dir + "/" + c.name))) << c.name << ": " << text;
    EXPECT_TRUE(text.Contains(c.reason)) << c.name << ": " << text;
    EXPECT_EQ(scope.prompts().messages.back().caption, "Error reading DICOM file");
    EXPECT_EQ(main->getVolumeData(), first) << c.name;
    EXPECT_EQ(main->getInteractions(), state) << c.name;
    EXPECT_EQ(first->serieDescription, "synthetic series");
    messages = scope.prompts().messages.size();
  }
  EXPECT_TRUE(scope.prompts().seriesRequests.empty());
}

// The dialog itself: one row per series, the unusable ones greyed with
// their reason and never chosen; OK only while a usable series is selected.
TEST_F(SeriesImportTest, TheSeriesDialogListsEverySeriesAndOnlyLetsAUsableOneBeChosen) {
  const std::string cd = testpaths::scratchDir("series_dialog") + "/cd";
  ASSERT_TRUE(dicomfixture::writeArchiveFolder(cd, t1, t2));
  std::unique_ptr<Import> scan = Import::isolated(cd, ImportOptions());
  ASSERT_EQ(scan->outcome(), IMPORT_CHOOSE_SERIES) << scan->errorMessage();
  SeriesDialog dialog(main, wxString::FromUTF8(cd), scan->series());
  wxListCtrl* list = dialog.list();
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetColumnCount(), 8);
  EXPECT_EQ(list->GetItemText(1, 0), "Phantom^Test");
  EXPECT_EQ(list->GetItemText(1, 2), "3");
  EXPECT_EQ(list->GetItemText(1, 3), "T1 axial");
  EXPECT_EQ(list->GetItemText(1, 4), "MR");
  EXPECT_EQ(list->GetItemText(1, 5), "5 x 6 x 7");
  EXPECT_EQ(list->GetItemText(1, 6), "axial");
  EXPECT_TRUE(list->GetItemText(0, 7).StartsWith("Cannot be imported: ")) << list->GetItemText(0, 7);
  EXPECT_TRUE(list->GetItemText(1, 7).empty());
  EXPECT_NE(list->GetItemTextColour(0), list->GetItemTextColour(1));
  // The first usable series is proposed.
  EXPECT_EQ(dialog.chosen(), 1);
  EXPECT_TRUE(dialog.okButton()->IsEnabled());
  dialog.select(0);
  EXPECT_EQ(dialog.chosen(), -1);
  EXPECT_FALSE(dialog.okButton()->IsEnabled());
  dialog.select(2);
  EXPECT_EQ(dialog.chosen(), 2);
  EXPECT_TRUE(dialog.okButton()->IsEnabled());
}

}  // namespace

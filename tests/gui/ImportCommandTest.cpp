// The DICOM import commands through the real main window: dialogs answered by
// the test seam, everything else real.
#include <gtest/gtest.h>

#include <wx/choicebk.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "interaction/NyraframeQueryTools.h"
#include "tf/NyraframeTF1D.h"

namespace {

class ImportCommandTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override { openWindows(); }
  wxString text(int id) { return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(id, main))->GetValue(); }
  wxTextCtrl* totalField(int scrollBarId) {
    // The total field is the second read-only field of the slice view's strip.
    wxWindow* viewport = wxWindow::FindWindowById(scrollBarId, main)->GetParent();
    int seen = 0;
    for (wxWindow* child : viewport->GetChildren()) {
      if (auto* field = dynamic_cast<wxTextCtrl*>(child)) {
        if (++seen == 2) return field;
      }
    }
    return nullptr;
  }

  // A 12 (left) x 10 (posterior) x 8 (superior) head: after import 10 wide,
  // 8 high and 12 deep. A directory holds 8 axial slices.
  std::string writePhantom(const std::string& name, dicomfixture::Format format, int bitsAllocated = 16,
                           dicomfixture::Fault fault = dicomfixture::Fault::None) {
    dicomfixture::Anatomy head = dicomfixture::makeBox(12, 10, 8, 1.0, 1.0, 2.0, 100);
    head.at(10, 1, 7) = 4000;
    dicomfixture::Layout layout;
    layout.rowAxis = dicomfixture::AXIS_X;
    layout.columnAxis = dicomfixture::AXIS_Y;
    layout.format = format;
    layout.bitsAllocated = bitsAllocated;
    layout.bitsStored = bitsAllocated == 16 ? 12 : bitsAllocated;
    layout.fault = fault;
    const std::string dir = testpaths::scratchDir(name);
    const std::string path = format == dicomfixture::Format::Directory ? dir + "/series" : dir + "/volume.dcm";
    std::string error;
    EXPECT_TRUE(dicomfixture::writeSeries(head, layout, path, &error)) << error;
    return path;
  }

  wxSlider* noiseSlider() { return dynamic_cast<wxSlider*>(wxWindow::FindWindowById(1040, main)); }
};

// The messages of the progress dialogs on screen.
std::vector<wxString> progressMessages() {
  std::vector<wxString> shown;
  for (wxWindow* w : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxGenericProgressDialog*>(w);
    if (dialog && dialog->IsShown()) shown.push_back(dialog->GetMessage());
  }
  return shown;
}

TEST_F(ImportCommandTest, DirectoryImportBuildsThePipelineAndEnablesTheControls) {
  const std::string dir = writePhantom("import_dir", dicomfixture::Format::Directory);
  gui::PromptScope scope;
  scope.prompts().nextDirectory = {true, wxString::FromUTF8(dir), wxString::FromUTF8(dir)};
  click(1002);

  // The warning box comes first, then the directory dialog.
  ASSERT_GE(scope.prompts().messages.size(), 1u);
  EXPECT_EQ(scope.prompts().messages[0].text,
            "The chosen DICOM directory must only contain ONE sequence of 2D DICOM images!!!\n");
  EXPECT_EQ(scope.prompts().messages[0].caption, "Reading DICOM directory");
  EXPECT_EQ(scope.prompts().messages.size(), 1u);
  EXPECT_EQ(main->GetStatusBar()->GetStatusText(0), wxString::FromUTF8(dir));

  _DCMDataStruct* data = main->getVolumeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->width, 10);
  EXPECT_EQ(data->height, 8);
  EXPECT_EQ(data->depth, 12);
  EXPECT_TRUE(data->directory.empty());
  ASSERT_NE(main->getInteractions(), nullptr);

  // Each slice view counts the slices along its own plane's axis.
  EXPECT_EQ(totalField(1048)->GetValue(), "8");   // axial: height
  EXPECT_EQ(totalField(1054)->GetValue(), "12");  // sagittal: depth
  EXPECT_EQ(totalField(1060)->GetValue(), "10");  // coronal: width
  EXPECT_EQ(dynamic_cast<wxScrollBar*>(wxWindow::FindWindowById(1054, main))->GetRange(), 12);

  auto* noise = dynamic_cast<wxSlider*>(wxWindow::FindWindowById(1040, main));
  EXPECT_EQ(noise->GetMax(), 4095);  // 12 stored bits
  EXPECT_EQ(noise->GetValue(), 0);
  EXPECT_EQ(text(1039), "0");
  EXPECT_TRUE(noise->IsThisEnabled());
  auto* book = dynamic_cast<wxChoicebook*>(wxWindow::FindWindowById(1024, main)->GetParent()->GetParent());
  EXPECT_TRUE(book->IsThisEnabled());
  EXPECT_EQ(book->GetSelection(), 2);
  for (int id : {1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1022, 1023, 1035, 1041, 1046})
    EXPECT_TRUE(wxWindow::FindWindowById(id, main)->IsThisEnabled()) << id;
  EXPECT_TRUE(main->GetMenuBar()->FindItem(1003)->IsEnabled());
  EXPECT_TRUE(main->GetMenuBar()->FindItem(1005)->IsEnabled());
  EXPECT_FALSE(tf->IsShown());
  EXPECT_FALSE(qt->IsShown());
  EXPECT_EQ(tf->GetPosition(), wxPoint(5, 5));
}

TEST_F(ImportCommandTest, FileImportChecksTheFileAndKeepsThePreviousVolumeOnRefusal) {
  const std::string volume = writePhantom("import_file", dicomfixture::Format::EnhancedMultiFrame);
  gui::PromptScope scope;
  scope.prompts().nextFile = {true, wxString::FromUTF8(volume), wxFileName(volume).GetPath()};
  click(1009);
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_TRUE(scope.prompts().messages.empty());
  EXPECT_EQ(main->getVolumeData()->directory, wxFileName(volume).GetPath().utf8_string());
  _DCMDataStruct* first = main->getVolumeData();
  Interactions* firstState = main->getInteractions();

  // A single 2D image: refused with the program's text; the volume stays.
  dicomfixture::Anatomy flat = dicomfixture::makeBox(6, 6, 1, 1, 1, 1, 50);
  dicomfixture::Layout layout;
  layout.rowAxis = dicomfixture::AXIS_X;
  layout.columnAxis = dicomfixture::AXIS_Y;
  layout.format = dicomfixture::Format::MultiFrame;
  const std::string slice = testpaths::scratchDir("import_2d") + "/slice.dcm";
  ASSERT_TRUE(dicomfixture::writeSeries(flat, layout, slice));
  scope.prompts().nextFile = {true, wxString::FromUTF8(slice), wxFileName(slice).GetPath()};
  click(1001);
  ASSERT_EQ(scope.prompts().messages.size(), 1u);
  // The program's text, with the reason between the file and the cancellation.
  EXPECT_EQ(scope.prompts().messages[0].text, "The DICOM image is not a 3D image: " + wxString::FromUTF8(slice) +
                                                  "\nThe file holds a single 2D image (6 x 6), not a 3D volume."
                                                  "\nImport operation will be cancelled.");
  EXPECT_EQ(scope.prompts().messages[0].caption, "Error reading DICOM file");
  EXPECT_TRUE(scope.prompts().messages[0].style & wxICON_ERROR);
  EXPECT_EQ(main->getVolumeData(), first);
  EXPECT_EQ(main->getInteractions(), firstState);

  // Not DICOM at all: the reading error.
  const std::string junk = testpaths::scratchDir("import_junk") + "/notes.txt";
  FILE* f = std::fopen(junk.c_str(), "w");
  std::fputs("not an image", f);
  std::fclose(f);
  scope.prompts().nextFile = {true, wxString::FromUTF8(junk), wxFileName(junk).GetPath()};
  click(1001);
  ASSERT_EQ(scope.prompts().messages.size(), 2u);
  EXPECT_TRUE(scope.prompts().messages[1].text.StartsWith("An error occurred when reading the 3D image file: "));
  EXPECT_EQ(main->getVolumeData(), first);

  // A damaged file that passes the pre-check is refused by the importer,
  // with its reason, and the volume still stays.
  const std::string dir = testpaths::scratchDir("import_short");
  dicomfixture::Anatomy head = dicomfixture::makeBox(12, 10, 8, 1, 1, 2, 100);
  layout.format = dicomfixture::Format::EnhancedMultiFrame;
  layout.fault = dicomfixture::Fault::FramesTooMany;
  ASSERT_TRUE(dicomfixture::writeSeries(head, layout, dir + "/broken.dcm"));
  scope.prompts().nextFile = {true, wxString::FromUTF8(dir + "/broken.dcm"), wxString::FromUTF8(dir)};
  click(1001);
  ASSERT_EQ(scope.prompts().messages.size(), 3u);
  EXPECT_TRUE(scope.prompts().messages[2].text.Contains("broken.dcm"));
  EXPECT_EQ(main->getVolumeData(), first);

  // Cancelling the dialog changes nothing and asks nothing more.
  scope.prompts().nextFile = FileChoice();
  click(1009);
  EXPECT_EQ(scope.prompts().messages.size(), 3u);
  EXPECT_EQ(main->getVolumeData(), first);
}

TEST_F(ImportCommandTest, SecondImportReplacesTheWholePipeline) {
  const std::string a = writePhantom("import_twice_a", dicomfixture::Format::Directory);
  const std::string b = writePhantom("import_twice_b", dicomfixture::Format::Directory);
  gui::PromptScope scope;
  scope.prompts().nextDirectory = {true, wxString::FromUTF8(a), wxString::FromUTF8(a)};
  click(1002);
  ASSERT_NE(main->getVolumeData(), nullptr);
  // Change the noise slider, then import again: it is back at 0.
  dynamic_cast<wxSlider*>(wxWindow::FindWindowById(1040, main))->SetValue(77);
  scope.prompts().nextDirectory = {true, wxString::FromUTF8(b), wxString::FromUTF8(b)};
  click(1002);
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_EQ(main->getVolumeData()->path, b);
  EXPECT_EQ(dynamic_cast<wxSlider*>(wxWindow::FindWindowById(1040, main))->GetValue(), 0);
  EXPECT_EQ(scope.prompts().messages.size(), 2u);  // the two warning boxes, nothing else
}

TEST_F(ImportCommandTest, RefusedDirectoryNamesTheFileAndKeepsThePreviousVolume) {
  const std::string good = writePhantom("refuse_dir_good", dicomfixture::Format::Directory);
  const std::string mixed =
      writePhantom("refuse_dir_mixed", dicomfixture::Format::Directory, 16, dicomfixture::Fault::PixelDataShort);
  gui::PromptScope scope;
  scope.prompts().nextDirectory = {true, wxString::FromUTF8(good), wxString::FromUTF8(good)};
  click(1002);
  _DCMDataStruct* first = main->getVolumeData();
  Interactions* firstState = main->getInteractions();
  ASSERT_NE(first, nullptr);

  scope.prompts().nextDirectory = {true, wxString::FromUTF8(mixed), wxString::FromUTF8(mixed)};
  click(1002);
  // Two warning boxes before the directory dialogs, then the refusal.
  ASSERT_EQ(scope.prompts().messages.size(), 3u);
  const auto& refusal = scope.prompts().messages[2];
  EXPECT_EQ(refusal.caption, "Error reading DICOM file");
  EXPECT_TRUE(refusal.style & wxICON_ERROR);
  EXPECT_TRUE(refusal.text.StartsWith(wxString::FromUTF8(mixed + ": slice_0001.dcm: "))) << refusal.text;
  EXPECT_TRUE(refusal.text.Contains("pixel data holds")) << refusal.text;
  EXPECT_TRUE(refusal.text.EndsWith("\nImport operation will be cancelled.")) << refusal.text;
  EXPECT_EQ(main->getVolumeData(), first);
  EXPECT_EQ(main->getInteractions(), firstState);
  EXPECT_EQ(first->path, good);
  EXPECT_NE(main->getCanvas(3), nullptr);
}

TEST_F(ImportCommandTest, ThirtyTwoBitVolumeIsDisplayedOnSixteenBitsWithItsThreshold) {
  const std::string wide = writePhantom("import_32bit", dicomfixture::Format::EnhancedMultiFrame, 32);
  gui::PromptScope scope;
  scope.prompts().nextFile = {true, wxString::FromUTF8(wide), wxFileName(wide).GetPath()};
  click(1009);
  ASSERT_NE(main->getVolumeData(), nullptr);
  const _DCMDataStruct& r = *main->getVolumeData();
  EXPECT_EQ(r.dataType, DATA_16BIT);
  EXPECT_TRUE(scope.prompts().messages.empty()) << scope.prompts().messages[0].text;
  EXPECT_NE(main->getCanvas(3), nullptr);
  // The bright voxel (4000 in the file) reads back as 4000 after the enhancement.
  const uint16_t* samples = reinterpret_cast<const uint16_t*>(r.buffer.data());
  EXPECT_DOUBLE_EQ(DCMData_fileValue(r, samples[DCMData_voxelIndex(r, 1, 7, 10)]), 4000.0);
  EXPECT_DOUBLE_EQ(DCMData_fileValue(r, samples[DCMData_voxelIndex(r, 0, 0, 0)]), 100.0);
  EXPECT_TRUE(noiseSlider()->IsThisEnabled());
  EXPECT_TRUE(wxWindow::FindWindowById(1010, main)->IsThisEnabled());
  // The views repaint without the toolkit complaining (its assertions fail the test).
  main->refreshViews();
  gui::pump(200);

  // A 12-bit volume afterwards has its threshold again.
  const std::string normal = writePhantom("import_after_32bit", dicomfixture::Format::EnhancedMultiFrame);
  scope.prompts().nextFile = {true, wxString::FromUTF8(normal), wxFileName(normal).GetPath()};
  click(1009);
  ASSERT_EQ(main->getVolumeData()->dataType, DATA_16BIT);
  EXPECT_TRUE(scope.prompts().messages.empty());
  EXPECT_TRUE(noiseSlider()->IsThisEnabled());
  EXPECT_EQ(noiseSlider()->GetMax(), 4095);
}

TEST_F(ImportCommandTest, StartUpArgumentImportsAsTheCommandsDo) {
  const std::string dir = writePhantom("startup_dir", dicomfixture::Format::Directory);
  const std::string file = writePhantom("startup_file", dicomfixture::Format::EnhancedMultiFrame);
  gui::PromptScope scope;

  // A directory given relative to the current directory.
  const wxString previous = wxGetCwd();
  ASSERT_TRUE(wxSetWorkingDirectory(wxFileName(dir).GetPath()));
  const bool imported = main->openStartupArgument("series");
  wxSetWorkingDirectory(previous);
  ASSERT_TRUE(imported);
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_EQ(main->getVolumeData()->path, dir);
  EXPECT_TRUE(main->getVolumeData()->directory.empty());
  EXPECT_EQ(main->getVolumeData()->depth, 12);
  EXPECT_EQ(main->GetStatusBar()->GetStatusText(0), wxString::FromUTF8(dir));
  EXPECT_NE(main->getCanvas(3), nullptr);
  EXPECT_TRUE(wxWindow::FindWindowById(1010, main)->IsThisEnabled());
  // No dialog asks anything at start-up.
  EXPECT_TRUE(scope.prompts().messages.empty());
  EXPECT_TRUE(scope.prompts().fileRequests.empty());

  // A multi-frame file.
  ASSERT_TRUE(main->openStartupArgument(wxString::FromUTF8(file)));
  EXPECT_EQ(main->getVolumeData()->path, file);
  EXPECT_EQ(main->getVolumeData()->directory, wxFileName(file).GetPath().utf8_string());

  // A file that is not DICOM: the file command's error box; the volume stays.
  _DCMDataStruct* current = main->getVolumeData();
  const std::string junk = testpaths::scratchDir("startup_junk") + "/notes.txt";
  FILE* f = std::fopen(junk.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not an image", f);
  std::fclose(f);
  EXPECT_FALSE(main->openStartupArgument(wxString::FromUTF8(junk)));
  ASSERT_EQ(scope.prompts().messages.size(), 1u);
  EXPECT_TRUE(scope.prompts().messages[0].text.StartsWith(
      "An error occurred when reading the 3D image file: " + wxString::FromUTF8(junk) + "\nThe file is not DICOM ("))
      << scope.prompts().messages[0].text;
  EXPECT_TRUE(scope.prompts().messages[0].text.EndsWith(").\nImport operation will be cancelled."));
  EXPECT_EQ(main->getVolumeData(), current);
}

TEST_F(ImportCommandTest, SlowDirectoryImportShowsFilesReadOfTotal) {
  const std::string dir = writePhantom("progress_dir", dicomfixture::Format::Directory);
  gui::PromptScope scope;

  // A clock that stands still: the import never looks slow, no dialog.
  std::vector<wxString> seen;
  main->setImportClock([&] {
    for (const wxString& m : progressMessages()) seen.push_back(m);
    return 0LL;
  });
  scope.prompts().nextDirectory = {true, wxString::FromUTF8(dir), wxString::FromUTF8(dir)};
  click(1002);
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_TRUE(seen.empty());

  // Every reading 200 ms later: the import started 200 ms in, so the third
  // of the 8 files scanned ends past half a second and the dialog shows from
  // then on, through the scan and the reading of the series. Each reading
  // sees what the previous file left in the dialog.
  long long now = 0;
  main->setImportClock([&] {
    for (const wxString& m : progressMessages()) seen.push_back(m);
    return now += 200;
  });
  click(1002);
  ASSERT_NE(main->getVolumeData(), nullptr);
  const std::vector<wxString> expected = {"3 of 8 files scanned", "4 of 8 files scanned", "5 of 8 files scanned",
                                          "6 of 8 files scanned", "7 of 8 files scanned", "8 of 8 files scanned",
                                          "1 of 8 files read",    "2 of 8 files read",    "3 of 8 files read",
                                          "4 of 8 files read",    "5 of 8 files read",    "6 of 8 files read",
                                          "7 of 8 files read"};
  EXPECT_EQ(seen, expected);
  // The dialog is gone when the import ends.
  gui::pump(50);
  EXPECT_TRUE(progressMessages().empty());
  main->setImportClock(nullptr);
}

}  // namespace

// The File menu's recent files: what was opened is listed most recent
// first (at most eight), kept in the configuration, opens again as its kind
// asks, and a missing entry is removed with a message.
#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/filehistory.h>

#include <filesystem>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "NiftiFixture.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"

namespace {

class RecentFilesTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    openWindows();
    recent = main->getRecentFiles();
    ASSERT_NE(recent, nullptr);
    while (recent->GetCount() > 0) recent->RemoveFileFromHistory(0);
  }
  void chooseEntry(int index) {
    wxCommandEvent event(wxEVT_MENU, wxID_FILE1 + index);
    event.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(event);
    gui::pump(50);
  }
  wxString entry(int index) const { return recent->GetHistoryFile(static_cast<std::size_t>(index)); }
  wxFileHistory* recent = nullptr;
};

TEST_F(RecentFilesTest, InputsAreListedKeptAndOpenedAgain) {
  dicomfixture::Anatomy head = dicomfixture::makeBox(12, 10, 8, 1.0, 1.0, 2.0, 100);
  const std::string dir = testpaths::scratchDir("recent");
  std::string error;
  ASSERT_TRUE(niftifixture::write(head, niftifixture::Layout(), dir + "/head.nii.gz", &error)) << error;
  dicomfixture::Layout slices;
  ASSERT_TRUE(dicomfixture::writeSeries(head, slices, dir + "/series", &error)) << error;

  gui::PromptScope scope;
  ASSERT_TRUE(main->openStartupArgument(wxString::FromUTF8(dir + "/head.nii.gz")));
  ASSERT_TRUE(main->openStartupArgument(wxString::FromUTF8(dir + "/series")));
  ASSERT_EQ(recent->GetCount(), 2u);
  EXPECT_EQ(entry(0), wxString::FromUTF8(dir + "/series"));
  EXPECT_EQ(entry(1), wxString::FromUTF8(dir + "/head.nii.gz"));
  // Kept in the configuration, most recent first.
  wxConfigBase* config = wxConfigBase::Get();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->Read("/RecentFiles/file1"), entry(0));
  EXPECT_EQ(config->Read("/RecentFiles/file2"), entry(1));

  // The second entry opens the NIfTI file again and moves to the top.
  chooseEntry(1);
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_EQ(main->getVolumeData()->path, dir + "/head.nii.gz");
  EXPECT_EQ(entry(0), wxString::FromUTF8(dir + "/head.nii.gz"));
  EXPECT_TRUE(scope.prompts().messages.empty());

  // A file that is gone: removed from the list with a message; the volume stays.
  std::filesystem::remove_all(dir + "/series");
  const _DCMDataStruct* before = main->getVolumeData();
  chooseEntry(1);
  ASSERT_EQ(scope.prompts().messages.size(), 1u);
  EXPECT_EQ(scope.prompts().messages[0].caption, "Recent files");
  EXPECT_TRUE(scope.prompts().messages[0].text.Contains(wxString::FromUTF8(dir + "/series")));
  EXPECT_EQ(recent->GetCount(), 1u);
  EXPECT_EQ(config->Read("/RecentFiles/file2"), "");
  EXPECT_EQ(main->getVolumeData(), before);

  // At most eight entries.
  for (int n = 0; n < 10; ++n) {
    const std::string path = dir + "/h" + std::to_string(n) + ".nii";
    ASSERT_TRUE(niftifixture::write(head, niftifixture::Layout(), path, &error)) << error;
    ASSERT_TRUE(main->openStartupArgument(wxString::FromUTF8(path)));
  }
  EXPECT_EQ(recent->GetCount(), 8u);
  EXPECT_EQ(entry(0), wxString::FromUTF8(dir + "/h9.nii"));
}

}  // namespace

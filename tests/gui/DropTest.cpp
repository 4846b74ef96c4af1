// Files and folders dropped on the main window open as their commands do.
#include <gtest/gtest.h>

#include <wx/dnd.h>

#include <filesystem>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "NiftiFixture.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "data/Import.h"
#include "project/ProjectFiles.h"

namespace {

class DropTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override { openWindows(); }
  // Drops the paths on the window as the toolkit does, then lets the
  // deferred open run.
  bool drop(const std::vector<std::string>& paths) {
    auto* target = dynamic_cast<wxFileDropTarget*>(main->GetDropTarget());
    EXPECT_NE(target, nullptr);
    if (!target) return false;
    wxArrayString list;
    for (const std::string& p : paths) list.Add(wxString::FromUTF8(p));
    const bool accepted = target->OnDropFiles(20, 20, list);
    gui::pump(100);
    return accepted;
  }
};

TEST_F(DropTest, EachKindOfPathOpensAsItsCommandDoes) {
  // One head, 12 (left) x 10 (posterior) x 8 (superior): 10 x 8 x 12 after import.
  dicomfixture::Anatomy head = dicomfixture::makeBox(12, 10, 8, 1.0, 1.0, 2.0, 100);
  head.at(10, 1, 7) = 250;
  const std::string dir = testpaths::scratchDir("drop");
  std::string error;
  dicomfixture::Layout slices;
  slices.bitsAllocated = slices.bitsStored = 8;
  ASSERT_TRUE(dicomfixture::writeSeries(head, slices, dir + "/series", &error)) << error;
  dicomfixture::Layout multi = slices;
  multi.format = dicomfixture::Format::EnhancedMultiFrame;
  ASSERT_TRUE(dicomfixture::writeSeries(head, multi, dir + "/volume.dcm", &error)) << error;
  ASSERT_TRUE(niftifixture::write(head, niftifixture::Layout(), dir + "/head.nii.gz", &error)) << error;
  {
    Import imp(dir + "/head.nii.gz");
    ASSERT_TRUE(imp.isValid()) << imp.errorMessage();
    ASSERT_TRUE(Project_write(dir + "/project", *imp.getDataStruct(), 0, &error)) << error;
  }
  std::vector<std::string> seriesFiles;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/series")) seriesFiles.push_back(e.path().string());

  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::string opened;  // the record's path afterwards
  };
  const Case cases[] = {
      {"DICOM folder", {dir + "/series"}, dir + "/series"},
      {"DICOM file", {dir + "/volume.dcm"}, dir + "/volume.dcm"},
      {"NIfTI file", {dir + "/head.nii.gz"}, dir + "/head.nii.gz"},
      {"project", {dir + "/project.dat"}, dir + "/project.dat"},
      {"slices of a series", seriesFiles, dir + "/series"},
  };
  gui::PromptScope scope;
  for (const Case& c : cases) {
    ASSERT_TRUE(drop(c.paths)) << c.name;
    EXPECT_TRUE(scope.prompts().messages.empty()) << c.name << ": " << scope.prompts().messages[0].text;
    const _DCMDataStruct* r = main->getVolumeData();
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->path, c.opened) << c.name;
    EXPECT_EQ(r->width, 10) << c.name;
    EXPECT_EQ(r->height, 8) << c.name;
    EXPECT_EQ(r->depth, 12) << c.name;
    EXPECT_NE(main->getCanvas(3), nullptr) << c.name;
  }

  // A NIfTI file and a project together are refused with a message; the volume stays.
  const _DCMDataStruct* before = main->getVolumeData();
  drop({dir + "/head.nii.gz", dir + "/project.dat"});
  ASSERT_EQ(scope.prompts().messages.size(), 1u);
  EXPECT_EQ(scope.prompts().messages[0].caption, "Open dropped files");
  EXPECT_EQ(main->getVolumeData(), before);
  // A damaged file is refused as the menu command refuses it.
  scope.prompts().messages.clear();
  drop({dir + "/series/../missing.nii"});
  ASSERT_EQ(scope.prompts().messages.size(), 1u);
  EXPECT_EQ(scope.prompts().messages[0].caption, "Error reading NIfTI file");
  EXPECT_EQ(main->getVolumeData(), before);
}

}  // namespace

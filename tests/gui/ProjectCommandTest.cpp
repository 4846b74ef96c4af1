// Saving and opening projects through the real main window: the file
// dialogs and message boxes are answered by the test seam; the eraser and the
// measurement tools are driven with mouse and key events on the 3D view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "VolumeBuilder.h"
#include "app/NyraMainWindows.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "gui/MainWindows.h"
#include "interaction/InteractionMath.h"
#include "interaction/Interactions.h"
#include "interaction/NyraframeQueryTools.h"
#include "project/Checksum.h"
#include "project/ProjectFiles.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"
#include "tf/Transfer1D.h"

namespace {

namespace fs = std::filesystem;

// Measurements are saved with a project; the sphere marks of the 3D cursor are not.
const wxString kSaveQuestion =
    "The sphere marks stay on screen, but they are not saved with the project.\nSave the project without them?";

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Channel 0 of a control volume, counted by tag value.
int countTag(const LargeBytes& control, uint8_t tag) {
  int n = 0;
  for (size_t i = 0; i < control.size(); i += 4) n += control[i] == tag;
  return n;
}

// A 3 x 4 x 5 volume of 8-bit samples, all 90, with empty tags.
_DCMDataStruct smallVolume() {
  return testdata::VolumeBuilder(3, 4, 5).bytes([](std::size_t) { return 90; }).tags().build();
}

// Pixels of a view that differ from the grey background.
int foreground(wxGLVolumeRender* canvas) { return gui::draw(canvas).foreground(); }

class ProjectCommandTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    openWindows();
    series = writePhantom();
  }

  // A bright block inside a dark box, 24 x 20 x 16 voxels, 12 stored bits.
  std::string writePhantom() {
    dicomfixture::Anatomy head = dicomfixture::makeBox(24, 20, 16, 1.0, 1.0, 1.0, 200);
    dicomfixture::fillBlock(head, {6, 5, 4}, {18, 15, 12}, 3000);
    std::string error;
    const std::string dir = phantom::writeSeries(head, "project_phantom", &error);
    EXPECT_FALSE(dir.empty()) << error;
    return dir;
  }
  void importPhantom(gui::ScriptedPrompts& prompts) {
    prompts.nextDirectory = {true, wxString::FromUTF8(series), wxString::FromUTF8(series)};
    click(ID_MENU_IMPORT_DIRECTORY);
    ASSERT_NE(main->getVolumeData(), nullptr);
    ASSERT_NE(main->getInteractions(), nullptr);
  }

  void openProject(gui::ScriptedPrompts& prompts, const std::string& dat) {
    prompts.nextFile = {true, wxString::FromUTF8(dat), wxString::FromUTF8(fs::path(dat).parent_path().string())};
    click(ID_BUTTON_OPEN);
  }
  void saveProject(gui::ScriptedPrompts& prompts, const std::string& base) {
    prompts.messageAnswer = wxOK;
    prompts.nextFile = {true, wxString::FromUTF8(base), wxString::FromUTF8(fs::path(base).parent_path().string())};
    click(ID_BUTTON_SAVE);
  }
  void moveNoiseSlider(int value) {
    auto* slider = dynamic_cast<wxSlider*>(wxWindow::FindWindowById(ID_SLIDER_NOISE, main));
    slider->SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, ID_SLIDER_NOISE, value);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
  }
  // A left click at (fx, fy) of the 3D view's size, after a frame has handed
  // back the depth image the pick reads.
  void clickIn3D(double fx, double fy) {
    wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
    ASSERT_GT(foreground(canvas), 0);
    const wxSize size = canvas->GetClientSize();
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent event(type);
      event.m_x = static_cast<int>(size.x * fx);
      event.m_y = static_cast<int>(size.y * fy);
      event.SetLeftDown(type == wxEVT_LEFT_DOWN);
      event.SetEventObject(canvas);
      canvas->GetEventHandler()->ProcessEvent(event);
    }
    gui::pump(30);
  }
  // A left drag over the 3D view from (fx0, fy0) to (fx1, fy1) of its size.
  void dragIn3D(double fx0, double fy0, double fx1, double fy1) {
    wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
    ASSERT_GT(foreground(canvas), 0);
    const wxSize size = canvas->GetClientSize();
    for (int s = 0; s <= 6; ++s) {
      wxMouseEvent event(s == 0 ? wxEVT_LEFT_DOWN : wxEVT_MOTION);
      event.m_x = static_cast<int>(size.x * (fx0 + (fx1 - fx0) * s / 6));
      event.m_y = static_cast<int>(size.y * (fy0 + (fy1 - fy0) * s / 6));
      event.SetLeftDown(true);
      event.SetEventObject(canvas);
      canvas->GetEventHandler()->ProcessEvent(event);
    }
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.m_x = static_cast<int>(size.x * fx1);
    up.m_y = static_cast<int>(size.y * fy1);
    up.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(up);
    gui::pump(30);
  }
  // What the 3D view shows now.
  std::vector<uint8_t> pixels3D() { return gui::draw(main->getCanvas(VOLUME3D)).rgba; }
  wxCheckBox* eraserBox() { return dynamic_cast<wxCheckBox*>(window(ID_CHECK_ENABLE_ERASER)); }
  void keyIn3D(wxEventType type, int code) {
    wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
    wxKeyEvent event(type);
    event.m_keyCode = code;
    event.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(event);
  }

  wxWindow* window(int id) { return wxWindow::FindWindowById(id, main); }
  wxSlider* noiseSlider() { return dynamic_cast<wxSlider*>(window(ID_SLIDER_NOISE)); }
  wxString noiseField() { return dynamic_cast<wxTextCtrl*>(window(ID_TEXT_NOISE))->GetValue(); }
  wxString status() { return main->GetStatusBar()->GetStatusText(0); }
  wxWindow* depthLabel() {
    for (wxWindow* child : window(ID_SLIDER_DEPTH)->GetParent()->GetChildren())
      if (auto* label = dynamic_cast<wxStaticText*>(child))
        if (label->GetLabel() == "Depth:") return label;
    return nullptr;
  }

  std::string series;
};

TEST_F(ProjectCommandTest, SavedProjectOpensWithItsVoxelsTagsAndNoiseThreshold) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  importPhantom(prompts);
  main->refreshViews();
  gui::pump(200);
  ControlVolume* cv = main->getInteractions()->getControlVolume();
  ASSERT_NE(cv, nullptr);
  _DCMDataStruct* data = main->getVolumeData();

  // The eraser: switched on with its button, one click with E on the 3D view.
  click(ID_BUTTON_ERASER);
  ASSERT_EQ(main->getInteractions()->getInteractionMode(), INTERACTION_ERASING);
  keyIn3D(wxEVT_KEY_DOWN, 'E');
  clickIn3D(0.5, 0.5);
  keyIn3D(wxEVT_KEY_UP, 'E');
  const int erased = countTag(data->controlVolume, TAG_ERASED);
  EXPECT_GT(erased, 0);
  // A point of interest placed with M and a click.
  click(ID_BUTTON_NEW_POI);
  ASSERT_EQ(main->getInteractions()->getInteractionMode(), INTERACTION_MEASUREMENT);
  keyIn3D(wxEVT_KEY_DOWN, 'M');
  clickIn3D(0.42, 0.42);
  keyIn3D(wxEVT_KEY_UP, 'M');
  const int poiMarks = countTag(data->controlVolume, TAG_POI);
  EXPECT_GT(poiMarks, 0);
  // A painted region with its layers, tagged as the reformatting does, and
  // the other mark kinds and channels written directly.
  cv->setTag(2, 2, 2, 0, TAG_PAINTED);
  cv->setTag(2, 2, 2, 1, 9);
  const int64_t voxels = int64_t(data->width) * data->height * data->depth;
  const int64_t v = voxels - 5;
  data->controlVolume[4 * (v - 1)] = TAG_POR;
  data->controlVolume[4 * (v - 2)] = TAG_LINE;
  data->controlVolume[4 * (v - 3)] = TAG_SPHERE;
  data->controlVolume[4 * v + 2] = 33;
  data->controlVolume[4 * v + 3] = 44;
  cv->LoadControlVolume();
  EXPECT_GT(countTag(data->controlVolume, TAG_PAINTED), 0);
  moveNoiseSlider(300);
  EXPECT_EQ(noiseField(), "300");

  // What the project must hold: the marks of measurements gone from channel 0.
  const LargeBytes voxelsBefore = data->buffer;
  const LargeBytes controlBefore = data->controlVolume;
  LargeBytes expectedControl = data->controlVolume;
  for (size_t i = 0; i < expectedControl.size(); i += 4)
    if (expectedControl[i] == TAG_POR || expectedControl[i] == TAG_POI || expectedControl[i] == TAG_LINE ||
        expectedControl[i] == TAG_SPHERE)
      expectedControl[i] = 0;
  const int width = data->width, height = data->height, depth = data->depth;
  const float dx = data->dx, dy = data->dy, dz = data->dz;
  const DataType type = data->dataType;
  const uint16_t bitsStored = data->bitsStored;

  const std::string dir = testpaths::scratchDir("project_roundtrip");
  const std::string base = dir + "/brain";
  prompts.messages.clear();
  prompts.fileRequests.clear();
  const std::vector<uint8_t> shownBefore = pixels3D();
  saveProject(prompts, base);
  EXPECT_TRUE(pixels3D() == shownBefore) << "the save changed what the 3D view shows";
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, kSaveQuestion);
  EXPECT_EQ(prompts.messages[0].caption, "Saving data");
  EXPECT_TRUE(prompts.messages[0].style & wxCANCEL);
  ASSERT_EQ(prompts.fileRequests.size(), 1u);
  EXPECT_EQ(prompts.fileRequests[0], "Save Volume RAW data to directory (*.raw, *.ctr, *.grd *.tf)");
  EXPECT_EQ(status(), wxString::FromUTF8(base));
  EXPECT_TRUE(data->controlVolume == controlBefore);  // the views keep the marks
  EXPECT_EQ(readFile(base + ".raw"), std::string(voxelsBefore.begin(), voxelsBefore.end()));
  EXPECT_EQ(readFile(base + ".ctr"), std::string(expectedControl.begin(), expectedControl.end()));
  EXPECT_NE(readFile(base + ".dat").find("\nNoiseThreshold:300\n"), std::string::npos);
  const std::string dat = readFile(base + ".dat"), raw = readFile(base + ".raw"), ctr = readFile(base + ".ctr");

  // Saving over the project asks only the usual question, and writes the same bytes.
  saveProject(prompts, base);
  EXPECT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[1].text, kSaveQuestion);
  EXPECT_EQ(readFile(base + ".dat"), dat);
  EXPECT_EQ(readFile(base + ".raw"), raw);
  EXPECT_EQ(readFile(base + ".ctr"), ctr);
  // The header, voxels, tags, values of the file, measurements and transfer functions.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 6);

  // A fresh import (no tags, noise 0, Paint enabled), then the open.
  importPhantom(prompts);
  EXPECT_EQ(noiseSlider()->GetValue(), 0);
  EXPECT_EQ(countTag(main->getVolumeData()->controlVolume, TAG_ERASED), 0);
  prompts.messages.clear();
  prompts.fileRequests.clear();
  openProject(prompts, base + ".dat");
  EXPECT_TRUE(prompts.messages.empty());
  ASSERT_EQ(prompts.fileRequests.size(), 1u);
  EXPECT_EQ(prompts.fileRequests[0], "Open Nyra data (*.dat files)");
  EXPECT_EQ(status(), wxString::FromUTF8(base + ".dat"));

  data = main->getVolumeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->width, width);
  EXPECT_EQ(data->height, height);
  EXPECT_EQ(data->depth, depth);
  EXPECT_FLOAT_EQ(data->dx, dx);
  EXPECT_FLOAT_EQ(data->dy, dy);
  EXPECT_FLOAT_EQ(data->dz, dz);
  EXPECT_EQ(data->dataType, type);
  EXPECT_EQ(data->bitsStored, bitsStored);
  EXPECT_EQ(data->path, base + ".dat");
  EXPECT_TRUE(data->buffer == voxelsBefore);
  // The tags as saved, and the marks of the point of interest, which is back.
  ASSERT_EQ(data->controlVolume.size(), expectedControl.size());
  for (size_t i = 0; i < expectedControl.size(); ++i)
    if (data->controlVolume[i] != expectedControl[i]) {
      ASSERT_EQ(i % 4, 0u) << i;
      ASSERT_EQ(expectedControl[i], 0) << i;
      ASSERT_EQ(data->controlVolume[i], TAG_POI) << i;
    }
  EXPECT_EQ(countTag(data->controlVolume, TAG_ERASED), erased);
  EXPECT_EQ(countTag(data->controlVolume, TAG_POI), poiMarks);
  ASSERT_EQ(main->getInteractions()->getControlVolume()->getPOIList().size(), 1u);
  for (uint8_t tag : {TAG_POR, TAG_LINE, TAG_SPHERE}) EXPECT_EQ(countTag(data->controlVolume, tag), 0);
  EXPECT_EQ(data->controlVolume[4 * v + 2], 33);
  EXPECT_EQ(data->controlVolume[4 * v + 3], 44);

  // The saved threshold on the slider, in its field, and in the shaders' parameters.
  EXPECT_EQ(noiseSlider()->GetMax(), (1 << bitsStored) - 1);
  EXPECT_EQ(noiseSlider()->GetValue(), 300);
  EXPECT_EQ(noiseField(), "300");
  EXPECT_FLOAT_EQ(Interactions::floatParams.noiseThreshold,
                  NoiseThreshold_fraction(300, bitsStored, 8 * int(DCMData_elementSize(*data))));

  // The controls of an opened project; the eraser is off, box and mode alike.
  for (int id : {1010, 1035, 1036, 1037, 1038, 1039, 1040, 1011, 1012, 1013, 1014, 1015, 1016,
                 1025, 1027, 1028, 1041, 1046, 1052, 1058, 1044, 1045, 1050, 1051, 1056, 1057})
    EXPECT_TRUE(window(id)->IsThisEnabled()) << id;
  for (int id : {1024, 1026}) EXPECT_FALSE(window(id)->IsThisEnabled()) << id;
  ASSERT_NE(depthLabel(), nullptr);
  EXPECT_TRUE(depthLabel()->IsThisEnabled());
  EXPECT_TRUE(main->GetMenuBar()->FindItem(ID_MENU_SAVE_AS)->IsEnabled());
  auto* book = dynamic_cast<wxChoicebook*>(window(ID_BUTTON_PAINT)->GetParent()->GetParent());
  EXPECT_TRUE(book->IsThisEnabled());
  EXPECT_EQ(main->getInteractions()->getInteractionMode(), INTERACTION_TRANSFORMATION);
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(window(ID_CHECK_ENABLE_ERASER))->GetValue());
  EXPECT_EQ(main->getInteractions()->getVoxelCount(), voxels);
  main->refreshViews();
  gui::pump(200);
  EXPECT_GT(foreground(main->getCanvas(VOLUME3D)), 0);
  gui::screenshot(main, "project_opened");

  // Saving the opened project again gives the same bytes.
  saveProject(prompts, dir + "/again");
  EXPECT_EQ(status(), wxString::FromUTF8(dir + "/again"));
  EXPECT_EQ(readFile(dir + "/again.dat"), dat);
  EXPECT_EQ(readFile(dir + "/again.raw"), raw);
  EXPECT_EQ(readFile(dir + "/again.ctr"), ctr);
}

// An opened project: clicks and drags turn the view and change no voxel,
// with the eraser box unticked or ticked, until E is held; the box always
// shows the mode in force. Saving it again writes the same tags.
TEST_F(ProjectCommandTest, AnOpenedProjectChangesNoVoxelUntilEIsHeld) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  importPhantom(prompts);
  main->refreshViews();
  gui::pump(200);
  click(ID_BUTTON_ERASER);
  keyIn3D(wxEVT_KEY_DOWN, 'E');
  clickIn3D(0.55, 0.55);
  keyIn3D(wxEVT_KEY_UP, 'E');
  click(ID_BUTTON_ERASER);
  ASSERT_GT(countTag(main->getVolumeData()->controlVolume, TAG_ERASED), 0);
  const std::string dir = testpaths::scratchDir("project_no_surprise");
  saveProject(prompts, dir + "/head");
  const std::string ctr = readFile(dir + "/head.ctr");
  ASSERT_FALSE(ctr.empty());

  openProject(prompts, dir + "/head.dat");
  Interactions* in = main->getInteractions();
  ASSERT_NE(in, nullptr);
  auto agree = [&](InteractionMode mode) {
    EXPECT_EQ(in->getInteractionMode(), mode);
    EXPECT_EQ(eraserBox()->GetValue(), mode == INTERACTION_ERASING);
  };
  agree(INTERACTION_TRANSFORMATION);
  main->refreshViews();
  gui::pump(200);
  const LargeBytes tags = main->getVolumeData()->controlVolume;
  auto unchanged = [&] { EXPECT_TRUE(main->getVolumeData()->controlVolume == tags) << "a gesture without E erased"; };
  auto gestures = [&] {
    clickIn3D(0.5, 0.5);
    clickIn3D(0.42, 0.58);
    dragIn3D(0.5, 0.5, 0.62, 0.45);
    unchanged();
    click(ID_MENU_RESET);
  };
  gestures();
  agree(INTERACTION_TRANSFORMATION);
  // The eraser switched on: still nothing without E, and the reset keeps it on.
  click(ID_BUTTON_ERASER);
  agree(INTERACTION_ERASING);
  gestures();
  agree(INTERACTION_ERASING);
  // A measurement command leaves the eraser: the box follows.
  click(ID_BUTTON_NEW_POR);
  agree(INTERACTION_MEASUREMENT);
  gestures();
  saveProject(prompts, dir + "/again");
  EXPECT_TRUE(readFile(dir + "/again.ctr") == ctr) << "the saved tags changed";

  // With E held the same click erases.
  click(ID_BUTTON_ERASER);
  agree(INTERACTION_ERASING);
  main->refreshViews();
  gui::pump(100);
  keyIn3D(wxEVT_KEY_DOWN, 'E');
  clickIn3D(0.5, 0.5);
  keyIn3D(wxEVT_KEY_UP, 'E');
  EXPECT_GT(countTag(main->getVolumeData()->controlVolume, TAG_ERASED), countTag(tags, TAG_ERASED));
}

TEST_F(ProjectCommandTest, CancelledDialogsChangeNothing) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  importPhantom(prompts);
  _DCMDataStruct* data = main->getVolumeData();
  Interactions* state = main->getInteractions();
  wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
  click(ID_BUTTON_NEW_POR);
  data->controlVolume[0] = TAG_SPHERE;  // a mark a save leaves out: the save asks first
  moveNoiseSlider(120);
  const LargeBytes control = data->controlVolume;
  const wxString statusBefore = status();
  const std::string dir = testpaths::scratchDir("project_cancelled");
  prompts.messages.clear();
  prompts.fileRequests.clear();
  auto unchanged = [&]() {
    EXPECT_EQ(main->getVolumeData(), data);
    EXPECT_EQ(main->getInteractions(), state);
    EXPECT_EQ(main->getCanvas(VOLUME3D), canvas);
    EXPECT_TRUE(data->controlVolume == control);
    EXPECT_EQ(noiseSlider()->GetValue(), 120);
    EXPECT_EQ(noiseField(), "120");
    EXPECT_EQ(status(), statusBefore);
    EXPECT_TRUE(window(ID_BUTTON_PAINT)->IsThisEnabled());
    EXPECT_TRUE(fs::is_empty(dir));
  };

  // The question declined: no file dialog.
  prompts.messageAnswer = wxCANCEL;
  prompts.nextFile = {true, wxString::FromUTF8(dir + "/brain"), wxString::FromUTF8(dir)};
  click(ID_BUTTON_SAVE);
  EXPECT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, kSaveQuestion);
  EXPECT_TRUE(prompts.fileRequests.empty());
  unchanged();
  // The save dialog cancelled (through the menu this time).
  prompts.messageAnswer = wxOK;
  prompts.nextFile = FileChoice();
  click(ID_MENU_SAVE_AS);
  EXPECT_EQ(prompts.fileRequests.size(), 1u);
  unchanged();
  // The open dialog cancelled.
  click(ID_MENU_OPEN);
  EXPECT_EQ(prompts.fileRequests.size(), 2u);
  EXPECT_EQ(prompts.messages.size(), 2u);
  unchanged();
}

// A damaged or inconsistent project is refused with a message box naming the
// file; the volume on screen stays.
TEST_F(ProjectCommandTest, RefusedProjectsLeaveThePreviousVolumeOnScreen) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  importPhantom(prompts);
  main->refreshViews();
  gui::pump(200);
  _DCMDataStruct* data = main->getVolumeData();
  Interactions* state = main->getInteractions();
  wxGLVolumeRender* canvas = main->getCanvas(VOLUME3D);
  const LargeBytes voxels = data->buffer;
  const int width = data->width;
  const int drawn = foreground(canvas);
  ASSERT_GT(drawn, 0);
  const wxString statusBefore = status();

  struct Case {
    const char* name;
    const char* namedFile;  // the suffix of the file the message names
    void (*damage)(const std::string& base);
  };
  const Case cases[] = {
      {"truncated raw", ".raw",
       [](const std::string& b) { fs::resize_file(b + ".raw", fs::file_size(b + ".raw") - 1); }},
      {"missing ctr", ".ctr", [](const std::string& b) { fs::remove(b + ".ctr"); }},
      {"Dim disagrees with BufferLength", ".dat",
       [](const std::string& b) {
         std::string text = readFile(b + ".dat");
         const size_t at = text.find("Dim:3 4 5");
         text.replace(at, 9, "Dim:3 4 6");
         std::ofstream(b + ".dat", std::ios::binary) << text;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const _DCMDataStruct small = smallVolume();
    const std::string base = testpaths::scratchDir("project_refused") + "/small";
    std::string error;
    ASSERT_TRUE(Project_write(base, small, 0, &error)) << error;
    c.damage(base);
    prompts.messages.clear();
    openProject(prompts, base + ".dat");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Open Nyra data");
    EXPECT_TRUE(prompts.messages[0].style & wxICON_ERROR);
    EXPECT_TRUE(prompts.messages[0].text.Contains(wxString::FromUTF8(base + c.namedFile))) << prompts.messages[0].text;
    EXPECT_EQ(main->getVolumeData(), data);
    EXPECT_EQ(main->getInteractions(), state);
    EXPECT_EQ(main->getCanvas(VOLUME3D), canvas);
    EXPECT_TRUE(data->buffer == voxels);
    EXPECT_EQ(data->width, width);
    EXPECT_EQ(status(), statusBefore);
    EXPECT_EQ(foreground(canvas), drawn);
  }
}

// A project of 32-bit samples opens, and the user is told it cannot be shown.
TEST_F(ProjectCommandTest, UndisplayableProjectIsOpenedWithAWarning) {
  const _DCMDataStruct wide =
      testdata::VolumeBuilder(4, 3, 2).type(DATA_32BIT).bytes([](std::size_t) { return 7; }).build();
  const std::string dir = testpaths::scratchDir("project_32bit");
  std::string error;
  ASSERT_TRUE(Project_write(dir + "/wide", wide, 0, &error)) << error;
  EXPECT_FALSE(fs::exists(dir + "/wide.ctr"));

  gui::PromptScope scope;
  openProject(scope.prompts(), dir + "/wide.dat");
  ASSERT_EQ(scope.prompts().messages.size(), 1u);
  EXPECT_EQ(scope.prompts().messages[0].text, "The project " + wxString::FromUTF8(dir) +
                                                  "/wide.dat holds 32-bit integer samples. It was opened but "
                                                  "cannot be displayed.");
  EXPECT_EQ(scope.prompts().messages[0].caption, "Open Nyra data");
  EXPECT_TRUE(scope.prompts().messages[0].style & wxICON_WARNING);
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_EQ(main->getVolumeData()->dataType, DATA_32BIT);
  EXPECT_TRUE(main->getVolumeData()->controlVolume.empty());
  main->refreshViews();
  gui::pump(100);
}

// A floating-point project of an earlier version is displayed like an
// imported floating-point volume: mapped onto 16 bits, with read-outs of its
// own values.
TEST_F(ProjectCommandTest, FloatingPointProjectOpensDisplayedWithItsValues) {
  auto value = [](int x, int y, int z) {
    return x >= 2 && x <= 4 && y >= 2 && y <= 4 && z >= 2 && z <= 4 ? 1500.25 : -0.5 * (x + y + z);
  };
  const _DCMDataStruct wide = testdata::VolumeBuilder(6, 6, 6).type(DATA_FLOAT).values(value).build();
  const std::string dir = testpaths::scratchDir("project_float");
  std::string error;
  ASSERT_TRUE(Project_write(dir + "/float", wide, 0, &error)) << error;

  gui::PromptScope scope;
  openProject(scope.prompts(), dir + "/float.dat");
  EXPECT_TRUE(scope.prompts().messages.empty()) << scope.prompts().messages[0].text;
  _DCMDataStruct* r = main->getVolumeData();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->path, dir + "/float.dat");
  EXPECT_EQ(r->dataType, DATA_16BIT);
  EXPECT_EQ(r->controlVolume.size(), static_cast<std::size_t>(6 * 6 * 6 * 4));
  ASSERT_EQ(r->fileValues.size(), 65536u);
  main->refreshViews();
  gui::pump(100);
  // The 3D cursor starts in the middle, inside the bright cube.
  main->getInteractions()->setCursor3D(true);
  gui::pump(50);
  EXPECT_EQ(main->labelDataValue->GetLabel(), "Data Value = 1500.25");
  main->getInteractions()->setCursor3D(false);
  const uint16_t* samples = reinterpret_cast<const uint16_t*>(r->buffer.data());
  // Within one step of the 16-bit mapping of -7.5..1500.25.
  const double step = (1500.25 + 7.5) / 65535;
  EXPECT_NEAR(DCMData_fileValue(*r, samples[DCMData_voxelIndex(*r, 5, 5, 1)]), -5.5, step);
  EXPECT_EQ(DCMData_fileValue(*r, samples[DCMData_voxelIndex(*r, 5, 5, 5)]), -7.5);
  // The files on disk are as they were.
  EXPECT_EQ(fs::file_size(dir + "/float.raw"), static_cast<std::uintmax_t>(6 * 6 * 6 * 4));
  EXPECT_FALSE(fs::exists(dir + "/float.ctr"));
}

// The program's start-up argument: a relative path to a project header opens
// it through the same command as the menu.
TEST_F(ProjectCommandTest, StartupArgumentOpensAProject) {
  const _DCMDataStruct small = testdata::VolumeBuilder(6, 5, 4)
                                   .type(DATA_16BIT)
                                   .bits(16, 10, 9)
                                   // Values spread over the upper range, as the enhancement leaves them.
                                   .bytes([](std::size_t i) { return i % 2 ? 0x80 : static_cast<uint8_t>(i); })
                                   .tags([](std::size_t i) { return i == 4 * 7 ? TAG_ERASED : TAG_NONE; })
                                   .build();
  const std::string dir = testpaths::scratchDir("project_startup");
  std::string error;
  ASSERT_TRUE(Project_write(dir + "/start", small, 17, &error)) << error;

  const std::string cwd = fs::current_path().string();
  fs::current_path(dir);
  gui::PromptScope scope;
  const bool opened = main->openStartupArgument("start.dat");
  fs::current_path(cwd);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(scope.prompts().messages.empty());
  EXPECT_TRUE(scope.prompts().fileRequests.empty());
  _DCMDataStruct* data = main->getVolumeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->path, dir + "/start.dat");
  EXPECT_EQ(data->directory, dir);
  EXPECT_TRUE(data->buffer == small.buffer);
  EXPECT_TRUE(data->controlVolume == small.controlVolume);
  EXPECT_EQ(status(), wxString::FromUTF8(dir + "/start.dat"));
  EXPECT_EQ(noiseSlider()->GetValue(), 17);
  EXPECT_EQ(main->getInteractions()->getInteractionMode(), INTERACTION_TRANSFORMATION);
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(window(ID_CHECK_ENABLE_ERASER))->GetValue());
  EXPECT_FALSE(window(ID_BUTTON_PAINT)->IsThisEnabled());
  gui::pump(100);
  EXPECT_GT(foreground(main->getCanvas(VOLUME3D)), 0);
}

// The volume arrays held after each command, counted where they are
// allocated: an import that follows an open holds exactly what the same
// import holds in a fresh window; nothing of the project stays behind.
TEST_F(ProjectCommandTest, ImportAfterAnOpenReleasesTheProject) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  const uint64_t empty = LargeBuffer_bytesInUse();
  auto held = [](const _DCMDataStruct* r) {
    return static_cast<uint64_t>(r->buffer.capacity() + r->controlVolume.capacity());
  };

  importPhantom(prompts);
  const int importWidth = main->getVolumeData()->width;
  const uint64_t importHolds = LargeBuffer_bytesInUse() - empty;
  EXPECT_EQ(importHolds, held(main->getVolumeData()));

  // A project larger than the series, so that a leftover would show.
  _DCMDataStruct big = testdata::VolumeBuilder(64, 48, 40)
                           .type(DATA_16BIT)
                           .bits(16, 12, 11)
                           .bytes([](std::size_t) { return 0x40; })
                           .tags()
                           .build();
  const std::string dir = testpaths::scratchDir("project_released");
  std::string error;
  ASSERT_TRUE(Project_write(dir + "/big", big, 0, &error)) << error;
  const uint64_t projectBytes = held(&big);
  LargeBytes().swap(big.buffer);
  LargeBytes().swap(big.controlVolume);

  openProject(prompts, dir + "/big.dat");
  ASSERT_NE(main->getVolumeData(), nullptr);
  ASSERT_EQ(main->getVolumeData()->width, 64);
  EXPECT_EQ(LargeBuffer_bytesInUse() - empty, projectBytes);  // the import's arrays went

  importPhantom(prompts);
  EXPECT_EQ(main->getVolumeData()->width, importWidth);
  EXPECT_EQ(LargeBuffer_bytesInUse() - empty, importHolds);

  // A refused import keeps the project it would have replaced.
  openProject(prompts, dir + "/big.dat");
  prompts.messages.clear();
  fs::create_directory(dir + "/empty");
  prompts.nextDirectory = {true, wxString::FromUTF8(dir + "/empty"), wxString::FromUTF8(dir + "/empty")};
  click(ID_MENU_IMPORT_DIRECTORY);
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_TRUE(prompts.messages.back().style & wxICON_ERROR);
  ASSERT_NE(main->getVolumeData(), nullptr);
  EXPECT_EQ(main->getVolumeData()->width, 64);
  EXPECT_EQ(LargeBuffer_bytesInUse() - empty, projectBytes);
}

// File calls that fail (with an I/O error) the writes of new files, or the
// renames that put a .raw file in place.
class FailingCalls : public ProjectFileCalls {
 public:
  explicit FailingCalls(bool failRawRename) : failRawRename(failRawRename) {}
  long write(int fd, const void* data, std::size_t size) override {
    if (failRawRename) return ProjectFileCalls::write(fd, data, size);
    errno = EIO;
    return -1;
  }
  int rename(const char* from, const char* to) override {
    const std::string target = to;
    if (failRawRename && target.size() > 4 && target.substr(target.size() - 4) == ".raw") {
      errno = EIO;
      return -1;
    }
    return ProjectFileCalls::rename(from, to);
  }

 private:
  bool failRawRename;
};

// A save that fails tells the user whether the earlier project is still
// there (the failure came before the new one was committed) or the new one
// was saved (a side file could not be moved into place; the next open does).
TEST_F(ProjectCommandTest, FailedSavesSayWhatWasKept) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  importPhantom(prompts);
  const LargeBytes voxels = main->getVolumeData()->buffer;
  const std::string dir = testpaths::scratchDir("project_failed_save");
  const std::string base = dir + "/brain";
  const _DCMDataStruct small = smallVolume();
  std::string error;
  for (bool afterCommit : {false, true}) {
    SCOPED_TRACE(afterCommit ? "rename of the voxels fails" : "writes fail");
    ASSERT_TRUE(Project_write(base, small, 0, &error)) << error;
    const std::string before = readFile(base + ".dat");
    FailingCalls calls(afterCommit);
    Project_setFileCalls(&calls);
    prompts.messages.clear();
    saveProject(prompts, base);
    Project_setFileCalls(nullptr);
    ASSERT_EQ(prompts.messages.size(), 1u);  // the outcome (no measurements: no question)
    const auto& told = prompts.messages[0];
    EXPECT_EQ(told.caption, "Saving data");
    EXPECT_TRUE(told.text.Contains(wxString::FromUTF8(base + ".raw"))) << told.text;
    _DCMDataStruct opened;
    ASSERT_TRUE(Project_read(base, &opened, nullptr, &error)) << error;
    if (afterCommit) {
      EXPECT_TRUE(told.text.StartsWith("The project was saved")) << told.text;
      EXPECT_TRUE(told.style & wxICON_WARNING);
      EXPECT_TRUE(opened.buffer == voxels);
    } else {
      EXPECT_TRUE(told.text.StartsWith("The project could not be saved")) << told.text;
      EXPECT_TRUE(told.style & wxICON_ERROR);
      EXPECT_EQ(readFile(base + ".dat"), before);
      EXPECT_EQ(opened.width, 3);
    }
    // The previous project's three files, or the new one's six (with the
    // values of the file, the measurements and the transfer functions).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), afterCommit ? 6 : 3);
  }
}

}  // namespace

namespace {

bool samePoint(const Point3D& a, const Point3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// What the user explored is kept with the project: the measurement objects
// (kinds, names as renamed, points) and both transfer functions (every curve,
// colour map, channel and show/hide box of each), restored on opening into the
// tree, the table, the marks, the editor and the views.
TEST_F(ProjectCommandTest, MeasurementsAndTransferFunctionsSurviveSaveAndOpen) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  importPhantom(prompts);
  main->refreshViews();
  gui::pump(200);
  ControlVolume* cv = main->getInteractions()->getControlVolume();
  ASSERT_NE(cv, nullptr);

  // A point of reference and one of interest placed with M and a click, a
  // line drawn with M and a drag, and a point of interest left unplaced.
  auto place = [&](int button, double fx, double fy) {
    click(button);
    keyIn3D(wxEVT_KEY_DOWN, 'M');
    clickIn3D(fx, fy);
    keyIn3D(wxEVT_KEY_UP, 'M');
  };
  place(ID_BUTTON_NEW_POR, 0.45, 0.45);
  place(ID_BUTTON_NEW_POI, 0.55, 0.5);
  click(ID_BUTTON_NEW_LINE);
  keyIn3D(wxEVT_KEY_DOWN, 'M');
  dragIn3D(0.4, 0.55, 0.6, 0.45);
  keyIn3D(wxEVT_KEY_UP, 'M');
  click(ID_BUTTON_NEW_POI);
  ASSERT_TRUE(cv->renameTreeItem(cv->getPORList()[0].treeId, "Nasion tip"));
  const std::vector<MeasurementObject> measured = cv->measurementObjects();
  ASSERT_EQ(measured.size(), 4u);
  ASSERT_EQ(measured[0].points.size(), 1u);
  ASSERT_GE(measured[3].points.size(), 2u);  // the line
  const LargeBytes marks = main->getVolumeData()->controlVolume;

  // Transfer function A in colour with a bent red curve and the channels
  // hidden; B under the fixed map with a bent alpha curve.
  Transfer1D* canvas = tf->getCanvas();
  ASSERT_NE(canvas, nullptr);
  auto choose = [&](int choice) {
    tf->choiceColorMap->SetSelection(choice);
    wxCommandEvent event(wxEVT_CHOICE, tf->choiceColorMap->GetId());
    event.SetEventObject(tf->choiceColorMap);
    tf->choiceColorMap->GetEventHandler()->ProcessEvent(event);
  };
  const TFWorkspace ws = canvas->model().workspace();
  choose(1);
  ASSERT_TRUE(
      canvas->model().setCurve(false, TF_RED, {{0, ws.height}, {ws.maxValue / 3, 0}, {ws.maxValue, ws.height / 2}}));
  tf->checkShowHideChannels->SetValue(false);
  {
    wxCommandEvent event(wxEVT_CHECKBOX, tf->checkShowHideChannels->GetId());
    event.SetEventObject(tf->checkShowHideChannels);
    tf->checkShowHideChannels->GetEventHandler()->ProcessEvent(event);
  }
  tf->setTFSelectionChecked(true);
  choose(2);
  ASSERT_TRUE(canvas->model().setCurve(true, TF_ALPHA, {{0, 0}, {ws.maxValue / 2, ws.height}, {ws.maxValue, 0}}));
  tf->setTFSelectionChecked(false);
  canvas->recomputeTables(TF_MODE_COLOR, TF_MODE_FIXED);
  main->refreshViews();
  gui::pump(200);
  std::vector<std::vector<TFPoint>> curves;
  for (int side = 0; side < 2; ++side)
    for (int c = 0; c < 5; ++c) curves.push_back(canvas->model().curvePoints(side == 1, c));
  const TFControlState controlsA = tf->rules().sideControls(false), controlsB = tf->rules().sideControls(true);
  EXPECT_EQ(controlsA, (TFControlState{1, TF_RED, false}));
  EXPECT_EQ(controlsB.choice, 2);
  const std::vector<uint8_t> shown = pixels3D();

  const std::string dir = testpaths::scratchDir("project_exploration");
  saveProject(prompts, dir + "/head");
  ASSERT_TRUE(fs::exists(dir + "/head.msr"));
  ASSERT_TRUE(fs::exists(dir + "/head.tf"));
  const std::string msr = readFile(dir + "/head.msr"), tfFile = readFile(dir + "/head.tf");

  // A fresh import forgets everything; the open brings it back.
  importPhantom(prompts);
  EXPECT_TRUE(main->getInteractions()->getControlVolume()->measurementObjects().empty());
  EXPECT_EQ(tf->getCanvas()->model().curvePoints(false, TF_RED).size(), 2u);
  prompts.messages.clear();
  openProject(prompts, dir + "/head.dat");
  EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0].text;
  cv = main->getInteractions()->getControlVolume();
  const std::vector<MeasurementObject> restored = cv->measurementObjects();
  ASSERT_EQ(restored.size(), measured.size());
  for (size_t i = 0; i < measured.size(); ++i) {
    EXPECT_EQ(restored[i].kind, measured[i].kind) << i;
    EXPECT_EQ(restored[i].name, measured[i].name) << i;
    ASSERT_EQ(restored[i].points.size(), measured[i].points.size()) << i;
    for (size_t k = 0; k < measured[i].points.size(); ++k)
      EXPECT_TRUE(samePoint(restored[i].points[k], measured[i].points[k])) << i << " " << k;
  }
  EXPECT_EQ(restored[0].name, "Nasion tip");
  // The marks are drawn again where they were; the table has its row labels.
  EXPECT_TRUE(main->getVolumeData()->controlVolume == marks);
  wxGrid* grid = main->getMeasurementsDialog()->grid;
  ASSERT_EQ(grid->GetNumberRows(), 3);  // two points of interest and the line
  EXPECT_EQ(grid->GetColLabelValue(0), "Nasion tip");
  EXPECT_NE(grid->GetCellValue(0, 0), "-1.000000");

  canvas = tf->getCanvas();
  for (int side = 0, n = 0; side < 2; ++side)
    for (int c = 0; c < 5; ++c, ++n) {
      const std::vector<TFPoint> now = canvas->model().curvePoints(side == 1, c);
      ASSERT_EQ(now.size(), curves[n].size()) << side << " " << c;
      for (size_t k = 0; k < now.size(); ++k) {
        EXPECT_EQ(now[k].x, curves[n][k].x);
        EXPECT_EQ(now[k].y, curves[n][k].y);
      }
    }
  EXPECT_EQ(tf->rules().sideControls(false), controlsA);
  EXPECT_EQ(tf->rules().sideControls(true), controlsB);
  EXPECT_EQ(tf->choiceColorMap->GetSelection(), 1);
  EXPECT_EQ(tf->radioBoxChannels->GetSelection(), TF_RED);
  EXPECT_FALSE(tf->checkShowHideChannels->GetValue());
  // The views draw with the restored tables: the same picture as before the save.
  main->refreshViews();
  gui::pump(200);
  EXPECT_TRUE(pixels3D() == shown) << "the reopened project looks different";

  // Saving it again writes the same side files.
  saveProject(prompts, dir + "/again");
  EXPECT_EQ(readFile(dir + "/again.msr"), msr);
  EXPECT_EQ(readFile(dir + "/again.tf"), tfFile);
}

// A measurement or transfer-function file that cannot be used is left out
// with a message naming it; the volume and the other file open.
TEST_F(ProjectCommandTest, DamagedExplorationFilesAreLeftOutWithAMessage) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  importPhantom(prompts);
  main->refreshViews();
  gui::pump(200);
  click(ID_BUTTON_NEW_POR);
  ASSERT_TRUE(main->getInteractions()->getControlVolume()->renameTreeItem(
      main->getInteractions()->getControlVolume()->getPORList()[0].treeId, "Kept"));
  const std::string dir = testpaths::scratchDir("project_exploration_damaged");
  const std::string base = dir + "/head";
  saveProject(prompts, base);
  const _DCMDataStruct* data = main->getVolumeData();
  const std::string dims =
      std::to_string(data->width) + " " + std::to_string(data->height) + " " + std::to_string(data->depth);
  const std::string saved = dir + "/saved";
  fs::create_directories(saved);
  for (const char* suffix : {".dat", ".raw", ".ctr", ".val", ".msr", ".tf"})
    fs::copy_file(base + suffix, saved + "/head" + suffix);
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* file;
    const char* says;
    bool measurementsKept;
  };
  auto rewrite = [&](const std::string& suffix, const std::string& from, const std::string& to) {
    // Changed consistently: the header's checksum is made to match, so the reader's own checks must refuse it.
    std::string text = readFile(base + "." + suffix);
    text.replace(text.find(from), from.size(), to);
    std::ofstream(base + "." + suffix, std::ios::binary) << text;
    std::string header = readFile(base + ".dat");
    const std::string key = "SideFile:" + suffix + " ";
    const size_t at = header.find(key);
    char line[80];
    std::snprintf(line, sizeof line, "SideFile:%s %zu crc32c %08x", suffix.c_str(), text.size(),
                  Checksum_crc32c(0, text.data(), text.size()));
    header.replace(at, header.find('\n', at) - at, line);
    std::ofstream(base + ".dat", std::ios::binary) << header;
  };
  const Case cases[] = {
      {"measurements changed after the save",
       [&] {
         std::string text = readFile(base + ".msr");
         text[text.find("Kept")] = 'k';
         std::ofstream(base + ".msr", std::ios::binary) << text;
       },
       ".msr", "checksum differs", false},
      {"measurements of another volume", [&] { rewrite("msr", "Volume " + dims, "Volume 1" + dims); }, ".msr",
       "not on this one", false},
      {"transfer functions missing", [&] { fs::remove(base + ".tf"); }, ".tf", "cannot be opened", true},
      {"a curve beyond the workspace", [&] { rewrite("tf", "Curve alpha 2 0 0 ", "Curve alpha 2 0 0 99"); }, ".tf",
       "transfer functions cannot be read", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* suffix : {".dat", ".raw", ".ctr", ".val", ".msr", ".tf"})
      fs::copy_file(saved + "/head" + suffix, base + suffix, fs::copy_options::overwrite_existing);
    c.damage();
    prompts.messages.clear();
    openProject(prompts, base + ".dat");
    ASSERT_NE(main->getVolumeData(), nullptr);
    EXPECT_EQ(main->getVolumeData()->path, base + ".dat");  // the volume opened
    ASSERT_EQ(prompts.messages.size(), 1u);
    const wxString text = prompts.messages[0].text;
    EXPECT_TRUE(text.StartsWith("The project was opened, but some of what was saved with it could not be read:"))
        << text;
    EXPECT_NE(text.Find(wxString::FromUTF8(base + c.file)), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find(c.says), wxNOT_FOUND) << text;
    const auto objects = main->getInteractions()->getControlVolume()->measurementObjects();
    EXPECT_EQ(objects.size(), c.measurementsKept ? 1u : 0u);
    EXPECT_EQ(tf->getCanvas()->model().curvePoints(false, TF_ALPHA).size(), 2u);
  }
}

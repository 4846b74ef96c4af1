// The enabled state of every control of the real main window through a run of
// commands (open, import, the curvilinear page, maximise and restore), each
// step against the enabled states the state function gives for what the
// commands left behind.
#include <gtest/gtest.h>

#include <string>

#include <wx/filename.h>
#include <wx/menu.h>

#include "GuiHarness.h"
#include "TestPaths.h"
#include "VolumeBuilder.h"
#include "app/ControlStates.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "gui/MainWindows.h"
#include "interaction/NyraframeQueryTools.h"
#include "project/ProjectFiles.h"
#include "tf/NyraframeTF1D.h"

namespace {

// The main window with the members of its layout in reach: the controls
// without an identifier of their own are found through them.
class InspectedMainWindows : public NyraMainWindows {
 public:
  using MainWindows::buttonCurvRef;
  using MainWindows::buttonMeasure;
  using MainWindows::labelDepth;
  using MainWindows::menuItemAbout;
  using MainWindows::menuItemQTShow;
  using MainWindows::menuItemTFEditor;
  using MainWindows::toolBook;
  using NyraMainWindows::closeVolume;
  using NyraMainWindows::NyraMainWindows;
};

// A small volume of `type` written as a project in `dir`; returns its header's path.
std::string writeProject(const std::string& dir, DataType type) {
  testdata::VolumeBuilder volume(6, 5, 4);
  volume.type(type).bytes([](std::size_t i) { return static_cast<uint8_t>(i * 7); }).tags();
  if (type != DATA_32BIT) volume.bits(16, 12, 11);
  const _DCMDataStruct record = volume.build();
  const std::string base = dir + "/volume";
  std::string error;
  EXPECT_TRUE(Project_write(base, record, 0, &error)) << error;
  return base + ".dat";
}

class ControlStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tf = new NyraframeTF1D(nullptr);
    tf->Show(false);
    qt = new NyraframeQueryTools(nullptr);
    qt->Show(false);
    main = new InspectedMainWindows(nullptr, tf, qt);
    main->Show(true);
    gui::pump(100);
  }
  void TearDown() override {
    main->Destroy();
    tf->Destroy();
    qt->Destroy();
    gui::pump(50);
  }

  // Whether the widget of `control` is enabled, found by its identifier or
  // its layout member.
  bool enabled(MainControl control) {
    wxMenuBar* bar = main->GetMenuBar();
    auto byId = [&](int id) { return wxWindow::FindWindowById(id, main)->IsThisEnabled(); };
    switch (control) {
      case MAIN_MENU_OPEN:
        return bar->FindItem(ID_MENU_OPEN)->IsEnabled();
      case MAIN_MENU_IMPORT_FILE:
        return bar->FindItem(ID_MENU_IMPORT_FILE)->IsEnabled();
      case MAIN_MENU_IMPORT_DIRECTORY:
        return bar->FindItem(ID_MENU_IMPORT_DIRECTORY)->IsEnabled();
      case MAIN_MENU_IMPORT_NIFTI:
        return bar->FindItem(ID_MENU_IMPORT_NIFTI)->IsEnabled();
      case MAIN_MENU_SAVE_AS:
        return bar->FindItem(ID_MENU_SAVE_AS)->IsEnabled();
      case MAIN_MENU_SAVE_PICTURE:
        return bar->FindItem(ID_MENU_SAVE_PICTURE)->IsEnabled();
      case MAIN_MENU_SAVE_TURNTABLE:
        return bar->FindItem(ID_MENU_SAVE_TURNTABLE)->IsEnabled();
      case MAIN_MENU_EXIT:
        return bar->FindItem(ID_MENU_EXIT)->IsEnabled();
      case MAIN_MENU_RESET:
        return bar->FindItem(ID_MENU_RESET)->IsEnabled();
      case MAIN_MENU_TOOLS_CURVILINEAR:
        return bar->FindItem(ID_MENU_TOOLS_CURVILINEAR)->IsEnabled();
      case MAIN_MENU_TOOLS_MEASUREMENT:
        return bar->FindItem(ID_MENU_TOOLS_MEASUREMENT)->IsEnabled();
      case MAIN_MENU_TF_EDITOR:
        return main->menuItemTFEditor->IsEnabled();
      case MAIN_MENU_QT_SHOW:
        return main->menuItemQTShow->IsEnabled();
      case MAIN_MENU_ABOUT:
        return main->menuItemAbout->IsEnabled();
      case MAIN_BUTTON_CURVILINEAR_MODE:
        return main->buttonCurvRef->IsThisEnabled();
      case MAIN_BUTTON_MEASUREMENT_MODE:
        return main->buttonMeasure->IsThisEnabled();
      case MAIN_TOOL_BOOK:
        return main->toolBook->IsThisEnabled();
      case MAIN_LABEL_DEPTH:
        return main->labelDepth->IsThisEnabled();
      case MAIN_BUTTON_OPEN:
        return byId(ID_BUTTON_OPEN);
      case MAIN_BUTTON_IMPORT:
        return byId(ID_BUTTON_IMPORT);
      case MAIN_BUTTON_SAVE:
        return byId(ID_BUTTON_SAVE);
      case MAIN_BUTTON_ZOOM_IN:
        return byId(ID_BUTTON_ZOOM_IN);
      case MAIN_BUTTON_ZOOM_OUT:
        return byId(ID_BUTTON_ZOOM_OUT);
      case MAIN_BUTTON_ERASER:
        return byId(ID_BUTTON_ERASER);
      case MAIN_BUTTON_BOX:
        return byId(ID_BUTTON_BOX);
      case MAIN_BUTTON_TF:
        return byId(ID_BUTTON_TF);
      case MAIN_BUTTON_QUERY_TOOLS:
        return byId(ID_BUTTON_QUERY_TOOLS);
      case MAIN_BUTTON_FRONT:
        return byId(ID_BUTTON_FRONT);
      case MAIN_BUTTON_BACK:
        return byId(ID_BUTTON_BACK);
      case MAIN_BUTTON_RIGHT:
        return byId(ID_BUTTON_RIGHT);
      case MAIN_BUTTON_LEFT:
        return byId(ID_BUTTON_LEFT);
      case MAIN_BUTTON_BOTTOM:
        return byId(ID_BUTTON_BOTTOM);
      case MAIN_BUTTON_TOP:
        return byId(ID_BUTTON_TOP);
      case MAIN_CHECK_FLIP_PLANE:
        return byId(ID_CHECK_FLIP_PLANE);
      case MAIN_BUTTON_PAINT:
        return byId(ID_BUTTON_PAINT);
      case MAIN_BUTTON_CURV_RESET:
        return byId(ID_BUTTON_CURV_RESET);
      case MAIN_BUTTON_CROP:
        return byId(ID_BUTTON_CROP);
      case MAIN_SLIDER_DEPTH:
        return byId(ID_SLIDER_DEPTH);
      case MAIN_TEXT_DEPTH:
        return byId(ID_TEXT_DEPTH);
      case MAIN_CHECK_ENABLE_ERASER:
        return byId(ID_CHECK_ENABLE_ERASER);
      case MAIN_BUTTON_ERASER_RESET:
        return byId(ID_BUTTON_ERASER_RESET);
      case MAIN_SLIDER_BRUSH:
        return byId(ID_SLIDER_BRUSH);
      case MAIN_TEXT_BRUSH:
        return byId(ID_TEXT_BRUSH);
      case MAIN_TEXT_NOISE:
        return byId(ID_TEXT_NOISE);
      case MAIN_SLIDER_NOISE:
        return byId(ID_SLIDER_NOISE);
      case MAIN_BUTTON_MAXIMIZE_SAGITTAL:
        return byId(ID_BUTTON_MAXIMIZE_SAGITTAL);
      case MAIN_BUTTON_MAXIMIZE_CORONAL:
        return byId(ID_BUTTON_MAXIMIZE_CORONAL);
      case MAIN_BUTTON_MAXIMIZE_AXIAL:
        return byId(ID_BUTTON_MAXIMIZE_AXIAL);
      case MAIN_BUTTON_MAXIMIZE_3D:
        return byId(ID_BUTTON_MAXIMIZE_3D);
      case MAIN_CHECK_DRAW_SAGITTAL:
        return byId(ID_CHECK_DRAW_SAGITTAL);
      case MAIN_CHECK_CLIP_SAGITTAL:
        return byId(ID_CHECK_CLIP_SAGITTAL);
      case MAIN_CHECK_DRAW_CORONAL:
        return byId(ID_CHECK_DRAW_CORONAL);
      case MAIN_CHECK_CLIP_CORONAL:
        return byId(ID_CHECK_CLIP_CORONAL);
      case MAIN_CHECK_DRAW_AXIAL:
        return byId(ID_CHECK_DRAW_AXIAL);
      case MAIN_CHECK_CLIP_AXIAL:
        return byId(ID_CHECK_CLIP_AXIAL);
      case MAIN_CONTROL_COUNT:
        break;
    }
    ADD_FAILURE() << "no widget for control " << control;
    return false;
  }

  // Every control as the state function says for `state`.
  void expectStates(const MainWindowState& state, const std::string& step) {
    const MainControlStates expected = MainWindow_enabledControls(state);
    for (int c = 0; c < MAIN_CONTROL_COUNT; ++c)
      EXPECT_EQ(enabled(static_cast<MainControl>(c)), expected[c]) << step << ": control " << c;
  }

  void click(int id) {
    // Menu items reach the frame; buttons their own window, as a click does.
    wxWindow* target = id >= 1008 ? wxWindow::FindWindowById(id, main) : main;
    wxCommandEvent event(id >= 1008 ? wxEVT_BUTTON : wxEVT_MENU, id);
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
    gui::pump(50);
  }

  NyraframeTF1D* tf = nullptr;
  NyraframeQueryTools* qt = nullptr;
  InspectedMainWindows* main = nullptr;
};

TEST_F(ControlStatesTest, EveryControlFollowsTheStateThroughTheCommands) {
  const std::string dir = testpaths::scratchDir("control_states"), wideDir = dir + "/wide";
  ASSERT_TRUE(wxFileName::Mkdir(wideDir));
  const std::string project = writeProject(dir, DATA_16BIT);
  const std::string wide = writeProject(wideDir, DATA_32BIT);
  const std::string series = gui::writeBoxPhantom("control_states_series");
  ASSERT_FALSE(series.empty());
  gui::PromptScope scope;

  MainWindowState state;
  expectStates(state, "at start");

  // A project opened first: cropped page, the side buttons wait for an import.
  ASSERT_TRUE(main->openProjectCommand(project, dir));
  state.volumeLoaded = true;
  state.noiseThresholdUsable = true;
  state.curvilinear = CURVILINEAR_CROPPED;
  expectStates(state, "project opened at start");
  click(ID_BUTTON_CURV_RESET);
  state.curvilinear = CURVILINEAR_READY;
  expectStates(state, "curvilinear reset");

  ASSERT_TRUE(main->importDICOMDirectoryCommand(series));
  state.importedSinceEmpty = true;
  expectStates(state, "imported");
  click(ID_BUTTON_PAINT);
  state.curvilinear = CURVILINEAR_PAINTING;
  expectStates(state, "painting");
  // Nothing painted: the crop says so and the page is ready to paint again.
  click(ID_BUTTON_CROP);
  state.curvilinear = CURVILINEAR_READY;
  expectStates(state, "crop refused");
  click(ID_BUTTON_PAINT);
  click(ID_BUTTON_CURV_RESET);
  expectStates(state, "painting reset");

  const int maximize[] = {ID_BUTTON_MAXIMIZE_SAGITTAL, ID_BUTTON_MAXIMIZE_CORONAL, ID_BUTTON_MAXIMIZE_AXIAL,
                          ID_BUTTON_MAXIMIZE_3D};
  for (int view = 0; view < 4; ++view) {
    click(maximize[view]);
    state.maximizedView = view;
    expectStates(state, "maximised " + std::to_string(view));
    click(maximize[view]);
    state.maximizedView = -1;
    expectStates(state, "restored " + std::to_string(view));
  }

  // A volume loaded while a view is maximised keeps it maximised: only its
  // own button (restore) works until then.
  click(ID_BUTTON_MAXIMIZE_AXIAL);
  ASSERT_TRUE(main->importDICOMDirectoryCommand(series));
  state.maximizedView = AXIAL;
  expectStates(state, "imported while maximised");
  ASSERT_TRUE(main->openProjectCommand(project, dir));
  state.curvilinear = CURVILINEAR_CROPPED;
  expectStates(state, "opened while maximised");
  click(ID_BUTTON_MAXIMIZE_AXIAL);
  state.maximizedView = -1;
  expectStates(state, "restored after the open");

  // Closing the volume leaves the window as at start; a project opened
  // then has its volume-side buttons wait for an import again.
  main->closeVolume();
  state = MainWindowState{};
  expectStates(state, "volume closed");
  ASSERT_TRUE(main->openProjectCommand(project, dir));
  state.volumeLoaded = true;
  state.noiseThresholdUsable = true;
  state.curvilinear = CURVILINEAR_CROPPED;
  expectStates(state, "project opened after the close");

  // Samples the views cannot show have no noise threshold. The graphics
  // card may refuse such a volume (the project before it stays) or close it
  // once drawn (the window is empty then).
  const bool wideOpened = main->openProjectCommand(wide, wideDir);
  gui::pump(100);
  if (!main->getVolumeData())
    state = MainWindowState{};
  else if (wideOpened)
    state.noiseThresholdUsable = false;
  expectStates(state, "32-bit project");
}

}  // namespace

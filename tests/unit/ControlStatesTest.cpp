// The main window's enabled controls as a function of its state, against the
// states the window's commands produced: the layout at start, an import, a
// project opened, the curvilinear page's steps and a maximised view.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/ControlStates.h"

namespace {

using Controls = std::set<MainControl>;

// The union of several control sets, so each case's expected set can be assembled from the groups
// below.
Controls join(std::initializer_list<Controls> parts) {
  Controls all;
  for (const Controls& p : parts) all.insert(p.begin(), p.end());
  return all;
}

// Enabled whatever is loaded.
const Controls kFileCommands = {MAIN_MENU_OPEN,         MAIN_MENU_IMPORT_FILE, MAIN_MENU_IMPORT_DIRECTORY,
                                MAIN_MENU_IMPORT_NIFTI, MAIN_MENU_EXIT,        MAIN_MENU_ABOUT,
                                MAIN_BUTTON_OPEN,       MAIN_BUTTON_IMPORT};
// Enabled by an import and by an open alike.
const Controls kVolumeCommands = {
    MAIN_MENU_SAVE_AS,        MAIN_MENU_SAVE_PICTURE,   MAIN_MENU_SAVE_TURNTABLE, MAIN_MENU_RESET,
    MAIN_MENU_SHADING,        MAIN_MENU_TF_EDITOR,      MAIN_MENU_QT_SHOW,        MAIN_BUTTON_SAVE,
    MAIN_BUTTON_ZOOM_IN,      MAIN_BUTTON_ZOOM_OUT,     MAIN_BUTTON_ERASER,       MAIN_BUTTON_BOX,
    MAIN_BUTTON_TF,           MAIN_BUTTON_QUERY_TOOLS,  MAIN_CHECK_FLIP_PLANE,    MAIN_TOOL_BOOK,
    MAIN_CHECK_ENABLE_ERASER, MAIN_BUTTON_ERASER_RESET, MAIN_SLIDER_BRUSH,        MAIN_TEXT_BRUSH,
    MAIN_TEXT_NOISE,          MAIN_CHECK_DRAW_SAGITTAL, MAIN_CHECK_CLIP_SAGITTAL, MAIN_CHECK_DRAW_CORONAL,
    MAIN_CHECK_CLIP_CORONAL,  MAIN_CHECK_DRAW_AXIAL,    MAIN_CHECK_CLIP_AXIAL};
// The view-direction buttons, expected for every loaded volume, even for a project opened before
// any import.
const Controls kSides = {MAIN_BUTTON_FRONT, MAIN_BUTTON_BACK,   MAIN_BUTTON_RIGHT,
                         MAIN_BUTTON_LEFT,  MAIN_BUTTON_BOTTOM, MAIN_BUTTON_TOP};
const Controls kAllMaximize = {MAIN_BUTTON_MAXIMIZE_SAGITTAL, MAIN_BUTTON_MAXIMIZE_CORONAL, MAIN_BUTTON_MAXIMIZE_AXIAL,
                               MAIN_BUTTON_MAXIMIZE_3D};
// A ready curvilinear page enables only the paint button among the page's controls.
const Controls kReady = {MAIN_BUTTON_PAINT};
const Controls kPainting = {MAIN_BUTTON_CURV_RESET, MAIN_BUTTON_CROP};
// The crop and depth controls that a cropped page, such as an opened project, enables.
const Controls kCropped = {MAIN_BUTTON_CURV_RESET, MAIN_LABEL_DEPTH, MAIN_SLIDER_DEPTH, MAIN_TEXT_DEPTH};
// Only the slider depends on the noise threshold; the noise text field stays among the volume
// commands.
const Controls kNoise = {MAIN_SLIDER_NOISE};

// A state with a volume loaded. maximized -1 means no view is maximised; the cases use 0 for
// sagittal, 2 for axial and 3 for 3D.
MainWindowState loaded(bool imported, CurvilinearPage page, bool noise = true, int maximized = -1) {
  MainWindowState s;
  s.volumeLoaded = true;
  s.importedSinceEmpty = imported;
  s.noiseThresholdUsable = noise;
  s.curvilinear = page;
  s.maximizedView = maximized;
  return s;
}

// One expected state: the label printed on failure, the window state, and the exact set of
// controls that must be enabled.
struct Case {
  const char* what;
  MainWindowState state;
  Controls enabled;
};

TEST(ControlStates, EveryControlOfEveryState) {
  // When a view is maximised, only that view's own maximise button stays enabled among the four.
  const Case cases[] = {
      {"at start", MainWindowState{}, kFileCommands},
      {"after an import", loaded(true, CURVILINEAR_READY),
       join({kFileCommands, kVolumeCommands, kSides, kAllMaximize, kReady, kNoise})},
      {"a project opened before any import turns to its sides too", loaded(false, CURVILINEAR_CROPPED),
       join({kFileCommands, kVolumeCommands, kSides, kAllMaximize, kCropped, kNoise})},
      {"a project opened after an import", loaded(true, CURVILINEAR_CROPPED),
       join({kFileCommands, kVolumeCommands, kSides, kAllMaximize, kCropped, kNoise})},
      {"painting", loaded(true, CURVILINEAR_PAINTING),
       join({kFileCommands, kVolumeCommands, kSides, kAllMaximize, kPainting, kNoise})},
      {"a volume without a noise threshold (32-bit samples)", loaded(true, CURVILINEAR_READY, false),
       join({kFileCommands, kVolumeCommands, kSides, kAllMaximize, kReady})},
      {"the sagittal view maximised", loaded(true, CURVILINEAR_READY, true, 0),
       join({kFileCommands, kVolumeCommands, kSides, {MAIN_BUTTON_MAXIMIZE_SAGITTAL}, kReady, kNoise})},
      {"the axial view maximised", loaded(true, CURVILINEAR_CROPPED, true, 2),
       join({kFileCommands, kVolumeCommands, kSides, {MAIN_BUTTON_MAXIMIZE_AXIAL}, kCropped, kNoise})},
      {"the 3D view maximised", loaded(false, CURVILINEAR_PAINTING, true, 3),
       join({kFileCommands, kVolumeCommands, kSides, {MAIN_BUTTON_MAXIMIZE_3D}, kPainting, kNoise})},
  };
  for (const Case& c : cases) {
    const MainControlStates on = MainWindow_enabledControls(c.state);
    std::vector<int> wrong;
    // Every control index up to MAIN_CONTROL_COUNT is compared both ways, so a control enabled
    // without being listed fails as well as one that is missing.
    for (int control = 0; control < MAIN_CONTROL_COUNT; ++control)
      if (on[control] != (c.enabled.count(static_cast<MainControl>(control)) > 0)) wrong.push_back(control);
    // The mismatching control numbers are printed with the case label.
    EXPECT_TRUE(wrong.empty()) << c.what << ": " << ::testing::PrintToString(wrong);
  }
}

// Check items show the state in force, with or without a volume; no other
// control is checked.
TEST(ControlStates, CheckedControlsFollowTheState) {
  // All four combinations of a loaded volume and shading on or off.
  for (bool volume : {false, true})
    for (bool shading : {false, true}) {
      MainWindowState s = volume ? loaded(true, CURVILINEAR_READY) : MainWindowState{};
      s.shading = shading;
      const MainControlView view = MainWindow_controlStates(s);
      // The full view's enabled part must equal MainWindow_enabledControls for the same state.
      EXPECT_EQ(view.enabled, MainWindow_enabledControls(s));
      for (int control = 0; control < MAIN_CONTROL_COUNT; ++control) {
        // Only the shading menu item is ever checked, and only while shading is on.
        const bool expected = control == MAIN_MENU_SHADING && shading;
        EXPECT_EQ(view.checked[control], expected) << control << " volume " << volume << " shading " << shading;
        // The shading menu item must be the only control reported as a check control.
        EXPECT_EQ(MainWindow_isCheckControl(static_cast<MainControl>(control)), control == MAIN_MENU_SHADING);
      }
    }
}

TEST(ControlStates, WithoutAVolumeNothingElseCounts) {
  // The state kept from an earlier volume enables nothing once none is loaded.
  MainWindowState s = loaded(true, CURVILINEAR_CROPPED, true, 1);
  // Turning volumeLoaded off while leaving the imported flag, the cropped page and a maximised
  // coronal view in place must enable exactly what the start state enables.
  s.volumeLoaded = false;
  EXPECT_EQ(MainWindow_enabledControls(s), MainWindow_enabledControls(MainWindowState{}));
}

}  // namespace

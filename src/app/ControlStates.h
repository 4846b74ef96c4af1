// Which of the main window's controls are enabled, as one function of the
// window's state: the window gathers its state into a MainWindowState after
// every command that changes it and applies MainWindow_enabledControls to its
// widgets in one place. Plain C++, tested without a display.
#pragma once

#include <array>

// The controls of the main window that can be disabled, one per widget
// (several have no identifier of their own).
enum MainControl {
  MAIN_MENU_OPEN,
  MAIN_MENU_IMPORT_FILE,
  MAIN_MENU_IMPORT_DIRECTORY,
  MAIN_MENU_IMPORT_NIFTI,
  MAIN_MENU_SAVE_AS,
  MAIN_MENU_SAVE_PICTURE,
  MAIN_MENU_SAVE_TURNTABLE,
  MAIN_MENU_EXIT,
  MAIN_MENU_RESET,
  MAIN_MENU_SHADING,
  MAIN_MENU_TOOLS_CURVILINEAR,
  MAIN_MENU_TOOLS_MEASUREMENT,
  MAIN_MENU_TF_EDITOR,
  MAIN_MENU_QT_SHOW,
  MAIN_MENU_ABOUT,
  MAIN_BUTTON_OPEN,
  MAIN_BUTTON_IMPORT,
  MAIN_BUTTON_SAVE,
  MAIN_BUTTON_ZOOM_IN,
  MAIN_BUTTON_ZOOM_OUT,
  MAIN_BUTTON_ERASER,
  MAIN_BUTTON_CURVILINEAR_MODE,
  MAIN_BUTTON_MEASUREMENT_MODE,
  MAIN_BUTTON_BOX,
  MAIN_BUTTON_TF,
  MAIN_BUTTON_QUERY_TOOLS,
  MAIN_BUTTON_FRONT,
  MAIN_BUTTON_BACK,
  MAIN_BUTTON_RIGHT,
  MAIN_BUTTON_LEFT,
  MAIN_BUTTON_BOTTOM,
  MAIN_BUTTON_TOP,
  MAIN_CHECK_FLIP_PLANE,
  MAIN_TOOL_BOOK,
  MAIN_BUTTON_PAINT,
  MAIN_BUTTON_CURV_RESET,
  MAIN_BUTTON_CROP,
  MAIN_LABEL_DEPTH,
  MAIN_SLIDER_DEPTH,
  MAIN_TEXT_DEPTH,
  MAIN_CHECK_ENABLE_ERASER,
  MAIN_BUTTON_ERASER_RESET,
  MAIN_SLIDER_BRUSH,
  MAIN_TEXT_BRUSH,
  MAIN_TEXT_NOISE,
  MAIN_SLIDER_NOISE,
  MAIN_BUTTON_MAXIMIZE_SAGITTAL,
  MAIN_BUTTON_MAXIMIZE_CORONAL,
  MAIN_BUTTON_MAXIMIZE_AXIAL,
  MAIN_BUTTON_MAXIMIZE_3D,
  MAIN_CHECK_DRAW_SAGITTAL,
  MAIN_CHECK_CLIP_SAGITTAL,
  MAIN_CHECK_DRAW_CORONAL,
  MAIN_CHECK_CLIP_CORONAL,
  MAIN_CHECK_DRAW_AXIAL,
  MAIN_CHECK_CLIP_AXIAL,
  MAIN_CONTROL_COUNT
};

// The curvilinear page: ready to paint (after an import and after its
// "Reset"), painting (after "Paint"), cropped (after "Crop", and after a
// project is opened).
enum CurvilinearPage { CURVILINEAR_READY, CURVILINEAR_PAINTING, CURVILINEAR_CROPPED };

struct MainWindowState {
  // A volume is on screen (its pipeline is built).
  bool volumeLoaded = false;
  // An import has succeeded since the window was last empty (at start, or
  // after its volume was closed): the six volume-side buttons wait for one
  // (opening a project leaves them as they are).
  bool importedSinceEmpty = false;
  // The volume's samples can be thresholded (8- and 16-bit volumes).
  bool noiseThresholdUsable = false;
  CurvilinearPage curvilinear = CURVILINEAR_READY;
  // The maximised view (0 sagittal, 1 coronal, 2 axial, 3 the 3D view), or
  // -1 when none is: the other views' maximise buttons wait for its restore.
  int maximizedView = -1;
  // Gradient shading of the 3D view is on.
  bool shading = false;
};

using MainControlStates = std::array<bool, MAIN_CONTROL_COUNT>;

// What the controls show in a state: enabled, and checked (check items and
// boxes whose value the window keeps; false for every other control).
struct MainControlView {
  MainControlStates enabled{};
  MainControlStates checked{};
};

// Every control's enabled and checked state in `state`; the window applies
// it to its widgets in one place.
MainControlView MainWindow_controlStates(const MainWindowState& state);

// The enabled flag of every control in `state`. Without a volume only the
// file commands, Exit and About work; with one, everything that works on it,
// the curvilinear page by its state and the maximise buttons by the
// maximised view. The tools menu items and the two mode buttons of the tool
// row stay disabled.
MainControlStates MainWindow_enabledControls(const MainWindowState& state);
// The controls the window checks: MAIN_MENU_SHADING.
bool MainWindow_isCheckControl(MainControl control);

// The maximise button of view 0..3 (MAIN_CONTROL_COUNT for others).
MainControl MainWindow_maximizeButton(int view);

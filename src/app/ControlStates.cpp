/*
 * Computes the main window's control states as plain values from a MainWindowState.
 * MainWindow_enabledControls builds the enabled flags in layers: first the controls that work
 * without a volume, then those that need one, then the curvilinear page and maximise buttons by
 * their state. MainWindow_controlStates wraps that and adds the single checked flag.
 */
#include "app/ControlStates.h"

MainControl MainWindow_maximizeButton(int view) {
  switch (view) {
    case 0:
      return MAIN_BUTTON_MAXIMIZE_SAGITTAL;
    case 1:
      return MAIN_BUTTON_MAXIMIZE_CORONAL;
    case 2:
      return MAIN_BUTTON_MAXIMIZE_AXIAL;
    case 3:
      return MAIN_BUTTON_MAXIMIZE_3D;
    default:
      return MAIN_CONTROL_COUNT;
  }
}

MainControlStates MainWindow_enabledControls(const MainWindowState& state) {
  // Value-initialised to all false, so any control not listed below, such as the tools menu items
  // and mode buttons, stays disabled.
  MainControlStates on{};
  for (MainControl c : {MAIN_MENU_OPEN, MAIN_MENU_IMPORT_FILE, MAIN_MENU_IMPORT_DIRECTORY, MAIN_MENU_IMPORT_NIFTI,
                        MAIN_MENU_EXIT, MAIN_MENU_ABOUT, MAIN_BUTTON_OPEN, MAIN_BUTTON_IMPORT})
    on[c] = true;
  // Everything below needs a volume.
  if (!state.volumeLoaded) return on;

  for (MainControl c :
       {MAIN_MENU_SAVE_AS,        MAIN_MENU_SAVE_PICTURE,   MAIN_MENU_SAVE_TURNTABLE, MAIN_MENU_RESET,
        MAIN_MENU_SHADING,        MAIN_MENU_TF_EDITOR,      MAIN_MENU_QT_SHOW,        MAIN_BUTTON_SAVE,
        MAIN_BUTTON_ZOOM_IN,      MAIN_BUTTON_ZOOM_OUT,     MAIN_BUTTON_ERASER,       MAIN_BUTTON_BOX,
        MAIN_BUTTON_TF,           MAIN_BUTTON_QUERY_TOOLS,  MAIN_CHECK_FLIP_PLANE,    MAIN_TOOL_BOOK,
        MAIN_CHECK_ENABLE_ERASER, MAIN_BUTTON_ERASER_RESET, MAIN_SLIDER_BRUSH,        MAIN_TEXT_BRUSH,
        MAIN_TEXT_NOISE,          MAIN_CHECK_DRAW_SAGITTAL, MAIN_CHECK_CLIP_SAGITTAL, MAIN_CHECK_DRAW_CORONAL,
        MAIN_CHECK_CLIP_CORONAL,  MAIN_CHECK_DRAW_AXIAL,    MAIN_CHECK_CLIP_AXIAL})
    on[c] = true;
  on[MAIN_SLIDER_NOISE] = state.noiseThresholdUsable;
  for (MainControl c :
       {MAIN_BUTTON_FRONT, MAIN_BUTTON_BACK, MAIN_BUTTON_RIGHT, MAIN_BUTTON_LEFT, MAIN_BUTTON_BOTTOM, MAIN_BUTTON_TOP})
    on[c] = true;  // an opened project turns to its sides as an import does

  // Each page enables only its own controls; e.g. CURVILINEAR_PAINTING turns on Reset and Crop but
  // leaves the depth label, slider and text off.
  switch (state.curvilinear) {
    case CURVILINEAR_READY:
      on[MAIN_BUTTON_PAINT] = true;
      break;
    case CURVILINEAR_PAINTING:
      on[MAIN_BUTTON_CURV_RESET] = on[MAIN_BUTTON_CROP] = true;
      break;
    case CURVILINEAR_CROPPED:
      on[MAIN_BUTTON_CURV_RESET] = on[MAIN_LABEL_DEPTH] = on[MAIN_SLIDER_DEPTH] = on[MAIN_TEXT_DEPTH] = true;
      break;
  }

  // One view is maximised at a time: its own button restores it.
  const bool anyMaximized = state.maximizedView >= 0 && state.maximizedView <= 3;
  // Example: maximizedView 2 leaves only the axial button on; -1, or any value outside 0..3, turns
  // all four on.
  for (int view = 0; view < 4; ++view)
    on[MainWindow_maximizeButton(view)] = !anyMaximized || view == state.maximizedView;
  return on;
}

bool MainWindow_isCheckControl(MainControl control) { return control == MAIN_MENU_SHADING; }

MainControlView MainWindow_controlStates(const MainWindowState& state) {
  MainControlView view;
  view.enabled = MainWindow_enabledControls(state);
  // Only this entry of checked is set; every other stays false from the struct's initialiser.
  view.checked[MAIN_MENU_SHADING] = state.shading;
  return view;
}

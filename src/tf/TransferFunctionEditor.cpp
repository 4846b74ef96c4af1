/*
 * Holds the window-free rules of transfer-function editing: pixel-to-workspace mapping, node
 * marking and moving, node insertion and removal, and the frame's control logic. Mouse editing
 * always acts on the model's current curve for A or B. The selected flag on a node is the only
 * drag state, and release clears it everywhere. TransferFunctionFrameRules keeps the shown
 * controls plus a saved copy per transfer function and derives the mode and component that applyTo
 * hands to the model.
 */
#include "tf/TransferFunctionEditor.h"

#include <cmath>
#include <cstdio>
#include <iterator>

const char* const kTFInsertErrorText =
    "An error occurred when inserting new Node: \n\nPlease, Insert control point between two Nodes.";
const char* const kTFInsertErrorCaption = "Error inserting Control Points to Transfer Function";
const char* const kTFDeleteErrorText =
    "An error occurred when Removing the Node: \n\nimpossible to eliminate, first o last control point.";
const char* const kTFDeleteErrorCaption = "Error removing Control Points of Trasfer Function";

TFPoint TransferFunction_windowToWorkspace(const TFWorkspace& ws, int viewportWidth, int viewportHeight, int mouseX,
                                           int mouseY) {
  if (viewportWidth <= 0 || viewportHeight <= 0) return {0, 0};
  // Example: visible x from 0 to 4096 in a 512-pixel viewport gives sx = 8, so mouse x 100 maps to
  // workspace x 800.
  const double sx = static_cast<double>(ws.visibleXMax - ws.visibleXMin) / viewportWidth;
  const double sy = static_cast<double>(ws.visibleYMax - ws.visibleYMin) / viewportHeight;
  const double x = ws.visibleXMin + static_cast<double>(mouseX) * sx;
  // Window y grows downward, so it is flipped: with visible y 0..256 over 256 pixels, mouse y 56
  // maps to y 200.
  const double y = ws.visibleYMin + static_cast<double>(viewportHeight - mouseY) * sy;
  return {static_cast<int>(x), static_cast<int>(y)};
}

void TransferFunction_workspaceToWindow(const TFWorkspace& ws, int viewportWidth, int viewportHeight, TFPoint p,
                                        int* mouseX, int* mouseY) {
  if (viewportWidth <= 0 || viewportHeight <= 0) {
    *mouseX = *mouseY = 0;
    return;
  }
  const double sx = static_cast<double>(ws.visibleXMax - ws.visibleXMin) / viewportWidth;
  const double sy = static_cast<double>(ws.visibleYMax - ws.visibleYMin) / viewportHeight;
  *mouseX = static_cast<int>(std::lround((p.x - ws.visibleXMin) / sx));
  *mouseY = viewportHeight - static_cast<int>(std::lround((p.y - ws.visibleYMin) / sy));
}

// --- mouse editing ---------------------------------------------------------------

bool TransferFunctionEditor::press(TFPoint p, bool selectionTF) {
  // Clearing first leaves at most one marked node across all curves.
  release();
  ControlPointList* list = model.currentList(selectionTF);
  if (!list) return false;
  const auto node = model.findNodeAt(*list, p);
  if (node == list->end()) return false;
  node->selected = true;
  return true;
}

bool TransferFunctionEditor::drag(TFPoint p, bool selectionTF) {
  ControlPointList* list = model.currentList(selectionTF);
  if (!list) return false;
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (!it->selected) continue;
    // Only the first marked node moves; the model clamps p before the move.
    model.ClampNodeCoordinate(*list, it, &p);
    model.UpdateNodeCoordinate(it, p);
    return true;
  }
  return false;
}

void TransferFunctionEditor::release() {
  for (bool selection : {false, true})
    for (int c = TF_ALPHA; c <= TF_BLUE; ++c)
      for (_control_point& node : *model.getList(selection, c)) node.selected = false;
}

TFEditResult TransferFunctionEditor::insert(TFPoint p, bool selectionTF) {
  ControlPointList* list = model.currentList(selectionTF);
  if (!list) return TF_EDIT_NONE;
  ControlPointList::iterator back, next;
  // Without a node on each side of p there is nowhere to insert, which is reported as a refusal.
  if (!model.GetBackAndNextIteratorOfPoint(*list, p, &back, &next)) return TF_EDIT_INSERT_REFUSED;
  // The new node goes in before `next`, keeping the list in its order along x.
  return model.AddNewNodeToList(*list, p, next) != list->end() ? TF_EDIT_CHANGED : TF_EDIT_NONE;
}

TFEditResult TransferFunctionEditor::remove(TFPoint p, bool selectionTF) {
  ControlPointList* list = model.currentList(selectionTF);
  if (!list) return TF_EDIT_NONE;
  const auto node = model.findNodeAt(*list, p);
  if (node == list->end()) return TF_EDIT_NONE;
  // The model refuses deletion per the refusal text (first or last node), which is reported so the
  // caller can say why.
  return model.DeleteNodeFromList(*list, node) ? TF_EDIT_CHANGED : TF_EDIT_DELETE_REFUSED;
}

const _control_point* TransferFunctionEditor::activeNode(bool selectionTF) {
  ControlPointList* list = model.currentList(selectionTF);
  if (!list) return nullptr;
  for (const _control_point& node : *list)
    if (node.selected) return &node;
  return nullptr;
}

std::string TransferFunctionEditor::positionTextX(const _control_point& node) const {
  char text[32];
  std::snprintf(text, sizeof text, "%d", node.position.x);
  return text;
}

std::string TransferFunctionEditor::positionTextY(const _control_point& node) const {
  char text[32];
  std::snprintf(text, sizeof text, "%0.2f",
                static_cast<double>(node.position.y) / static_cast<double>(model.workspace().height));
  return text;
}

// --- frame controls --------------------------------------------------------------

int TransferFunction_choiceToRenderMode(int choice) {
  switch (choice) {
    case 0:
      return TF_MODE_GRAY;
    case 1:
      return TF_MODE_COLOR;
    case 2:
      return TF_MODE_FIXED;
    default:
      return -1;
  }
}

void TransferFunctionFrameRules::initialize(const TFControlState& shown) {
  controls = shown;
  const int mode = TransferFunction_choiceToRenderMode(shown.choice);
  // An unknown choice index starts in gray mode.
  colorMapMode = mode < 0 ? TF_MODE_GRAY : mode;
  component = TF_INTENSITY;
  if (colorMapMode == TF_MODE_FIXED) {
    // Under the fixed map an in-range radio is taken as the component as it stands; otherwise
    // intensity stays.
    if (shown.radio >= TF_ALPHA && shown.radio <= TF_BLUE) component = shown.radio;
  } else {
    pickChannel(shown.radio);
  }
  // Both sides start from the same controls, and B is not shown.
  savedA = savedB = controls;
  selectionShown = false;
}

void TransferFunctionFrameRules::chooseColorMap(int choice) {
  const int mode = TransferFunction_choiceToRenderMode(choice);
  if (mode < 0) return;
  controls.choice = choice;
  colorMapMode = mode;
  if (mode == TF_MODE_GRAY) {
    controls.radio = TF_INTENSITY;
    pickChannel(TF_INTENSITY);
  } else if (mode == TF_MODE_COLOR) {
    controls.radio = TF_RED;
    pickChannel(TF_RED);
  }
}

void TransferFunctionFrameRules::pickChannel(int selection) {
  if (selection < TF_ALPHA || selection > TF_BLUE) return;
  switch (colorMapMode) {
    case TF_MODE_COLOR:
      // Colour mode has no intensity curve, so that choice edits alpha.
      component = (selection == TF_INTENSITY) ? TF_ALPHA : selection;
      break;
    case TF_MODE_GRAY:
      // Gray mode has no colour curves, so red, green and blue edit intensity.
      component = (selection >= TF_RED) ? TF_INTENSITY : selection;
      break;
    default:
      // The fixed colour map has no curves to choose between: the channel
      // being edited stays as it was.
      break;
  }
  // The radio is reset to the component actually edited.
  controls.radio = component;
}

void TransferFunctionFrameRules::setShowAll(bool show) { controls.showAll = show; }

void TransferFunctionFrameRules::resetAll() {
  colorMapMode = TF_MODE_GRAY;
  component = TF_INTENSITY;
  // Choice index 0 is gray scale, matching the mode set above.
  controls = {0, TF_INTENSITY, false};
}

void TransferFunctionFrameRules::restore(const TFControlState& saved) {
  // The colour map goes first because it decides how the radio is read after it.
  chooseColorMap(saved.choice);
  if (colorMapMode == TF_MODE_FIXED) {
    // Under the fixed map the radio always shows the component edited.
    if (saved.radio >= TF_ALPHA && saved.radio <= TF_BLUE) component = controls.radio = saved.radio;
  } else {
    pickChannel(saved.radio);
  }
  controls.showAll = saved.showAll;
}

void TransferFunctionFrameRules::switchTransferFunction(bool selection) {
  if (selection == selectionShown) return;
  selectionShown = selection;
  if (selection) {
    // The controls leaving the screen are stored for the side being left before the other side's
    // are restored.
    savedA = controls;
    restore(savedB);
  } else {
    savedB = controls;
    restore(savedA);
  }
}

void TransferFunctionFrameRules::applyTo(TransferFunctionModel& model) const {
  model.SetRenderMode(static_cast<RenderModeTF>(colorMapMode));
  model.SetColorComponent(component);
  model.SetShowAllChannels(controls.showAll);
}

TFControlState TransferFunctionFrameRules::sideControls(bool selection) const {
  // The shown side's controls are live; only the hidden side's saved copy is read.
  if (selection == selectionShown) return controls;
  return selection ? savedB : savedA;
}

void TransferFunctionFrameRules::setSideControls(bool selection, const TFControlState& state) {
  if (selection == selectionShown) {
    restore(state);
  } else {
    // Run the rules on the other side's controls without touching those shown.
    TransferFunctionFrameRules other = *this;
    // Only the copy's controls are kept, so this object's mode and component stay those of the
    // side shown.
    other.restore(state);
    (selection ? savedB : savedA) = other.controls;
  }
}

// The rules of the transfer-function editor that need no window: how a mouse
// position maps into the workspace, what a press, drag, release and the two
// double clicks do to the curves, and how the frame's colour-map choice,
// channel radio box and show/hide box move together (each transfer function
// keeping its own settings). The wx canvas and frame only map widgets and
// events onto these.
#pragma once

#include <string>

#include "tf/TransferFunctionModel.h"

// The workspace point under a mouse position (x right, y down, in pixels) of
// a viewport of the given size that shows the visible workspace ranges
// (an orthographic projection), truncated towards zero. An empty viewport
// maps everything to (0, 0).
TFPoint TransferFunction_windowToWorkspace(const TFWorkspace& ws, int viewportWidth, int viewportHeight, int mouseX,
                                           int mouseY);
// The mouse position nearest to where a workspace point is shown.
void TransferFunction_workspaceToWindow(const TFWorkspace& ws, int viewportWidth, int viewportHeight, TFPoint p,
                                        int* mouseX, int* mouseY);

enum TFEditResult {
  TF_EDIT_NONE = 0,        // nothing hit, nothing changed
  TF_EDIT_CHANGED,         // the curve changed
  TF_EDIT_INSERT_REFUSED,  // a double click outside the inner part of the curve
  TF_EDIT_DELETE_REFUSED   // a double click on the first or last node
};

// The texts of the two refusals, shown in message boxes.
extern const char* const kTFInsertErrorText;
extern const char* const kTFInsertErrorCaption;
extern const char* const kTFDeleteErrorText;
extern const char* const kTFDeleteErrorCaption;

// Mouse editing of the curve being edited: the current component of B when
// the caller says the selection transfer function is in use (`selectionTF`),
// else of A. The node being dragged is the node
// marked `selected` in that curve; a release unmarks every node, so a reset,
// a channel switch or a transfer-function switch in the middle of a drag
// simply ends it.
class TransferFunctionEditor {
 public:
  explicit TransferFunctionEditor(TransferFunctionModel& model) : model(model) {}

  // Marks the first node of the current curve whose handle contains p; true
  // when one was hit.
  bool press(TFPoint p, bool selectionTF);
  // Moves the marked node to p, clamped; false when no node is marked.
  bool drag(TFPoint p, bool selectionTF);
  // Unmarks every node of all ten curves.
  void release();
  // A left double click: a node between the neighbours of p.
  TFEditResult insert(TFPoint p, bool selectionTF);
  // A right double click: removes the first node whose handle contains p.
  TFEditResult remove(TFPoint p, bool selectionTF);

  // The marked node of the current curve, or null.
  const _control_point* activeNode(bool selectionTF);
  // The texts of the two position fields for a node: x with "%d" and y / H
  // with "%0.2f".
  std::string positionTextX(const _control_point& node) const;
  std::string positionTextY(const _control_point& node) const;

 private:
  TransferFunctionModel& model;
};

// What the frame's colour-map choice, channel radio box and show/hide box
// show, as indices and value.
struct TFControlState {
  int choice = 0;  // 0 "Gray scale", 1 "Color", 2 "Hot Iron"
  int radio = 0;   // 0 "Alpha" .. 4 "Blue"
  bool showAll = true;
  bool operator==(const TFControlState& o) const {
    return choice == o.choice && radio == o.radio && showAll == o.showAll;
  }
};

// The render mode a colour-map choice stands for: "Gray scale" gray, "Color"
// colour, "Hot Iron" the fixed map; -1 for any other index.
int TransferFunction_choiceToRenderMode(int choice);

// The frame's control logic. Each operation updates the shown controls and
// the mode, component and show-all values the canvas's model must get
// (applyTo); the transfer functions keep their own control states across a
// switch between A and B.
class TransferFunctionFrameRules {
 public:
  TFControlState controls;          // what the widgets show
  int colorMapMode = TF_MODE_GRAY;  // RenderModeTF of the choice
  int component = TF_INTENSITY;     // ColorComponentTF being edited
  TFControlState savedA, savedB;    // each transfer function's controls
  bool selectionShown = false;      // the controls are those of B

  // A new volume: takes what the widgets show, derives mode and component
  // from it, and saves it as the state of both transfer functions.
  void initialize(const TFControlState& shown);
  // A colour map chosen: "Gray scale" moves the radio to "Intensity",
  // "Color" to "Red", "Hot Iron" leaves it. Other indices change nothing.
  void chooseColorMap(int choice);
  // A radio entry picked. Colour mode: "Alpha" and "Intensity" edit alpha
  // (radio back on "Alpha"), the colours edit themselves. Gray mode: "Alpha"
  // and "Intensity" edit themselves, the colours edit intensity (radio back
  // on "Intensity"). Fixed colour map: the component stays and the radio
  // goes back to it. Other indices change nothing.
  void pickChannel(int selection);
  void setShowAll(bool show);
  // "Reset All": gray scale, intensity, channels hidden.
  void resetAll();
  // The selection check box changed to `selection`: the controls are saved
  // as the state of the transfer function left and those of the other are
  // restored. A switch to the side already shown changes nothing (the query
  // tools set the box without a change, e.g. unchecking it when it is off).
  void switchTransferFunction(bool selection);
  // Hands mode, component and show-all to the model.
  void applyTo(TransferFunctionModel& model) const;
  // The controls of one transfer function (B when `selection`): those shown
  // when it is the one shown, else those saved for it.
  TFControlState sideControls(bool selection) const;
  // Gives one transfer function the controls `state` (indices outside their
  // ranges are ignored as a click would): shown at once when it is the one
  // shown, else kept for the switch to it.
  void setSideControls(bool selection, const TFControlState& state);

 private:
  void restore(const TFControlState& saved);
};

// Transfer functions as plain text files: the curves of every channel and
// the colour map, channel and show/hide settings of one or both transfer
// functions (A, the normal one; B, the selection one). A project keeps both
// beside its volume; the editor saves and loads one as a preset. The points
// are written in the workspace of the volume they were made on (its largest
// value M and curve height H) and scaled into another one when read there,
// so a preset suits any volume after the histogram equalisation.
//
//   NyraTransferFunction 1
//   Workspace 65535 1000
//   Selection 0
//   Side A
//   Controls 0 1 1            (colour-map choice, channel, show all)
//   Curve alpha 2 0 0 65535 1000
//   Curve intensity 3 0 0 30000 200 65535 1000
//   Curve red 2 0 0 65535 1000
//   Curve green 2 0 0 65535 1000
//   Curve blue 2 0 0 65535 1000
//   Side B
//   ...
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tf/TransferFunctionEditor.h"
#include "tf/TransferFunctionModel.h"

constexpr int TransferFunction_kFormatVersion = 1;
constexpr std::size_t TransferFunction_kMaxNodes = 65536;

// One transfer function: its frame controls and five curves (alpha,
// intensity, red, green, blue).
struct TFSideSettings {
  TFControlState controls;
  std::array<std::vector<TFPoint>, 5> curves;
};

struct TFDocument {
  int32_t maxValue = 1;    // M of the workspace the points belong to
  int height = 100;        // H
  bool selection = false;  // the selection transfer function was being edited
  bool hasSide[2] = {false, false};
  TFSideSettings sides[2];  // A, B
};

std::string TransferFunction_write(const TFDocument& document);
// Reads a file written by TransferFunction_write. False, with a message
// and `document` unchanged, for another format or version, a workspace
// outside its ranges, controls outside theirs, or curves that do not start
// at 0, end at M, rise strictly and stay within 0..H.
bool TransferFunction_parse(const std::string& text, TFDocument* document, std::string* error);

// One side of the model (B when `selectionTF`) with the controls given.
TFSideSettings TransferFunction_captureSide(const TransferFunctionModel& model, bool selectionTF,
                                            const TFControlState& controls);
// Both sides of the model and the frame's controls.
TFDocument TransferFunction_capture(const TransferFunctionModel& model, const TransferFunctionFrameRules& rules);
// A curve written in a workspace of M = fromMax and H = fromHeight, in
// workspace `to`: x scaled by M'/M and y by H'/H, rounded; inner nodes that
// would meet a neighbour are left out.
std::vector<TFPoint> TransferFunction_scaleCurve(const std::vector<TFPoint>& points, int32_t fromMax, int fromHeight,
                                                 const TFWorkspace& to);
// Sets the five curves of one side of the model from `side`, scaled from
// the document's workspace. False when a curve could not be set (those
// before it stay set).
bool TransferFunction_applyCurves(TransferFunctionModel& model, bool selectionTF, const TFSideSettings& side,
                                  int32_t fromMax, int fromHeight);

// Built-in transfer functions for MRI heads after the histogram
// equalisation (values spread evenly over 0..M).
enum TFPreset {
  TF_PRESET_GREY_RAMP = 0,      // the default: grey and opacity rising linearly
  TF_PRESET_SKIN = 1,           // an opaque skin surface
  TF_PRESET_BRAIN = 2,          // the brain under a faint scalp
  TF_PRESET_HIGH_CONTRAST = 3,  // steep grey and opacity ramp
  TF_PRESET_COUNT = 4
};
// The name shown for a preset ("Grey ramp (default)", ...), empty for others.
const char* TransferFunction_presetName(int preset);
// A preset in workspace `ws` (M and H of the volume shown).
TFSideSettings TransferFunction_preset(int preset, const TFWorkspace& ws);

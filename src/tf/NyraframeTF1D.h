// The transfer-function editor frame: hosts the editing canvas of the
// current volume and the controls choosing colour map, channel and which of
// the two transfer functions is edited. The control rules live in
// TransferFunctionFrameRules; this class maps widgets onto them.
#pragma once

#include <wx/sizer.h>

#include "gui/FrameLayouts.h"
#include "interaction/ViewBindings.h"
#include "tf/Transfer1D.h"
#include "tf/TransferFunctionEditor.h"
#include "tf/TransferFunctionFile.h"

struct _DCMDataStruct;
class Interactions;

class NyraframeTF1D : public frameTF1D, public TFFrameView {
 public:
  explicit NyraframeTF1D(wxWindow* parent);
  ~NyraframeTF1D() override;

  // A new volume: keeps `interactions` (registering this frame with it),
  // disables the selection check box and saves the shown controls as the
  // state of both transfer functions.
  void InitializeVariables(Interactions* interactions);
  // Builds the canvas of the volume in the canvas panel. `upload` receives
  // the tables for the renderer's two transfer-function textures.
  void GenerateCanvasTF1D(int* attribList, _DCMDataStruct* data, TFUploadHook upload);
  // Forgets the volume's canvas (unregistering it from the interaction
  // state, which must still be alive) and puts the controls back in their
  // start state.
  void CleanEnvironment();
  // Repaints the canvas without erasing.
  void RefreshCanvasTF();
  void EnableTFSwitchingControls(bool enable);
  wxCheckBox* getChkTFSelectionPointer() { return checkTFSelection; }
  // Sets the selection check box and acts on it as a click would: the query
  // tools switch the selection transfer function with the probe and the lens.
  void setTFSelectionChecked(bool checked);

  // TFFrameView
  void refreshCanvasTF() override { RefreshCanvasTF(); }
  void enableTFSwitchingControls(bool enable) override { EnableTFSwitchingControls(enable); }

  // Sets the curves and controls of each transfer function the document
  // holds (scaled to this volume's workspace), shows the controls of the
  // one shown and hands both tables to the renderer. False, with nothing
  // changed, without a canvas or when a curve does not fit.
  bool applyTransferFunctions(const TFDocument& document);
  // Sets the transfer function being edited (A, or B while the selection
  // one is) from `side`, written in a workspace of M = fromMax and H =
  // fromHeight; the other keeps its own.
  bool applyToCurrentSide(const TFSideSettings& side, int32_t fromMax, int fromHeight);

  Transfer1D* getCanvas() const { return transferCanvas; }
  const TransferFunctionFrameRules& rules() const { return controlRules; }
  int getColorMapMode() const { return controlRules.colorMapMode; }

 protected:
  void CloseFrameTF1D(wxCloseEvent& event) override;
  void TF1DLoadFromFile(wxCommandEvent& event) override;
  void TF1DSaveToFile(wxCommandEvent& event) override;
  void TF1DResetCurrent(wxCommandEvent& event) override;
  void TF1DResetAll(wxCommandEvent& event) override;
  void OnChoiceColorMap(wxCommandEvent& event) override;
  void OnRadioBoxChannels(wxCommandEvent& event) override;
  void OnCheckShowHideChannels(wxCommandEvent& event) override;
  void OnCheckTFSelection(wxCommandEvent& event) override;
  void PaintFrame(wxPaintEvent& event);

 private:
  TFControlState shownControls() const;
  // Shows the rules' controls and hands mode, component and show-all to the canvas.
  void applyRules();
  void refreshCanvasThroughInteractions();

  Interactions* interactions = nullptr;
  Transfer1D* transferCanvas = nullptr;
  wxBoxSizer* canvasSizer = nullptr;
  TransferFunctionFrameRules controlRules;
};

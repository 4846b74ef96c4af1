// The transfer-function editor frame: hosts the editing canvas of the
// current volume and the controls choosing colour map, channel and which of
// the two transfer functions is edited.
#pragma once

#include <wx/sizer.h>

#include "gui/FrameLayouts.h"

class NyraframeTF1D : public frameTF1D {
 public:
  explicit NyraframeTF1D(wxWindow* parent);
  ~NyraframeTF1D() override = default;

  // Forgets the volume's canvas and puts the controls back in their start state.
  void CleanEnvironment();
  void EnableTFSwitchingControls(bool enable);
  wxCheckBox* getChkTFSelectionPointer() { return checkTFSelection; }

  int colorMapMode = 1;
  int savedChoiceA = 0, savedRadioA = 0, savedCheckA = 1;
  int savedChoiceB = 0, savedRadioB = 0, savedCheckB = 1;

 protected:
  void CloseFrameTF1D(wxCloseEvent& event) override;
  void PaintFrame(wxPaintEvent& event);

  wxBoxSizer* canvasSizer = nullptr;
};

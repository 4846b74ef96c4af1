#include "tf/NyraframeTF1D.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

NyraframeTF1D::NyraframeTF1D(wxWindow* parent)
    : frameTF1D(parent, wxID_ANY, _("Transfer Function Editor"), wxDefaultPosition, wxSize(705, 270),
                wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {
  Bind(wxEVT_PAINT, &NyraframeTF1D::PaintFrame, this);
}

void NyraframeTF1D::CleanEnvironment() {
  if (canvasSizer) {
    canvasSizer->Clear(true);
    panelCanvas->SetSizer(nullptr);
    canvasSizer = nullptr;
  }
  choiceColorMap->SetSelection(0);
  radioBoxChannels->SetSelection(1);
  checkShowHideChannels->SetValue(true);
  textPosX->Clear();
  textPosY->Clear();
  checkTFSelection->SetValue(false);
}

void NyraframeTF1D::EnableTFSwitchingControls(bool enable) { checkTFSelection->Enable(enable); }

void NyraframeTF1D::CloseFrameTF1D(wxCloseEvent&) { Show(false); }

void NyraframeTF1D::PaintFrame(wxPaintEvent&) {
  wxPaintDC dc(this);
}

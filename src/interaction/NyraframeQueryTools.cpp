#include "interaction/NyraframeQueryTools.h"

#include <wx/dcclient.h>

NyraframeQueryTools::NyraframeQueryTools(wxWindow* parent)
    : frameQueryTools(parent, wxID_ANY, _("Query Tools Enviroment"), wxDefaultPosition, wxSize(640, 380),
                      wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {
  Bind(wxEVT_PAINT, &NyraframeQueryTools::PaintFrameQueryTools, this);
}

void NyraframeQueryTools::CleanEnvironment() {
  cursorOn = probeOn = lensOn = false;
  checkCursor3D->SetValue(false);
  checkProbe->SetValue(false);
  checkLens->SetValue(false);
  sliderProbeRadius->SetValue(40);
  sliderLensRadius->SetValue(40);
  sliderLensZoom->SetValue(0);
  EnableProbe3DDependentControls(false);
  EnableLens3DDependentControls(false);
  checkProbeVisible->SetValue(false);
  checkLensComposition->SetValue(false);
}

void NyraframeQueryTools::EnableLens3DDependentControls(bool enable) {
  sliderLensRadius->Enable(enable);
  sliderLensZoom->Enable(enable);
  checkLensComposition->Enable(enable);
}

void NyraframeQueryTools::EnableProbe3DDependentControls(bool enable) {
  sliderProbeRadius->Enable(enable);
  checkProbeVisible->Enable(enable);
}

void NyraframeQueryTools::CloseQueryTools(wxCloseEvent&) { Show(false); }

void NyraframeQueryTools::PaintFrameQueryTools(wxPaintEvent&) {
  wxPaintDC dc(this);
}

#include "interaction/NyraframeQueryTools.h"

#include <wx/dcclient.h>

#include "interaction/Interactions.h"

NyraframeQueryTools::NyraframeQueryTools(wxWindow* parent)
    : frameQueryTools(parent, wxID_ANY, _("Query Tools Enviroment"), wxDefaultPosition, wxSize(640, 380),
                      wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {
  Bind(wxEVT_PAINT, &NyraframeQueryTools::PaintFrameQueryTools, this);
}

void NyraframeQueryTools::InitializeVariables(Interactions* in) {
  interactions = in;
  if (!interactions) return;
  interactions->setFrameQueryTools(this);
  probeRadiusLabel = std::make_unique<WxLabelView>(labelProbeRadius);
  lensRadiusLabel = std::make_unique<WxLabelView>(labelLensRadius);
  lensZoomLabel = std::make_unique<WxLabelView>(labelLensZoom);
  interactions->SetStaticTextProbeRadius(probeRadiusLabel.get());
  interactions->SetStaticTextLensRadius(lensRadiusLabel.get());
  interactions->SetStaticTextLensZoom(lensZoomLabel.get());
}

void NyraframeQueryTools::CleanEnvironment() {
  interactions = nullptr;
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

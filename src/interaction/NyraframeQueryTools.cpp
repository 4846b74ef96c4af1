#include "interaction/NyraframeQueryTools.h"

#include <wx/dcclient.h>

#include "interaction/Interactions.h"
#include "tf/NyraframeTF1D.h"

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
  // The labels show what the sliders now stand for: diameters and the zoom factor.
  labelProbeRadius->SetLabel(wxString::Format("%0.2f", 2.0 * 40 / 200.0));
  labelLensRadius->SetLabel(wxString::Format("%0.2f", 2.0 * 40 / 200.0));
  labelLensZoom->SetLabel(wxString::Format("%0.2f", 1.0));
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
  if (IsShown()) Update();
}

// --- the three tools -----------------------------------------------------------------
// Switching one tool on first switches the other two off through their own
// handlers, so each leaves the interaction state and the transfer-function
// frame as unchecking it does.

void NyraframeQueryTools::OnCheckCursor3D(wxCommandEvent& event) {
  if (!interactions) return;
  if (probeOn) {
    checkProbe->SetValue(false);
    OnCheckProbeSphere(event);
  }
  if (lensOn) {
    checkLens->SetValue(false);
    OnCheckLens(event);
  }
  const bool checked = checkCursor3D->GetValue();
  cursorOn = checked;
  interactions->setQueryToolType(checked ? QUERY_CURSOR3D : QUERY_NONE);
  interactions->setCursor3D(checked);
  if (frameTF1D) frameTF1D->RefreshCanvasTF();
  interactions->RefreshCanvas(3);
}

void NyraframeQueryTools::OnCheckProbeSphere(wxCommandEvent& event) {
  if (!interactions) return;
  if (cursorOn) {
    checkCursor3D->SetValue(false);
    OnCheckCursor3D(event);
  }
  if (lensOn) {
    checkLens->SetValue(false);
    OnCheckLens(event);
  }
  const bool checked = checkProbe->GetValue();
  probeOn = checked;
  if (checked && frameTF1D) frameTF1D->Show(true);
  interactions->setQueryToolType(checked ? QUERY_PROBE : QUERY_NONE);
  if (frameTF1D) frameTF1D->EnableTFSwitchingControls(checked);
  EnableProbe3DDependentControls(checked);
  interactions->setUseProbe(checked);
  checkProbeVisible->SetValue(checked);
  OnCheckProbeVisible(event);
  // Inside the probe the volume shows through the selection function.
  if (frameTF1D) frameTF1D->setTFSelectionChecked(checked);
  interactions->RefreshCanvas(3);
}

void NyraframeQueryTools::OnCheckLens(wxCommandEvent& event) {
  if (!interactions) return;
  if (cursorOn) {
    checkCursor3D->SetValue(false);
    OnCheckCursor3D(event);
  }
  if (probeOn) {
    checkProbe->SetValue(false);
    OnCheckProbeSphere(event);
  }
  const bool checked = checkLens->GetValue();
  lensOn = checked;
  interactions->setQueryToolType(checked ? QUERY_LENS : QUERY_NONE);
  interactions->setLensMode(checked);
  if (frameTF1D) frameTF1D->EnableTFSwitchingControls(checked);
  EnableLens3DDependentControls(checked);
  // The lens starts with the normal function; while it is on the user may
  // switch to the selection function.
  event.SetInt(0);
  if (frameTF1D) {
    frameTF1D->getChkTFSelectionPointer()->Enable(checked);
    frameTF1D->setTFSelectionChecked(false);
  }
  interactions->RefreshCanvas(3);
}

// --- sizes and switches ----------------------------------------------------------------

void NyraframeQueryTools::OnScrollSliderProbeRadio(wxScrollEvent&) {
  if (!interactions) return;
  interactions->setProbeRadius(static_cast<float>(sliderProbeRadius->GetValue() / 200.0));
  interactions->RefreshCanvas(3);
}

void NyraframeQueryTools::OnScrollSliderLensRadio(wxScrollEvent&) {
  if (!interactions) return;
  interactions->setLensRadius(static_cast<float>(sliderLensRadius->GetValue() / 200.0));
  // The lens and the probe's outline show in the 3D view only.
  interactions->Refresh3D();
}

void NyraframeQueryTools::OnScrollSliderLensZoom(wxScrollEvent&) {
  if (!interactions) return;
  interactions->setLensFocalZoom(static_cast<float>(sliderLensZoom->GetValue() / 10.0));
  // The lens and the probe's outline show in the 3D view only.
  interactions->Refresh3D();
}

void NyraframeQueryTools::OnCheckProbeVisible(wxCommandEvent&) {
  if (!interactions) return;
  interactions->setSelectionGeometryVisible(checkProbeVisible->GetValue());
  // The lens and the probe's outline show in the 3D view only.
  interactions->Refresh3D();
}

void NyraframeQueryTools::OnCheckLensComposition(wxCommandEvent&) {
  if (!interactions) return;
  interactions->setLensComposition(checkLensComposition->GetValue());
  // The lens and the probe's outline show in the 3D view only.
  interactions->Refresh3D();
}

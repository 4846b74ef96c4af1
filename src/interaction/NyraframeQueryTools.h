// The query-tools frame: switches the 3D cursor, the probe and the lens on
// and off (at most one at a time) and sets their sizes. The probe and the
// lens also switch the transfer-function frame's selection function.
#pragma once

#include <memory>

#include "gui/FrameLayouts.h"
#include "gui/WxViewBindings.h"
#include "interaction/ViewBindings.h"

class Interactions;
class NyraframeTF1D;

class NyraframeQueryTools : public frameQueryTools, public QueryToolsFrameView {
 public:
  explicit NyraframeQueryTools(wxWindow* parent);
  ~NyraframeQueryTools() override = default;

  // The transfer-function frame the probe and the lens work with (it lives
  // as long as this frame; may be null).
  void setFrameTF1D(NyraframeTF1D* frame) { frameTF1D = frame; }
  NyraframeTF1D* getFrameTF1D() const { return frameTF1D; }

  // Links the frame to the interaction state of a new volume.
  void InitializeVariables(Interactions* interactions);
  void CleanEnvironment();
  void EnableLens3DDependentControls(bool enable);
  void EnableProbe3DDependentControls(bool enable);

  bool cursorOn = false;
  bool probeOn = false;
  bool lensOn = false;
  Interactions* interactions = nullptr;

 protected:
  void CloseQueryTools(wxCloseEvent& event) override;
  void OnCheckCursor3D(wxCommandEvent& event) override;
  void OnCheckProbeSphere(wxCommandEvent& event) override;
  void OnScrollSliderProbeRadio(wxScrollEvent& event) override;
  void OnCheckProbeVisible(wxCommandEvent& event) override;
  void OnCheckLens(wxCommandEvent& event) override;
  void OnScrollSliderLensRadio(wxScrollEvent& event) override;
  void OnScrollSliderLensZoom(wxScrollEvent& event) override;
  void OnCheckLensComposition(wxCommandEvent& event) override;
  void PaintFrameQueryTools(wxPaintEvent& event);

  std::unique_ptr<WxLabelView> probeRadiusLabel, lensRadiusLabel, lensZoomLabel;
  NyraframeTF1D* frameTF1D = nullptr;
};

// The query-tools frame: switches the 3D cursor, the probe and the lens on
// and off (at most one at a time) and sets their sizes.
#pragma once

#include <memory>

#include "gui/FrameLayouts.h"
#include "gui/WxViewBindings.h"
#include "interaction/ViewBindings.h"

class Interactions;

class NyraframeQueryTools : public frameQueryTools, public QueryToolsFrameView {
 public:
  explicit NyraframeQueryTools(wxWindow* parent);
  ~NyraframeQueryTools() override = default;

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
  void PaintFrameQueryTools(wxPaintEvent& event);

  std::unique_ptr<WxLabelView> probeRadiusLabel, lensRadiusLabel, lensZoomLabel;
};

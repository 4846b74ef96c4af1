// The query-tools frame: switches the 3D cursor, the probe and the lens on
// and off (at most one at a time) and sets their sizes.
#pragma once

#include "gui/FrameLayouts.h"

class NyraframeQueryTools : public frameQueryTools {
 public:
  explicit NyraframeQueryTools(wxWindow* parent);
  ~NyraframeQueryTools() override = default;

  void CleanEnvironment();
  void EnableLens3DDependentControls(bool enable);
  void EnableProbe3DDependentControls(bool enable);

  bool cursorOn = false;
  bool probeOn = false;
  bool lensOn = false;

 protected:
  void CloseQueryTools(wxCloseEvent& event) override;
  void PaintFrameQueryTools(wxPaintEvent& event);
};

// The options of "Save picture..." and "Save turntable...": which view (the
// picture only; a turntable is of the 3D view), the size as a multiple of
// the view's size on screen, and the number of frames of a turntable. The
// file name is asked for afterwards with the usual file dialog.
#pragma once

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/spinctrl.h>

struct PictureChoice {
  bool chosen = false;
  int view = 3;     // canvas kind: 0 sagittal, 1 coronal, 2 axial, 3 the 3D view
  int scale = 1;    // 1, 2 or 4 times the view's size
  int frames = 36;  // frames of a turntable (a full turn)
  wxString path;    // the PNG file (a turntable numbers its frames after it)
};

class PictureDialog : public wxDialog {
 public:
  // `viewSize` is the size of the 3D view on screen, shown with each scale.
  PictureDialog(wxWindow* parent, bool turntable, const wxSize& viewSize);
  // The choices made (path left empty).
  PictureChoice choice() const;
  wxChoice* viewChoice() const { return view_; }
  wxChoice* scaleChoice() const { return scale_; }
  wxSpinCtrl* framesControl() const { return frames_; }

 private:
  wxChoice* view_ = nullptr;
  wxChoice* scale_ = nullptr;
  wxSpinCtrl* frames_ = nullptr;
};

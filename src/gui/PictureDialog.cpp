/*
 * Builds the options dialog for saving a picture or a turntable, then reads it back as a
 * PictureChoice. The constructor fills a two-column grid with up to three controls. The view
 * choice appears for a picture only, the scale choice always, and the frame count for a turntable
 * only. choice() maps the selections through kScales and kViews. For a control that was not built,
 * it uses the 3D view, scale 1 and 36 frames. The file path is left for the caller to fill.
 */
#include "gui/PictureDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
const int kScales[3] = {1, 2, 4};
// Canvas kinds in the order of the view choice.
const int kViews[4] = {3, 2, 0, 1};
}  // namespace

PictureDialog::PictureDialog(wxWindow* parent, bool turntable, const wxSize& viewSize)
    : wxDialog(parent, wxID_ANY, turntable ? _("Save turntable") : _("Save picture")) {
  // Two columns of label and control, with 8 px between rows and 12 px between columns.
  auto* grid = new wxFlexGridSizer(2, 8, 12);
  if (!turntable) {
    grid->Add(new wxStaticText(this, wxID_ANY, _("View:")), 0, wxALIGN_CENTER_VERTICAL);
    view_ = new wxChoice(this, wxID_ANY);
    for (const wxString& name : {_("3D view"), _("Axial"), _("Sagittal"), _("Coronal")}) view_->Append(name);
    view_->SetSelection(0);
    grid->Add(view_, 1, wxEXPAND);
  }
  grid->Add(new wxStaticText(this, wxID_ANY, _("Size:")), 0, wxALIGN_CENTER_VERTICAL);
  scale_ = new wxChoice(this, wxID_ANY);
  // Each entry shows the resulting pixel size; for example, scale 2 of an 800 x 600 view is listed
  // as 1600 x 1200.
  for (int s : kScales)
    scale_->Append(
        s == 1 ? wxString::Format(_("As on screen (%d x %d pixels for the 3D view)"), viewSize.x, viewSize.y)
               : wxString::Format(_("%d times (%d x %d pixels for the 3D view)"), s, viewSize.x * s, viewSize.y * s));
  scale_->SetSelection(0);
  grid->Add(scale_, 1, wxEXPAND);
  if (turntable) {
    grid->Add(new wxStaticText(this, wxID_ANY, _("Frames in a full turn:")), 0, wxALIGN_CENTER_VERTICAL);
    // The spin range is 2 to 360 frames and starts at 36, the same count choice() falls back to.
    frames_ =
        new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 2, 360, 36);
    grid->Add(frames_, 1, wxEXPAND);
  }
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(grid, 0, wxALL | wxEXPAND, 12);
  if (turntable)
    column->Add(new wxStaticText(this, wxID_ANY,
                                 _("The 3D view turns about its vertical axis; each frame is saved as a PNG file\n"
                                   "numbered after the name you choose next (head.png: head-001.png, ...).")),
                0, wxLEFT | wxRIGHT, 12);
  column->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 12);
  SetSizerAndFit(column);
  CentreOnParent();
}

PictureChoice PictureDialog::choice() const {
  PictureChoice c;
  c.chosen = true;
  // view_ is null for a turntable, which always uses the 3D view (kind 3); otherwise kViews maps
  // the row to the canvas kind, so row 1 (Axial) gives 2.
  c.view = view_ && view_->GetSelection() >= 0 ? kViews[view_->GetSelection()] : 3;
  c.scale = scale_->GetSelection() >= 0 ? kScales[scale_->GetSelection()] : 1;
  c.frames = frames_ ? frames_->GetValue() : 36;
  return c;
}

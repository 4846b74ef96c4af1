/*
 * Builds two dialogs. DialogGauge holds one horizontal gauge of fixed size, ranging 0..100,
 * centred on its parent. DialogMeasurements holds a read-only table with no rows or columns yet,
 * which stretches with the dialog and is never smaller than 600 by 400.
 */
#include "gui/Dialogs.h"

#include <wx/sizer.h>

DialogGauge::DialogGauge(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size,
                         long style)
    : wxDialog(parent, id, title, pos, size, style) {
  auto* sizer = new wxFlexGridSizer(2, 1, 0, 0);
  sizer->SetFlexibleDirection(wxBOTH);
  // The range is 100, so the gauge takes a percentage.
  gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                      wxGA_HORIZONTAL | wxGA_SMOOTH | wxFULL_REPAINT_ON_RESIZE);
  gauge->SetMinSize(wxSize(300, 30));
  // The same minimum and maximum size keep the gauge 300 by 30 whatever the dialog's size.
  gauge->SetMaxSize(wxSize(300, 30));
  sizer->Add(gauge, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
  SetSizer(sizer);
  Layout();
  Centre(wxBOTH);
}

DialogMeasurements::DialogMeasurements(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  SetMinSize(wxSize(600, 400));
  // The table fills the dialog, however it is sized.
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  grid = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
  // The grid starts empty, so the AutoSize calls that follow have nothing to size until rows and
  // columns are added.
  grid->CreateGrid(0, 0);
  grid->EnableEditing(false);
  grid->EnableGridLines(true);
  grid->EnableDragGridSize(true);
  grid->SetMargins(0, 0);
  grid->AutoSizeColumns();
  grid->EnableDragColMove(false);
  grid->EnableDragColSize(true);
  grid->SetColLabelSize(30);
  grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
  grid->AutoSizeRows();
  grid->EnableDragRowSize(true);
  grid->SetRowLabelSize(80);
  grid->SetRowLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
  grid->SetLabelFont(wxFont(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Sans"));
  grid->SetDefaultCellAlignment(wxALIGN_LEFT, wxALIGN_TOP);
  sizer->Add(grid, 1, wxEXPAND | wxALL, 5);
  SetSizer(sizer);
  Layout();
  // Fit shrinks the dialog to the sizer's needs, but the minimum set above keeps it at least 600
  // by 400.
  sizer->Fit(this);
  Centre(wxBOTH);
}

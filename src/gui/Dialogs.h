// The progress dialog of the crop and the measurements table dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/grid.h>

class DialogGauge : public wxDialog {
 public:
  DialogGauge(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long style);
  wxGauge* gauge = nullptr;
};

class DialogMeasurements : public wxDialog {
 public:
  DialogMeasurements(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size,
                     long style);
  wxGrid* grid = nullptr;
};

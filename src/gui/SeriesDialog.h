// The choice among the series of a DICOM folder: one row per series
// (patient, study date, series number and description, modality, rows x
// columns x slices, orientation); series that cannot form a volume are
// shown greyed with the reason and cannot be chosen.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <vector>

#include "data/Import.h"

class SeriesDialog : public wxDialog {
 public:
  SeriesDialog(wxWindow* parent, const wxString& folder, const std::vector<DicomSeries>& series);
  // The series chosen (index into the list given), -1 when none.
  int chosen() const;
  wxListCtrl* list() const { return list_; }
  wxButton* okButton() const { return ok_; }
  // Selects row `index` as a click would.
  void select(int index);

 private:
  void onSelected(wxListEvent& event);
  void onActivated(wxListEvent& event);
  void updateButton();

  std::vector<DicomSeries> series_;
  wxListCtrl* list_ = nullptr;
  wxButton* ok_ = nullptr;
};

/*
 * Lists the DICOM series of one folder, one report row per series in the given order, and lets the
 * user pick one to import. Rows of unusable series are greyed and carry their problem text. The OK
 * button follows the selection: each selection change calls updateButton, which enables OK only
 * when chosen() finds a selected row whose series is usable. Activating a usable row closes the
 * dialog with OK. The dialog keeps its own copy of the series, so row numbers keep indexing it.
 */
#include "gui/SeriesDialog.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// Empty fields show as `none` ("-" by default) rather than as a blank cell; other text is read as
// UTF-8.
wxString text(const std::string& s, const wxString& none = "-") { return s.empty() ? none : wxString::FromUTF8(s); }

}  // namespace

SeriesDialog::SeriesDialog(wxWindow* parent, const wxString& folder, const std::vector<DicomSeries>& series)
    : wxDialog(parent, wxID_ANY, _("Choose a DICOM series"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      series_(series) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(
      new wxStaticText(this, wxID_ANY,
                       wxString::Format(_("The folder %s holds several series.\nChoose the one to import:"), folder)),
      0, wxALL, 10);
  list_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(1180, 220),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  const wxString headings[] = {_("Patient"),     _("Study date"), _("Series"),
                               _("Description"), _("Modality"),   _("Rows x columns x slices"),
                               _("Orientation"), _("Note")};
  for (int c = 0; c < 8; ++c) list_->AppendColumn(headings[c]);
  const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  for (std::size_t i = 0; i < series_.size(); ++i) {
    const DicomSeries& s = series_[i];
    // Rows are inserted at index i, so each row number equals an index into series_, which
    // chosen() and onActivated rely on.
    const long row = list_->InsertItem(static_cast<long>(i), text(s.patientName));
    list_->SetItem(row, 1, text(s.studyDate));
    list_->SetItem(row, 2, text(s.seriesNumber));
    list_->SetItem(row, 3, text(s.description));
    list_->SetItem(row, 4, text(s.modality));
    list_->SetItem(row, 5, wxString::Format("%d x %d x %d", s.rows, s.columns, s.slices));
    list_->SetItem(row, 6, text(s.orientation));
    list_->SetItem(row, 7, s.usable ? wxString() : _("Cannot be imported: ") + wxString::FromUTF8(s.problem));
    if (!s.usable) list_->SetItemTextColour(row, grey);
  }
  // The note column gets a fixed 520 px for the long problem text; the others fit the wider of
  // heading and content.
  for (int c = 0; c < 8; ++c) list_->SetColumnWidth(c, c == 7 ? 520 : wxLIST_AUTOSIZE_USEHEADER);
  top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
  wxStdDialogButtonSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL);
  // The OK button is found only after the standard sizer has created it; if the lookup fails, ok_
  // stays null and updateButton does nothing.
  ok_ = dynamic_cast<wxButton*>(FindWindow(wxID_OK));
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  CentreOnParent();

  list_->Bind(wxEVT_LIST_ITEM_SELECTED, &SeriesDialog::onSelected, this);
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, &SeriesDialog::onSelected, this);
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &SeriesDialog::onActivated, this);
  // The first series that can be imported is proposed.
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (series_[i].usable) {
      select(static_cast<int>(i));
      break;
    }
  }
  // This runs even when no series is usable, so OK starts disabled in that case.
  updateButton();
}

int SeriesDialog::chosen() const {
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  // A selected but greyed row counts as no choice: unusable rows can be highlighted but never
  // returned.
  if (row < 0 || row >= static_cast<long>(series_.size()) || !series_[row].usable) return -1;
  return static_cast<int>(row);
}

void SeriesDialog::select(int index) {
  list_->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list_->EnsureVisible(index);
  updateButton();
}

void SeriesDialog::onSelected(wxListEvent& event) {
  updateButton();
  // Skip lets the list control's own handling of the event continue.
  event.Skip();
}

void SeriesDialog::onActivated(wxListEvent& event) {
  // Activating (double click or Enter) an unusable or out-of-range row does nothing, and the
  // dialog stays open.
  if (event.GetIndex() >= 0 && event.GetIndex() < static_cast<long>(series_.size()) && series_[event.GetIndex()].usable)
    EndModal(wxID_OK);
}

void SeriesDialog::updateButton() {
  if (ok_) ok_->Enable(chosen() >= 0);
}

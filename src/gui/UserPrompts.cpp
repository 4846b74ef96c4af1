/*
 * Implements the prompt interface with real wx dialogs and holds the process-wide instance.
 * DialogPrompts forwards each request to a modal dialog and turns Cancel into an unchosen
 * FileChoice or -1. current() keeps the installed instance in a function-local static that is
 * created on first use; get() and set() read and replace it. choosePicture chains the options
 * dialog and a save-file dialog through the virtual chooseFile. A replacement that answers
 * chooseFile therefore also answers the file step.
 */
#include "gui/UserPrompts.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "gui/SeriesDialog.h"

namespace {

class DialogPrompts : public UserPrompts {
 public:
  int message(const wxString& text, const wxString& caption, long style) override {
    // The box is given no parent window, as the interface promises.
    return wxMessageBox(text, caption, style, nullptr);
  }
  FileChoice chooseFile(wxWindow* parent, const wxString& msg, const wxString& wildcard, long style) override {
    FileChoice choice;
    wxFileDialog dialog(parent, msg, wxEmptyString, wxEmptyString, wildcard, style);
    if (dialog.ShowModal() == wxID_OK) {
      choice.chosen = true;
      choice.path = dialog.GetPath();
      choice.directory = dialog.GetDirectory();
    }
    return choice;
  }
  FileChoice chooseDirectory(wxWindow* parent, const wxString& msg, long style) override {
    FileChoice choice;
    wxDirDialog dialog(parent, msg, wxEmptyString, style);
    if (dialog.ShowModal() == wxID_OK) {
      choice.chosen = true;
      choice.path = dialog.GetPath();
      choice.directory = dialog.GetPath();
      // The process working directory changes to the chosen folder only when the caller asked for
      // it with wxDD_CHANGE_DIR.
      if (style & wxDD_CHANGE_DIR) wxSetWorkingDirectory(choice.path);
    }
    return choice;
  }
  void about(const wxAboutDialogInfo& info, wxWindow* parent) override { wxAboutBox(info, parent); }
  int chooseSeries(wxWindow* parent, const wxString& folder, const std::vector<DicomSeries>& series) override {
    SeriesDialog dialog(parent, folder, series);
    // Cancel gives -1; OK gives chosen(), which is also -1 when no usable row is selected.
    return dialog.ShowModal() == wxID_OK ? dialog.chosen() : -1;
  }
};

std::unique_ptr<UserPrompts>& current() {
  static std::unique_ptr<UserPrompts> prompts = std::make_unique<DialogPrompts>();
  return prompts;
}

}  // namespace

PictureChoice UserPrompts::choosePicture(wxWindow* parent, bool turntable, const wxSize& viewSize) {
  PictureDialog dialog(parent, turntable, viewSize);
  if (dialog.ShowModal() != wxID_OK) return PictureChoice();
  PictureChoice c = dialog.choice();
  const FileChoice file =
      chooseFile(parent, turntable ? _("Save turntable frames as (*.png)") : _("Save picture as (*.png)"),
                 "PNG pictures (*.png)|*.png", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (!file.chosen) return PictureChoice();
  c.path = file.path;
  // The check ignores case, so "a.PNG" is kept as it is while "a" becomes "a.png".
  if (!c.path.Lower().EndsWith(".png")) c.path += ".png";
  return c;
}

UserPrompts& UserPrompts::get() { return *current(); }

void UserPrompts::set(std::unique_ptr<UserPrompts> prompts) {
  // A null argument reinstalls a fresh DialogPrompts, so get() always has an instance to return.
  current() = prompts ? std::move(prompts) : std::make_unique<DialogPrompts>();
}

// The one seam between the program and its modal dialogs: message boxes,
// file and directory choice, the choice of a DICOM series, and the About
// box. The program asks the current UserPrompts; tests install their own to
// answer without a person.
#pragma once

#include <wx/aboutdlg.h>
#include <wx/string.h>
#include <wx/window.h>
#include <memory>
#include <vector>

#include "data/Import.h"
#include "gui/PictureDialog.h"

struct FileChoice {
  bool chosen = false;
  wxString path;       // full path of the chosen file or directory
  wxString directory;  // directory of the chosen file (the path itself for a directory)
};

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  // A modal message box without a parent window; returns wxOK, wxCANCEL, wxYES or wxNO.
  virtual int message(const wxString& text, const wxString& caption, long style) = 0;
  virtual FileChoice chooseFile(wxWindow* parent, const wxString& message, const wxString& wildcard, long style) = 0;
  virtual FileChoice chooseDirectory(wxWindow* parent, const wxString& message, long style) = 0;
  virtual void about(const wxAboutDialogInfo& info, wxWindow* parent) = 0;
  // The series of a folder that holds several: the index of the one the
  // user chose (always one that can be imported), -1 when cancelled.
  virtual int chooseSeries(wxWindow* parent, const wxString& folder, const std::vector<DicomSeries>& series) = 0;
  // The options of a picture or a turntable (PictureDialog), then its PNG
  // file through chooseFile; not chosen when either is cancelled.
  virtual PictureChoice choosePicture(wxWindow* parent, bool turntable, const wxSize& viewSize);

  // The prompts in use (the real dialogs unless a test replaced them).
  static UserPrompts& get();
  // Installs replacement prompts; null restores the real dialogs.
  static void set(std::unique_ptr<UserPrompts> prompts);
};

#pragma once
#include <wx/wx.h>

class NyraMainWindows;

class MyApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;
};

// The program's one optional argument, given at start-up: a DICOM file or
// directory is imported, a project header (.dat) opened, through the same
// commands as the menu. Relative paths are taken from the current
// directory. False when the input was refused (the window stays empty).
bool MyApp_openStartupArgument(NyraMainWindows* frame, const wxString& argument);

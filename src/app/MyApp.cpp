#include "app/MyApp.h"

#include <GL/freeglut.h>
#include <wx/filename.h>

#include <string>
#include <vector>

#include "app/NyraMainWindows.h"
#include "interaction/NyraframeQueryTools.h"
#include "tf/NyraframeTF1D.h"

bool MyApp::OnInit() {
  auto* tfFrame = new NyraframeTF1D(nullptr);
  tfFrame->Show(false);
  auto* qtFrame = new NyraframeQueryTools(nullptr);
  qtFrame->Show(false);
  auto* frame = new NyraMainWindows(nullptr, tfFrame, qtFrame);

  // freeglut is used only for bitmap text in the views.
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(argv[i].ToStdString());
  std::vector<char*> pointers;
  for (auto& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  int count = argc;
  glutInit(&count, pointers.data());

  frame->Show(true);
  SetTopWindow(frame);

  if (argc > 1) MyApp_openStartupArgument(frame, argv[1]);
  return true;
}

int MyApp::OnExit() { return 0; }

bool MyApp_openStartupArgument(NyraMainWindows* frame, const wxString& argument) {
  // A DICOM file or directory to import, or a project header (.dat) to
  // open, as the matching command would.
  const wxFileName source(argument);
  const wxString path = source.GetAbsolutePath();
  const wxString directory = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
  bool opened = false;
  if (wxDirExists(path))
    opened = frame->importDICOMDirectoryCommand(path.utf8_string());
  else if (path.Lower().EndsWith(".dat"))
    opened = frame->openProjectCommand(path.utf8_string(), directory.utf8_string());
  else
    opened = frame->importDICOMFileCommand(path.utf8_string(), directory.utf8_string());
  frame->refreshViews();
  return opened;
}

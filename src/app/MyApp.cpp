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

  // One optional argument: a DICOM file or directory to import at start, or
  // a project header (.dat) to open, as the matching command would.
  if (argc > 1) {
    const wxFileName source(argv[1]);
    const wxString path = source.GetAbsolutePath();
    if (wxDirExists(path))
      frame->importDICOMDirectoryCommand(path.utf8_string());
    else if (path.Lower().EndsWith(".dat"))
      frame->openProjectCommand(path.utf8_string(), source.GetPath().utf8_string());
    else
      frame->importDICOMFileCommand(path.utf8_string(), source.GetPath(wxPATH_GET_VOLUME).utf8_string());
    frame->refreshViews();
  }
  return true;
}

int MyApp::OnExit() { return 0; }

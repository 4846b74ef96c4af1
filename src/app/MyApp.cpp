#include "app/MyApp.h"

#include <GL/freeglut.h>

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
  // a project header (.dat) to open.
  if (argc > 1) frame->openStartupArgument(argv[1]);
  return true;
}

int MyApp::OnExit() { return 0; }

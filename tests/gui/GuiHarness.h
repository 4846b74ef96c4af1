// Helpers of the GUI tests: the toolkit is started once for the test program;
// each test builds real windows, pumps their events and reads them back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/wx.h>

#include "DicomFixture.h"
#include "PhantomSeries.h"
#include "RenderReference.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "gui/UserPrompts.h"

class NyraframeTF1D;
class NyraframeQueryTools;
class wxGLVolumeRender;

namespace gui {

// The main window with the members of its layout in reach of the tests: the
// controls that have no identifier of their own are found through them.
class InspectedMainWindows : public NyraMainWindows {
 public:
  using MainWindows::buttonArcBall;
  using MainWindows::buttonCurvRef;
  using MainWindows::buttonMeasure;
  using MainWindows::helpCurvilinear;
  using MainWindows::helpEraser;
  using MainWindows::helpMeasurement;
  using MainWindows::labelBrushSize;
  using MainWindows::labelBrushUnit;
  using MainWindows::labelDataValue;
  using MainWindows::labelDepth;
  using MainWindows::labelDepthUnit;
  using MainWindows::labelInformation;
  using MainWindows::labelNoise;
  using MainWindows::labelPos3D;
  using MainWindows::menuItemAbout;
  using MainWindows::menuItemQTShow;
  using MainWindows::menuItemTFEditor;
  using MainWindows::pageCurvilinear;
  using MainWindows::pageEraser;
  using MainWindows::pageMeasurement;
  using MainWindows::scrollAxial;
  using MainWindows::scrollCoronal;
  using MainWindows::scrollSagittal;
  using MainWindows::sliderBrush;
  using MainWindows::statusBar;
  using MainWindows::textBrush;
  using MainWindows::textSliceAxial;
  using MainWindows::textSliceCoronal;
  using MainWindows::textSliceSagittal;
  using MainWindows::toolBook;
  using NyraMainWindows::closeVolume;
  using NyraMainWindows::NyraMainWindows;
};

// A fixture with the program's windows as the application builds them: the
// two tool frames (hidden) and the main window, shown by openWindows() and
// destroyed after each test.
class ProgramWindowsTest : public ::testing::Test {
 protected:
  void openWindows();
  // Imports a DICOM directory through the main window's command (prompts
  // answered by the test seam) and lets the four views draw; false when the
  // import was refused.
  bool importSeries(const std::string& dir);
  // A click as the user's reaches the program: a menu item's (identifiers
  // below 1008) reaches the frame, a button's its own window; the events it
  // causes are pumped for clickSettleMs.
  void click(int id);
  void TearDown() override;

  NyraframeTF1D* tf = nullptr;
  NyraframeQueryTools* qt = nullptr;
  InspectedMainWindows* main = nullptr;
  int clickSettleMs = 50;
};

// Runs pending events until nothing is left (and at least `ms` milliseconds).
void pump(int ms = 50);
// The buttons and keys held while a mouse event happens.
struct Held {
  bool left = false, middle = false, right = false, control = false;
};
// Delivers a mouse event of `type` at (x, y) to `target` as the toolkit
// does (wheel rotations in notches of 120).
void mouse(wxWindow* target, wxEventType type, int x, int y, Held held = {}, int wheel = 0);
// What a view canvas draws, read back (a failed read fails the test and
// gives an empty picture).
ref::Picture draw(wxGLVolumeRender* canvas);
// Saves what the window shows as PNG under the test output directory; returns the path.
std::string screenshot(wxWindow* window, const std::string& name);

// Three nested blocks of 24 x 20 x 16 voxels of 1 mm, 12 bits stored,
// written as a DICOM series of axial slices under the scratch directory
// `name`: a dark box (200), in it a shell (1000) over voxels 3..20 x 3..16 x
// 3..12, in that a bright cube (3000) over voxels 6..17 x 5..14 x 4..11.
// Returns the series directory, empty when it could not be written.
std::string writeBoxPhantom(const std::string& name);

// Position of a shown top-level window among the screen's top-level windows,
// higher is nearer the viewer; -1 when it cannot be told.
int stackingPosition(wxWindow* window);
// The distinct voxel values of a 16-bit record, ascending.
std::vector<int> distinctValues(const _DCMDataStruct& record);

// Prompts that answer from a script and remember what was asked.
class ScriptedPrompts : public UserPrompts {
 public:
  struct Message {
    wxString text, caption;
    long style;
  };
  std::vector<Message> messages;
  std::vector<wxString> fileRequests;
  int messageAnswer = wxOK;
  FileChoice nextFile;
  FileChoice nextDirectory;
  int aboutShown = 0;
  wxString aboutVersion;
  // The series lists shown, and the index answered (-1: cancel).
  std::vector<std::vector<DicomSeries>> seriesRequests;
  int seriesAnswer = -1;

  int message(const wxString& text, const wxString& caption, long style) override {
    messages.push_back({text, caption, style});
    return messageAnswer;
  }
  FileChoice chooseFile(wxWindow*, const wxString& msg, const wxString&, long) override {
    fileRequests.push_back(msg);
    return nextFile;
  }
  FileChoice chooseDirectory(wxWindow*, const wxString& msg, long) override {
    fileRequests.push_back(msg);
    return nextDirectory;
  }
  void about(const wxAboutDialogInfo& info, wxWindow*) override {
    ++aboutShown;
    aboutVersion = info.GetVersion();
  }
  int chooseSeries(wxWindow*, const wxString&, const std::vector<DicomSeries>& series) override {
    seriesRequests.push_back(series);
    return seriesAnswer;
  }
  // The picture options answered, and how often they were asked for.
  PictureChoice nextPicture;
  int pictureRequests = 0;
  PictureChoice choosePicture(wxWindow*, bool, const wxSize&) override {
    ++pictureRequests;
    return nextPicture;
  }
};

// Installs ScriptedPrompts for the lifetime of the object.
class PromptScope {
 public:
  PromptScope();
  ~PromptScope();
  ScriptedPrompts& prompts() { return *prompts_; }

 private:
  ScriptedPrompts* prompts_;
};

}  // namespace gui

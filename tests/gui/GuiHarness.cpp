#include "GuiHarness.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/image.h>

#include "DicomFixture.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "interaction/NyraframeQueryTools.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"

// Last: Xlib defines macros that clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace gui {

void ProgramWindowsTest::openWindows() {
  tf = new NyraframeTF1D(nullptr);
  qt = new NyraframeQueryTools(nullptr);
  main = new InspectedMainWindows(nullptr, tf, qt);
  main->Show(true);
  pump(100);
}

bool ProgramWindowsTest::importSeries(const std::string& dir) {
  bool imported = false;
  {
    PromptScope scope;
    imported = main->importDICOMDirectoryCommand(dir);
  }
  if (!imported) return false;
  main->refreshViews();
  pump(300);
  return true;
}

void ProgramWindowsTest::click(int id) {
  wxWindow* target = id >= 1008 ? wxWindow::FindWindowById(id, main) : main;
  ASSERT_NE(target, nullptr) << "no control " << id;
  wxCommandEvent event(id >= 1008 ? wxEVT_BUTTON : wxEVT_MENU, id);
  event.SetEventObject(target);
  target->GetEventHandler()->ProcessEvent(event);
  pump(clickSettleMs);
}

void ProgramWindowsTest::TearDown() {
  if (main) main->Destroy();
  if (tf) tf->Destroy();
  if (qt) qt->Destroy();
  pump(50);
}

ref::Picture draw(wxGLVolumeRender* canvas) {
  ref::Picture p;
  EXPECT_TRUE(canvas && canvas->renderAndRead(&p.rgba, &p.width, &p.height));
  return p;
}

void mouse(wxWindow* target, wxEventType type, int x, int y, Held held, int wheel) {
  wxMouseEvent e(type);
  e.SetEventObject(target);
  e.SetId(target->GetId());
  e.m_x = x;
  e.m_y = y;
  e.m_leftDown = held.left;
  e.m_middleDown = held.middle;
  e.m_rightDown = held.right;
  e.m_controlDown = held.control;
  e.m_wheelRotation = wheel;
  e.m_wheelDelta = 120;
  e.m_linesPerAction = 3;
  target->GetEventHandler()->ProcessEvent(e);
}

void pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

namespace {

// The X window whose name is `title`, searched depth-first below `w`.
Window findNamed(Display* display, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, w, &name) && name) {
    const bool match = title == name;
    XFree(name);
    if (match) return w;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, w, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = findNamed(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

std::string screenshot(wxWindow* window, const std::string& name) {
  pump(150);
  // Read the screen through X11: the root window holds what the user sees,
  // OpenGL canvases included. The frame is found by its title.
  const std::string path = testpaths::outputDir() + "/" + name + ".png";
  Display* display = XOpenDisplay(nullptr);
  if (!display) return path;
  const Window root = DefaultRootWindow(display);
  wxRect rect = window->GetScreenRect();
  if (wxTopLevelWindow* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window))) {
    if (Window w = findNamed(display, root, top->GetTitle().utf8_string())) {
      XWindowAttributes attributes;
      int x = 0, y = 0;
      Window child = 0;
      if (XGetWindowAttributes(display, w, &attributes) &&
          XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child)) {
        rect = wxRect(x, y, attributes.width, attributes.height);
      }
    }
  }
  XImage* image = XGetImage(display, root, rect.x, rect.y, rect.width, rect.height, AllPlanes, ZPixmap);
  if (image) {
    wxImage picture(rect.width, rect.height);
    for (int y = 0; y < rect.height; ++y)
      for (int x = 0; x < rect.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        picture.SetRGB(x, y, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
      }
    picture.SaveFile(path, wxBITMAP_TYPE_PNG);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return path;
}

std::string writeBoxPhantom(const std::string& name) {
  dicomfixture::Anatomy head = dicomfixture::makeBox(24, 20, 16, 1.0, 1.0, 1.0, 200);
  dicomfixture::fillBlock(head, {3, 3, 3}, {21, 17, 13}, 1000);
  dicomfixture::fillBlock(head, {6, 5, 4}, {18, 15, 12}, 3000);
  return phantom::writeSeries(head, name);
}

std::vector<int> distinctValues(const _DCMDataStruct& record) {
  std::set<int> values;
  if (record.bitsAllocated == 16)
    for (size_t i = 0; i + 1 < record.buffer.size(); i += 2)
      values.insert(record.buffer[i] | (record.buffer[i + 1] << 8));
  return std::vector<int>(values.begin(), values.end());
}

int stackingPosition(wxWindow* window) {
  wxTopLevelWindow* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
  if (!top) return -1;
  pump(50);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  const Window root = DefaultRootWindow(display);
  int position = -1;
  if (Window w = findNamed(display, root, top->GetTitle().utf8_string())) {
    // The child of the root that holds the window: the root's children are
    // listed from the bottom of the stack to the top.
    Window parent = 0, rootReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    while (XQueryTree(display, w, &rootReturn, &parent, &children, &count)) {
      if (children) XFree(children);
      children = nullptr;
      if (parent == root || parent == 0) break;
      w = parent;
    }
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i)
        if (children[i] == w) position = static_cast<int>(i);
      if (children) XFree(children);
    }
  }
  XCloseDisplay(display);
  return position;
}

PromptScope::PromptScope() {
  auto owned = std::make_unique<ScriptedPrompts>();
  prompts_ = owned.get();
  UserPrompts::set(std::move(owned));
}

PromptScope::~PromptScope() { UserPrompts::set(nullptr); }

}  // namespace gui

namespace {

// A toolkit assertion would open a dialog and stall the run: fail the test instead.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  ADD_FAILURE() << "toolkit assertion " << cond.utf8_string() << " in " << func.utf8_string() << " ("
                << file.utf8_string() << ":" << line << "): " << msg.utf8_string();
}

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // No accessibility bus runs under Xvfb: keep GTK from loading its AT-SPI
  // bridge, which only warns here and leaves its start-up strings behind.
  setenv("NO_AT_BRIDGE", "1", 0);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
    return 1;
  }
  wxSetAssertHandler(failOnAssert);
  // The windows keep their settings (recent files) in a file of the test
  // run, never in the user's own configuration.
  const wxString settings = wxString::FromUTF8(testpaths::outputDir() + "/gui-tests-settings.ini");
  if (wxFileExists(settings)) wxRemoveFile(settings);
  delete wxConfigBase::Set(
      new wxFileConfig("nyra-gui-tests", wxEmptyString, settings, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
  wxInitAllImageHandlers();
  // The views draw their letters with freeglut's bitmap font.
  int glutArgc = 1;
  char* glutArgv[] = {argv[0], nullptr};
  glutInit(&glutArgc, glutArgv);
  // An active event loop, so that pumping dispatches the toolkit's events
  // (exposure, painting, input) as the program's own loop would.
  int result = 0;
  {
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    result = RUN_ALL_TESTS();
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}

#include "GuiHarness.h"

#include <chrono>
#include <memory>
#include <thread>

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/evtloop.h>

#include "TestPaths.h"

namespace gui {

void pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

std::string screenshot(wxWindow* window, const std::string& name) {
  pump(100);
  const wxRect rect = window->GetScreenRect();
  wxScreenDC screen;
  wxBitmap bitmap(rect.width, rect.height);
  {
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  }
  const std::string path = testpaths::outputDir() + "/" + name + ".png";
  bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
  return path;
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
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
    return 1;
  }
  wxSetAssertHandler(failOnAssert);
  wxInitAllImageHandlers();
  // The views draw their letters with freeglut's bitmap font.
  int glutArgc = 1;
  char* glutArgv[] = {argv[0], nullptr};
  glutInit(&glutArgc, glutArgv);
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}

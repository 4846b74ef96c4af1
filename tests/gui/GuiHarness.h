// Helpers of the GUI tests: the toolkit is started once for the test program;
// each test builds real windows, pumps their events and reads them back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/wx.h>

#include "gui/UserPrompts.h"

namespace gui {

// Runs pending events until nothing is left (and at least `ms` milliseconds).
void pump(int ms = 50);
// Saves what the window shows as PNG under the test output directory; returns the path.
std::string screenshot(wxWindow* window, const std::string& name);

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

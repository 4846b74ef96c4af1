// Files and folders dropped on a window, handed to one function.
#pragma once

#include <wx/dnd.h>

#include <functional>

class PathDropTarget : public wxFileDropTarget {
 public:
  using Handler = std::function<bool(const wxArrayString& paths)>;
  explicit PathDropTarget(Handler handler) : handler_(std::move(handler)) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& paths) override {
    return handler_ && !paths.empty() && handler_(paths);
  }

 private:
  Handler handler_;
};

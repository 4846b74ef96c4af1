// nyra-test-drag-source PATH...: a small window that starts dragging the
// given files when the left button is pressed in it, so that a drop on the
// program can be tried as a person does it (under Xvfb with xdotool: press
// in this window, move onto the program, release).
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/wx.h>

#include <cstdio>

class DragFrame : public wxFrame {
 public:
  explicit DragFrame(const wxArrayString& paths)
      : wxFrame(nullptr, wxID_ANY, "nyra drag source", wxPoint(0, 0), wxSize(200, 120)), paths_(paths) {
    auto* panel = new wxPanel(this);
    new wxStaticText(panel, wxID_ANY, "press and drag", wxPoint(20, 40));
    panel->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
      wxFileDataObject data;
      for (const wxString& p : paths_) data.AddFile(p);
      wxDropSource source(data, this);
      const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
      std::printf("drag result %d\n", static_cast<int>(result));
      std::fflush(stdout);
    });
  }

 private:
  wxArrayString paths_;
};

class DragApp : public wxApp {
 public:
  bool OnInit() override {
    wxArrayString paths;
    for (int i = 1; i < argc; ++i) paths.Add(wxFileName(argv[i]).GetAbsolutePath());
    (new DragFrame(paths))->Show();
    return true;
  }
};

wxIMPLEMENT_APP(DragApp);

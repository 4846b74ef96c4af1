// The main window and its two tool frames as the program builds them, before
// any volume is loaded.
#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choicebk.h>
#include <wx/filename.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/treectrl.h>

#include <map>

#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "gui/MainWindows.h"
#include "interaction/NyraframeQueryTools.h"
#include "tf/NyraframeTF1D.h"

namespace {

enum Kind { BITMAP_BUTTON, BUTTON, CHECK_BOX, SLIDER, TEXT, TREE, SCROLL_BAR, PANEL, LABEL };

// Uses wx run-time class info, so a class also matches every class derived from it; each case
// therefore accepts subclasses of the named wx control.
bool isKind(wxWindow* w, Kind kind) {
  switch (kind) {
    case BITMAP_BUTTON:
      return w->IsKindOf(wxCLASSINFO(wxBitmapButton));
    case BUTTON:
      // wxBitmapButton derives from wxButton, so without the second test every bitmap button would
      // also pass as BUTTON.
      return w->IsKindOf(wxCLASSINFO(wxButton)) && !w->IsKindOf(wxCLASSINFO(wxBitmapButton));
    case CHECK_BOX:
      return w->IsKindOf(wxCLASSINFO(wxCheckBox));
    case SLIDER:
      return w->IsKindOf(wxCLASSINFO(wxSlider));
    case TEXT:
      return w->IsKindOf(wxCLASSINFO(wxTextCtrl));
    case TREE:
      return w->IsKindOf(wxCLASSINFO(wxTreeCtrl));
    case SCROLL_BAR:
      return w->IsKindOf(wxCLASSINFO(wxScrollBar));
    case PANEL:
      return w->IsKindOf(wxCLASSINFO(wxPanel));
    case LABEL:
      return w->IsKindOf(wxCLASSINFO(wxStaticText));
  }
  // Reached only for a value outside the enumerators, which then matches no kind.
  return false;
}

// One row of the expected start-up state of a control reached by its fixed identifier;
// expectControl compares each field in turn.
struct ControlCase {
  int id;
  Kind kind;
  const char* label;  // label or text; null where the control has none to check
  // Always compared, so an empty string means the control must carry no tooltip text at all.
  const char* tooltip;
  // Compared with IsThisEnabled, the control's own flag, so a control counts as enabled even when
  // a disabled parent such as the tool book greys it out.
  bool enabled;
  bool shown;
  const char* help;  // context help text; null where none is checked
};

// Every control of the main window with its own identifier, in the state the
// program starts in.
const ControlCase kControls[] = {
    {1008, BITMAP_BUTTON, nullptr, "Open a Nyra file (Ctrl+O)", true, true, "Open a Nyra file"},
    {1009, BITMAP_BUTTON, nullptr, "Import DICOM file", true, true, "Import DICOM file"},
    {1010, BITMAP_BUTTON, nullptr, "Save Nyra file (Ctrl+S)", false, true, "Save Nyra file (Ctrl+S)"},
    {1011, BITMAP_BUTTON, nullptr, "Zoom In", false, true, "Zoom In"},
    {1012, BITMAP_BUTTON, nullptr, "Zoom Out", false, true, "Zoom Out"},
    {1013, BITMAP_BUTTON, nullptr, "Eraser", false, true, "Eraser"},
    {1014, BITMAP_BUTTON, nullptr, "Visible bounding volume", false, true, ""},
    {1015, BITMAP_BUTTON, nullptr, "Display transfer function editor", false, true, ""},
    {1016, BITMAP_BUTTON, nullptr, "Show the query tools enviroment", false, true, ""},
    {1017, BITMAP_BUTTON, nullptr, "Show the front volume side", false, true, ""},
    {1018, BITMAP_BUTTON, nullptr, "Show the back volume side", false, true, ""},
    {1019, BITMAP_BUTTON, nullptr, "Show the right volume side", false, true, ""},
    {1020, BITMAP_BUTTON, nullptr, "Show the left volume side", false, true, ""},
    {1021, BITMAP_BUTTON, nullptr, "Show the bottom volume side", false, true, ""},
    {1022, BITMAP_BUTTON, nullptr, "Show the top volume side", false, true, ""},
    {1023, CHECK_BOX, "Flip Plane", "", false, true, nullptr},
    {1024, BUTTON, "Paint", "", false, true, nullptr},
    {1025, BUTTON, "Reset", "", false, true, nullptr},
    {1026, BUTTON, "Crop", "", false, true, nullptr},
    {1027, SLIDER, nullptr, "Select the cropping depth", false, true, nullptr},
    {1028, TEXT, "0", "", false, true, nullptr},
    {1029, BUTTON, "New Point of Reference", "Create a new measure", true, true, nullptr},
    {1030, BUTTON, "New Point of Interest", "", true, true, nullptr},
    {1031, TREE, nullptr, "", true, true, nullptr},
    {1032, BUTTON, "New Line", "", true, true, nullptr},
    {1033, BUTTON, "Delete", "", true, true, nullptr},
    {1034, BUTTON, "View Measurements", "", true, true, nullptr},
    {1035, CHECK_BOX, "Enable eraser", "", false, true, nullptr},
    {1036, BUTTON, "Reset", "", false, true, nullptr},
    {1037, SLIDER, nullptr, "", false, true, nullptr},
    {1038, TEXT, "1", "", false, true, nullptr},
    {1039, TEXT, "0", "", false, true, nullptr},
    {1040, SLIDER, nullptr, "", false, true, nullptr},
    {1041, BITMAP_BUTTON, nullptr, "Maximize/Restore 3D Viewport", false, true, nullptr},
    {1042, PANEL, nullptr, "", true, true, nullptr},
    {1043, LABEL, "Axial   ", "Axial plane visualization viewport", true, true, nullptr},
    {1044, CHECK_BOX, "Draw", "", false, true, nullptr},
    {1045, CHECK_BOX, "Clip", "Whether to use this view plane as a clipping plane in 3D", false, true, nullptr},
    {1046, BITMAP_BUTTON, nullptr, "Maximize/Restore Transversal Viewport", false, true, nullptr},
    {1047, PANEL, nullptr, "", true, true, nullptr},
    {1048, SCROLL_BAR, nullptr, "", true, true, nullptr},
    {1049, LABEL, "Sagittal  ", "Sagittal plane visualization viewport", true, true, nullptr},
    {1050, CHECK_BOX, "Draw", "", false, true, nullptr},
    {1051, CHECK_BOX, "Clip", "Whether to use this view plane as a clipping plane in 3D", false, true, nullptr},
    {1052, BITMAP_BUTTON, nullptr, "Maximize/Restore Sagittal Viewport", false, true, nullptr},
    {1053, PANEL, nullptr, "", true, true, nullptr},
    {1054, SCROLL_BAR, nullptr, "", true, true, nullptr},
    {1055, LABEL, "Coronal   ", "Coronal plane visualization viewport", true, true, nullptr},
    {1056, CHECK_BOX, "Draw", "", false, true, nullptr},
    {1057, CHECK_BOX, "Clip", "Whether to use this view plane as a clipping plane in 3D", false, true, nullptr},
    {1058, BITMAP_BUTTON, nullptr, "Maximize/Restore Coronal Viewport", false, true, nullptr},
    {1059, PANEL, nullptr, "", true, true, nullptr},
    {1060, SCROLL_BAR, nullptr, "", true, true, nullptr},
};

using Inspected = gui::InspectedMainWindows;

// Same expectations as ControlCase, but the control is reached through an accessor on the
// inspected window because it has no fixed identifier to search for; the table's captureless
// lambdas convert to this function pointer.
struct UnnamedCase {
  const char* name;
  wxWindow* (*control)(Inspected&);
  Kind kind;
  const char* label;  // null where the control has none to check
  const char* tooltip;
  bool enabled;
  bool shown;
  const char* help;  // context help text; null where none is checked
};

// The controls that get automatic identifiers, in the state the program starts in.
const UnnamedCase kUnnamedControls[] = {
    {"ArcBall", [](Inspected& m) -> wxWindow* { return m.buttonArcBall; }, BITMAP_BUTTON, nullptr,
     "Toggle the ArcBall interaction tool. When enabled, \nmove the mouse while keeping a button pressed:\n\n- "
     "Left mouse button: rotate\n- Middle mouse button: translate\n- Right mouse button: zoom",
     true, false, "Toggle the ArcBall interaction tool."},
    {"curvilinear mode", [](Inspected& m) -> wxWindow* { return m.buttonCurvRef; }, BITMAP_BUTTON, nullptr,
     "Curvilinear reformatting mode", false, true, "Curvilinear reformatting mode"},
    {"measurement mode", [](Inspected& m) -> wxWindow* { return m.buttonMeasure; }, BITMAP_BUTTON, nullptr,
     "Measurement mode", false, true, "Measurement mode"},
    {"depth label", [](Inspected& m) -> wxWindow* { return m.labelDepth; }, LABEL,
     "Depth:", "Select the cropping depth", false, true, nullptr},
    {"depth unit", [](Inspected& m) -> wxWindow* { return m.labelDepthUnit; }, LABEL, "mm", "", true, true, nullptr},
    {"curvilinear quick help", [](Inspected& m) -> wxWindow* { return m.helpCurvilinear; }, LABEL, kCurvilinearHelpText,
     "Quick help for using the curvilinear reformatting tool", true, true, nullptr},
    {"measurement quick help", [](Inspected& m) -> wxWindow* { return m.helpMeasurement; }, LABEL, kMeasurementHelpText,
     "Quick help for using the measurement tool", true, true, nullptr},
    {"eraser quick help", [](Inspected& m) -> wxWindow* { return m.helpEraser; }, LABEL, kEraserHelpText, "", true,
     true, nullptr},
    {"brush label", [](Inspected& m) -> wxWindow* { return m.labelBrushSize; }, LABEL, "Brush size:", "", true, true,
     nullptr},
    {"brush unit", [](Inspected& m) -> wxWindow* { return m.labelBrushUnit; }, LABEL, "mm", "", true, true, nullptr},
    {"noise label", [](Inspected& m) -> wxWindow* { return m.labelNoise; }, LABEL, "Noise threshold: ", "", true, true,
     nullptr},
    {"information", [](Inspected& m) -> wxWindow* { return m.labelInformation; }, LABEL, "Information:", "", true, true,
     nullptr},
    {"position", [](Inspected& m) -> wxWindow* { return m.labelPos3D; }, LABEL, "Pos3D =", "", true, true, nullptr},
    {"data value", [](Inspected& m) -> wxWindow* { return m.labelDataValue; }, LABEL, "Data Value = ", "", true, true,
     nullptr},
};

// Counts the windows below `w` (recursively) by identifier.
void countIdentifiers(wxWindow* w, std::map<int, int>* counts) {
  // Depth first over every descendant, whatever its identifier; the map's operator[] starts an
  // unseen identifier at zero.
  for (wxWindow* child : w->GetChildren()) {
    ++(*counts)[child->GetId()];
    // Recursing reaches controls nested in pages, strips and panels, not only the frame's direct
    // children.
    countIdentifiers(child, counts);
  }
}

// One expected menu item, found by label in whichever menu holds it.
struct MenuCase {
  const char* label;  // as the item shows it, accelerator included
  const char* help;
  bool enabled;
};

// Labels keep the tab and accelerator so the full item label can be compared; the lookup uses only
// the part before the tab.
const MenuCase kMenuItems[] = {
    {"Open Nyra data\tCtrl+O", "", true},
    {"&Import DICOM volume...\tCtrl+I", "Imports a DICOM file", true},
    {"Import &DICOM Directory...\tCtrl+D", "Imports a DICOM Directory", true},
    {"Save As...\tCtrl+Shift+S", "Save current volume file as...", false},
    {"&Exit\tAlt+F4", "Quit application", true},
    {"Reset transformations", "", false},
    {"Curvilinear Reformatting", "Show curvilinear reformatting options in the left choice book", false},
    {"Measurement", "Show measurement options in the left choice book", false},
    {"Transfer Function Editor", "", false},
    {"Show Query Tools", "", false},
    {"About", "Show about dialog", true},
};

// Text controls are compared by their value, every other window by its label; also used to name
// children in failure messages.
wxString textOf(wxWindow* w) {
  if (auto* text = dynamic_cast<wxTextCtrl*>(w)) return text->GetValue();
  return w->GetLabel();
}

// Each test starts from freshly opened windows with no volume loaded.
class MainWindowTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    openWindows();
    // Checks run only after this pump, so sizes and positions are read once layout has run.
    gui::pump(100);
  }
  // Searches main and its descendants; a missing identifier gives null, which the tests assert
  // against before use.
  wxWindow* control(int id) { return wxWindow::FindWindowById(id, main); }
};

// Label and help are checked only when non-null, while kind, tooltip, enabled and shown are always
// checked; a wrong kind prints the actual class name.
void expectControl(wxWindow* w, Kind kind, const char* label, const char* tooltip, bool enabled, bool shown,
                   const char* help) {
  EXPECT_TRUE(isKind(w, kind)) << w->GetClassInfo()->GetClassName();
  if (label) {
    EXPECT_EQ(textOf(w), wxString::FromUTF8(label));
  }
  EXPECT_EQ(w->GetToolTipText(), wxString::FromUTF8(tooltip));
  EXPECT_EQ(w->IsThisEnabled(), enabled);
  EXPECT_EQ(w->IsShown(), shown);
  if (help) {
    EXPECT_EQ(w->GetHelpText(), wxString::FromUTF8(help));
  }
}

// Walks both tables, then checks that no fixed identifier is missing or repeated.
TEST_F(MainWindowTest, EmptyStateOfEveryControl) {
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.id);
    wxWindow* w = control(c.id);
    ASSERT_NE(w, nullptr);
    expectControl(w, c.kind, c.label, c.tooltip, c.enabled, c.shown, c.help);
  }
  for (const UnnamedCase& c : kUnnamedControls) {
    SCOPED_TRACE(c.name);
    wxWindow* w = c.control(*main);
    ASSERT_NE(w, nullptr);
    // Controls without a fixed identifier must not occupy the 1000 to 1060 range, which the table
    // of identified controls and the menu items use.
    EXPECT_FALSE(w->GetId() >= 1000 && w->GetId() <= 1060) << w->GetId();
    expectControl(w, c.kind, c.label, c.tooltip, c.enabled, c.shown, c.help);
  }
  // Each identifier from 1008 to 1060 names exactly one window of the frame
  // (1000 to 1007 are menu items).
  std::map<int, int> counts;
  // Counting the whole tree lets a missing identifier show as 0 and a duplicate as 2 or more in
  // the loop below.
  countIdentifiers(main, &counts);
  // Starting at 1008 leaves out the menu identifiers and the measurements dialog, whose identifier
  // is 1000.
  for (int id = 1008; id <= 1060; ++id) EXPECT_EQ(counts[id], 1) << id;
}

// Every child of `container` lies within `visible` (screen coordinates)
// and got at least its minimum width: a row too wide for its space cuts
// its last controls off or squeezes them.
void expectChildrenFit(wxWindow* container, const wxRect& visible, const std::string& what) {
  // Hidden children are skipped, since their rectangles do not reflect what the user sees.
  for (wxWindow* child : container->GetChildren()) {
    if (!child->IsShown()) continue;
    const wxRect r = child->GetScreenRect();
    // The child's text is part of the message, so a failure names the row that overflowed.
    const std::string name = what + " \"" + textOf(child).utf8_string() + "\"";
    EXPECT_GE(r.GetLeft(), visible.GetLeft()) << name;
    EXPECT_LE(r.GetRight(), visible.GetRight())
        << name << " ends at " << r.GetRight() << ", its space at " << visible.GetRight();
    // The effective minimum combines the set minimum with the best size; a child narrower than
    // that is squeezed even if it stays inside the space.
    EXPECT_GE(r.GetWidth(), child->GetEffectiveMinSize().GetWidth()) << name;
  }
}

// Selects each of the three book pages in turn and checks that every shown control lies within the
// part of the page the book actually shows.
TEST_F(MainWindowTest, EveryRowFitsItsSpace) {
  // The book is 250 wide: the depth and brush rows end with "mm" (a page
  // may be laid out wider than the book shows it).
  wxPanel* pages[] = {main->pageCurvilinear, main->pageMeasurement, main->pageEraser};
  for (int page = 0; page < 3; ++page) {
    // Page indices 0, 1 and 2 match the order of the pages array: curvilinear, measurement,
    // eraser.
    main->toolBook->SetSelection(page);
    gui::pump(50);
    // Intersecting with the book's rectangle keeps only the visible part, because the page itself
    // may be wider than the book.
    const wxRect shown = pages[page]->GetScreenRect().Intersect(main->toolBook->GetScreenRect());
    // Guards against an empty or tiny intersection, which would make the fit checks meaningless.
    ASSERT_GT(shown.GetWidth(), 200);
    expectChildrenFit(pages[page], shown, "page " + std::to_string(page));
    if (page == 0) {
      // The depth row's trailing unit label must be fully inside the visible part.
      EXPECT_TRUE(shown.Contains(main->labelDepthUnit->GetScreenRect()));
    }
    if (page == 2) {
      EXPECT_TRUE(shown.Contains(main->labelBrushUnit->GetScreenRect()));
    }
  }
  // The slice views' title strips: name, slice fields, check boxes and the
  // maximise button.
  for (int label : {1043, 1049, 1055}) {
    // Each view-name label's parent is its viewport strip, whose own rectangle is the space its
    // children must fit.
    wxWindow* viewport = control(label)->GetParent();
    expectChildrenFit(viewport, viewport->GetScreenRect(), "strip " + std::to_string(label));
  }
}

// Checks the title, start size, centring, menus, tool book, status bar and the hidden tool frames
// and dialogs.
TEST_F(MainWindowTest, MenusTitleSizeAndFrames) {
  EXPECT_EQ(main->GetTitle(), "Nyra 2.0 - Lumeward for 3D MRI Neuro-Images");
  EXPECT_EQ(main->GetSize(), wxSize(1090, 687));
  // Centred on the screen.
  const wxRect screen = wxGetClientDisplayRect();
  const wxRect r = main->GetScreenRect();
  // Only the horizontal centre is checked, within 40 pixels; for example, a 1920-wide screen at x
  // 0 has its centre at 960, and a 1090-wide frame at x 415 has its centre at 415 + 545 = 960.
  EXPECT_NEAR(r.x + r.width / 2, screen.x + screen.width / 2, 40);

  wxMenuBar* bar = main->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  const char* menus[] = {"File", "View", "Tools", "Transfer Function", "Query Tools", "Help"};
  ASSERT_EQ(bar->GetMenuCount(), 6u);
  // GetMenuLabelText gives the title without mnemonic markers, so the titles are compared as plain
  // words.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(bar->GetMenuLabelText(i), menus[i]);
  for (const MenuCase& m : kMenuItems) {
    SCOPED_TRACE(m.label);
    // Cuts off the tab and accelerator so the item can be looked up by its visible name.
    const wxString label = wxString(m.label).BeforeFirst('\t');
    wxMenuItem* item = nullptr;
    // Stops at the first menu that holds the item; wxNOT_FOUND from a menu moves the search to the
    // next one.
    for (size_t i = 0; !item && i < bar->GetMenuCount(); ++i) {
      const int found = bar->FindMenuItem(bar->GetMenuLabelText(i), label);
      if (found != wxNOT_FOUND) item = bar->FindItem(found);
    }
    ASSERT_NE(item, nullptr);
    // The full label, with any ampersand and the accelerator after the tab, must match the table
    // exactly.
    EXPECT_EQ(item->GetItemLabel(), wxString(m.label));
    EXPECT_EQ(item->GetHelp(), wxString(m.help));
    EXPECT_EQ(item->IsEnabled(), m.enabled);
  }
  // Identifiers 1000 to 1007 must each belong to some menu item.
  for (int id = 1000; id <= 1007; ++id) EXPECT_NE(bar->FindItem(id), nullptr) << id;

  // The tool book starts disabled on its first page; the status bar has one empty field.
  auto* book = dynamic_cast<wxChoicebook*>(control(1024)->GetParent()->GetParent());
  // The Paint button's grandparent is the book; the dynamic_cast gives null if that window is not
  // a wxChoicebook.
  ASSERT_NE(book, nullptr);
  EXPECT_FALSE(book->IsThisEnabled());
  EXPECT_EQ(book->GetSelection(), 0);
  EXPECT_EQ(book->GetPageCount(), 3u);
  EXPECT_EQ(book->GetPageText(2), "Eraser tool");
  ASSERT_NE(main->GetStatusBar(), nullptr);
  EXPECT_EQ(main->GetStatusBar()->GetFieldsCount(), 1);
  EXPECT_EQ(main->GetStatusBar()->GetStatusText(0), "");

  // Both tool frames exist, hidden, with their titles.
  EXPECT_FALSE(tf->IsShown());
  EXPECT_FALSE(qt->IsShown());
  EXPECT_EQ(tf->GetTitle(), "Transfer Function Editor");
  EXPECT_EQ(qt->GetTitle(), "Query Tools Enviroment");
  EXPECT_FALSE(main->getGaugeDialog()->IsShown());
  EXPECT_EQ(main->getMeasurementsDialog()->GetTitle(), "Measurements Table (distance in milimeters)");
  // This dialog carries identifier 1000, which is inside the menu range, so the identifier count
  // in EmptyStateOfEveryControl starts at 1008.
  EXPECT_EQ(main->getMeasurementsDialog()->GetId(), 1000);
  EXPECT_EQ(main->getGaugeDialog()->GetTitle(), "Cropping processing");

  // Canvas panels are grey.
  EXPECT_EQ(control(1042)->GetBackgroundColour(), wxColour(127, 127, 127));
  // Both ends of the canvas panel range, 1042 and 1059, are checked for the same mid grey.
  EXPECT_EQ(control(1059)->GetBackgroundColour(), wxColour(127, 127, 127));

  gui::screenshot(main, "main_window_empty");
}

// Growing the frame by 200 in each direction must go mostly to the 3D panel (more than 150 each
// way), while the axial panel keeps its width.
TEST_F(MainWindowTest, ResizingGrowsThe3DViewAndNotTheSliceColumnWidth) {
  const wxSize view3D = control(1042)->GetSize();
  const wxSize axial = control(1047)->GetSize();
  main->SetSize(1290, 887);
  gui::pump(200);
  EXPECT_GT(control(1042)->GetSize().GetWidth(), view3D.GetWidth() + 150);
  EXPECT_GT(control(1042)->GetSize().GetHeight(), view3D.GetHeight() + 150);
  EXPECT_EQ(control(1047)->GetSize().GetWidth(), axial.GetWidth());
  // The three slice rows share the height equally.
  const int ha = control(1047)->GetSize().GetHeight();
  // A 2-pixel tolerance allows for the remainder when the column height does not divide evenly by
  // three.
  EXPECT_NEAR(control(1053)->GetSize().GetHeight(), ha, 2);
  EXPECT_NEAR(control(1059)->GetSize().GetHeight(), ha, 2);
  // The strip holding panel 1053 must keep a width of at least 280 after the resize.
  EXPECT_GE(control(1053)->GetParent()->GetSize().GetWidth(), 280);
  // The tool book keeps its width.
  EXPECT_EQ(control(1024)->GetParent()->GetParent()->GetSize().GetWidth(), 250);
}

// The About item is fired as a menu event sent straight to the frame's handler; the prompt scope
// records the box instead of showing it.
TEST_F(MainWindowTest, AboutBoxAndToolFramesOnlyHideWhenClosed) {
  gui::PromptScope scope;
  wxMenuBar* bar = main->GetMenuBar();
  const int about = bar->FindMenuItem("Help", "About");
  wxCommandEvent click(wxEVT_MENU, about);
  main->GetEventHandler()->ProcessEvent(click);
  // Exactly one About box, and it reports version 2.0.
  EXPECT_EQ(scope.prompts().aboutShown, 1);
  EXPECT_EQ(scope.prompts().aboutVersion, "2.0");

  tf->Show(true);
  qt->Show(true);
  gui::pump(50);
  // Close sends a close event; afterwards the frames must only be hidden, still alive and not
  // queued for deletion.
  tf->Close();
  qt->Close();
  gui::pump(50);
  EXPECT_FALSE(tf->IsShown());
  EXPECT_FALSE(qt->IsShown());
  EXPECT_FALSE(tf->IsBeingDeleted());
  EXPECT_FALSE(qt->IsBeingDeleted());
}

// No fixture here, because the working directory must change before the windows are built.
TEST(MediaImages, MissingImageLeavesAUsableButton) {
  // Started from a directory without media/, the window still builds; the
  // Import button shows the plain stand-in image and its click still
  // reaches the import command, which asks for a file.
  const wxString previous = wxGetCwd();
  const wxString empty = wxString::FromUTF8(testpaths::scratchDir("media_missing"));
  // The scratch directory must not contain a media directory, which the next line checks.
  ASSERT_TRUE(wxSetWorkingDirectory(empty));
  EXPECT_FALSE(wxDirExists("media"));
  auto* tf = new NyraframeTF1D(nullptr);
  auto* qt = new NyraframeQueryTools(nullptr);
  auto* main = new NyraMainWindows(nullptr, tf, qt);
  // Restoring the directory right after construction keeps it correct for later tests, even when
  // an assertion below returns early.
  wxSetWorkingDirectory(previous);
  main->Show(true);
  gui::pump(50);
  auto* import = dynamic_cast<wxBitmapButton*>(wxWindow::FindWindowById(1009, main));
  ASSERT_NE(import, nullptr);
  // Even without image files, the button must carry a valid bitmap.
  ASSERT_TRUE(import->GetBitmap().IsOk());
  // The stand-in: 24 x 24, plain button face (the drawn images are not plain).
  EXPECT_EQ(import->GetBitmap().GetSize(), wxSize(24, 24));
  // Every pixel is compared with the system button face colour; any difference counts.
  const wxImage picture = import->GetBitmap().ConvertToImage();
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  int otherPixels = 0;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      otherPixels += picture.GetRed(x, y) != face.Red() || picture.GetGreen(x, y) != face.Green() ||
                     picture.GetBlue(x, y) != face.Blue();
  // Zero differing pixels means the bitmap is a plain face-coloured square, unlike the drawn
  // images.
  EXPECT_EQ(otherPixels, 0);
  EXPECT_TRUE(import->IsThisEnabled());
  {
    gui::PromptScope scope;
    // The click is built by hand with the button as its object, and it starts at the button's
    // handler so it travels the same way a real click would.
    wxCommandEvent click(wxEVT_BUTTON, 1009);
    click.SetEventObject(import);
    import->GetEventHandler()->ProcessEvent(click);
    // The import command must ask for exactly one file, with this prompt text, and load no volume.
    ASSERT_EQ(scope.prompts().fileRequests.size(), 1u);
    EXPECT_EQ(scope.prompts().fileRequests[0], "Choose a DICOM file to open");
    EXPECT_EQ(main->getVolumeData(), nullptr);
  }
  // Destroy on a top-level window is deferred, so the final pump lets the three windows actually
  // be deleted; tf and qt have no parent, so each is destroyed explicitly.
  main->Destroy();
  tf->Destroy();
  qt->Destroy();
  gui::pump(20);
}

}  // namespace
